// Data-file look-up and first-use seeding of the user's data folder.
#include "app/datafiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& p) {
    // The error_code overload does not throw: a missing or unreadable path simply counts as no
    // file.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string program_dir() {
    std::error_code ec;
    // The kernel's link to the running program gives its real place, whatever the current
    // directory or PATH. Failure yields an empty text.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// Copies from to a temporary file beside to, then renames it into place, so a user file is
// never left half written.
bool seed_copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) {
        return false;
    }
    const fs::path temp = to.string() + ".seed";
    // Overwriting lets a .seed file left by an interrupted run be replaced instead of blocking the
    // copy.
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        return false;
    }
    // The installed copy may be read-only; the user's own is theirs to change.
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ec);
    fs::rename(temp, to, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

std::string datafiles_user_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; an empty or relative one falls through to HOME, then
    // to the password entry.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/trivalon";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : "/";
    }
    return std::string(home) + "/.local/share/trivalon";
}

std::string datafiles_installed_dir() {
    // The variable wins and is returned unchecked. Otherwise a program in /usr/bin looks for
    // /usr/share/trivalon first, then for a run folder beside itself.
    if (const char* set = std::getenv("TRIVALON_DATADIR")) {
        return set;
    }
    const std::string dir = program_dir();
    if (dir.empty()) {
        return {};
    }
    std::error_code ec;
    for (const fs::path& p : {fs::path(dir) / ".." / "share" / "trivalon", fs::path(dir) / "run"}) {
        if (fs::is_directory(p, ec)) {
            return fs::weakly_canonical(p, ec).string();
        }
    }
    return {};
}

// Looks under the name as given, then in the user's folder, then in the installed one, recording
// each place in tried. When nothing is found, path stays the configured name.
DataFile datafiles_resolve(const std::string& configured, DataKind kind) {
    DataFile f;
    f.path = configured;
    f.tried.push_back(configured);
    const fs::path given(configured);
    if (is_file(given)) {
        f.found = true;
        f.in_current_directory = true;
        return f;
    }
    // An absolute name stands for one place only, and an empty one must not be joined to the
    // folders.
    if (given.is_absolute() || configured.empty()) {
        return f;
    }
    // Normalising removes detours, so ./a/../b.txt becomes b.txt before it is joined to each
    // folder.
    const fs::path relative = given.lexically_normal();
    const fs::path user = fs::path(datafiles_user_dir()) / relative;
    f.tried.push_back(user.string());
    if (is_file(user)) {
        f.path = user.string();
        f.found = true;
        return f;
    }
    const std::string installed_dir = datafiles_installed_dir();
    if (installed_dir.empty()) {
        return f;
    }
    const fs::path installed = fs::path(installed_dir) / relative;
    f.tried.push_back(installed.string());
    if (!is_file(installed)) {
        return f;
    }
    f.found = true;
    // Set before seeding, so a failed copy still leaves a readable file to use; only success
    // switches path to the user's copy.
    f.path = installed.string();
    if (kind == DataKind::user) {
        if (seed_copy(installed, user)) {
            f.path = user.string();
        } else {
            std::fprintf(stderr, "trivalon: cannot copy %s to %s: %s; using the installed copy\n",
                         installed.c_str(), user.c_str(), std::strerror(errno));
        }
    }
    return f;
}

std::string datafiles_not_found(const std::string& name, const DataFile& file) {
    std::string text = name + " not found; looked in ";
    // The places appear in the order they were tried, such as "x not found; looked in a, b".
    for (size_t i = 0; i < file.tried.size(); ++i) {
        text += (i ? ", " : "") + file.tried[i];
    }
    return text;
}
