// Files: descriptor and stream handles and the atomic save.
#include "core/file.h"

#include "core/ui_hooks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Closes the descriptor held so far, then takes the other's and leaves that one at -1. Without the
// self test, assigning a handle to itself would close the descriptor it still holds.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    close();
}

int FileDescriptor::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// The member is already -1 when the system call runs, so even after a failed close the destructor
// does not close the same number again, which another open may have been given by then.
bool FileDescriptor::close() noexcept {
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
    if (this != &other) {
        close();
        file_ = other.release();
    }
    return *this;
}

FileStream::~FileStream() {
    close();
}

std::FILE* FileStream::release() noexcept {
    std::FILE* f = file_;
    file_ = nullptr;
    return f;
}

bool FileStream::close() noexcept {
    std::FILE* f = release();
    if (f == nullptr) {
        return true;
    }
    // Read before fclose, which frees the stream. An earlier write error makes the result false
    // even when the close succeeds; errno is then set to EIO, because a successful fclose gives no
    // reason of its own.
    const bool failed = std::ferror(f) != 0;
    const bool closed = std::fclose(f) == 0;
    if (failed && closed) {
        errno = EIO;
    }
    return !failed && closed;
}

FileStream file_open(const char* path, const char* mode) {
    return FileStream(std::fopen(path, mode));
}

// Appends to *out without clearing it, and a read error found by the final close leaves the part
// already read in it.
bool file_read_all(const char* path, std::string* out) {
    FileStream f = file_open(path, "rb");
    if (!f) {
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        out->append(buf, n);
    }
    return f.close();
}

namespace {

// Read before main, while the process has one thread; the kernel's own report needs no change
// of the mask, the fallback sets it back at once.
mode_t read_umask() {
    if (FileStream f = file_open("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f.get()) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The field is octal: "0022" gives 18, which is 022. strtoul skips the blank space
                // after the colon.
                return static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8) & 0777);
            }
        }
    }
    // umask can only report the mask by replacing it, hence the second call that puts the old
    // value back.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

const mode_t process_umask = read_umask();

// "/etc/x" gives "/etc", "/x" gives "/" and a bare "x" gives ".", so the result can always be
// opened as a folder name or joined with one.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool temp_suffix(std::string_view suffix) {
    if (suffix.size() != 6) {
        return false;
    }
    for (char c : suffix) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

// The process id at the start of a lock file, or 0.
long lock_owner(const std::string& path) {
    std::string text;
    if (!file_read_all(path.c_str(), &text)) {
        return 0;
    }
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

mode_t file_umask() {
    return process_umask;
}

std::string file_resolve_links(const std::string& path) {
    std::string current = path;
    // The hop limit ends the walk when links form a circle; the path reached by then is returned.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0) {
            return current;
        }
        const std::string next(link, static_cast<size_t>(n));
        // A relative link counts from the folder of the link, not the working directory: "/etc/a"
        // pointing to "conf/b" becomes "/etc/conf/b". readlink adds no terminator, so the string
        // is built from its length.
        current = next.front() == '/' ? next : folder_of(current) + "/" + next;
    }
    return current;
}

AtomicFile::~AtomicFile() {
    discard();
}

// Takes the error number by value and stores its text first, because discard closes and unlinks
// and may change errno.
bool AtomicFile::fail(int error) {
    error_ = std::strerror(error);
    discard();
    return false;
}

bool AtomicFile::open(const std::string& path) {
    discard();
    error_.clear();
    target_ = file_resolve_links(path);
    // Beside the resolved target, so the rename in commit stays within one folder and replaces the
    // file a link points to, not the link.
    temp_ = target_ + ".XXXXXX";
    FileDescriptor fd(mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        // No file was created, so the name is cleared before fail reaches discard, which would
        // otherwise unlink it.
        temp_.clear();
        return fail(error);
    }
    // Held until the descriptor closes: a live writer's temporary file is never taken as stale.
    flock(fd.get(), LOCK_EX | LOCK_NB);
    struct stat st {};
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly. For a new
    // file and a mask of 022 that is 0666 & ~022 = 0644.
    const mode_t mode =
        stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~file_umask());
    if (fchmod(fd.get(), mode) != 0) {
        return fail(errno);
    }
    stream_ = FileStream(fdopen(fd.get(), "wb"));
    if (!stream_) {
        return fail(errno);
    }
    // The stream now owns the descriptor; until here the handle closes it on each failing return.
    fd.release();
    return true;
}

bool AtomicFile::commit() {
    if (!stream_) {
        error_ = std::strerror(EBADF);
        return false;
    }
    std::FILE* f = stream_.get();
    // stdio's buffer must reach the kernel before fsync can put it on disk, and both must succeed
    // before the rename, or a crash could leave the target name on incomplete data.
    if (std::fflush(f) != 0 || std::ferror(f) != 0) {
        return fail(errno != 0 ? errno : EIO);
    }
    if (fsync(fileno(f)) != 0) {
        return fail(errno);
    }
    // Renamed while still open and locked; the data is on disk, so the close cannot lose it.
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        return fail(errno);
    }
    // The temporary name no longer exists; clearing it keeps a later discard from unlinking by it.
    temp_.clear();
    stream_.close();
    FileDescriptor folder(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        fsync(folder.get()); // the rename is done; a failed sync of it changes nothing now
    }
    return true;
}

// Safe to repeat: open, fail and the destructor all call it, and with no stream and no name it
// does nothing.
void AtomicFile::discard() noexcept {
    stream_.close();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool file_save_atomic(const char* path, std::string_view data, std::string* error) {
    AtomicFile file;
    bool ok = file.open(path);
    // Empty data skips the write but still commits, which leaves an empty file.
    if (ok && !data.empty() &&
        std::fwrite(data.data(), 1, data.size(), file.stream()) != data.size()) {
        ok = false;
    }
    ok = ok && file.commit();
    // A short fwrite leaves error() empty, so the reason then comes from errno, or EIO if that is
    // zero.
    if (!ok && error != nullptr) {
        *error = file.error().empty() ? std::strerror(errno != 0 ? errno : EIO) : file.error();
    }
    return ok;
}

std::string file_backup_copy(const char* path) {
    std::string original;
    if (!file_read_all(path, &original)) {
        return {};
    }
    std::string backup = std::string(path) + ".bak";
    struct stat st {};
    // lstat also sees a dangling link as a taken name. With ".bak" and ".bak.1" present, the loop
    // stops at ".bak.2".
    for (int i = 1; lstat(backup.c_str(), &st) == 0; ++i) {
        backup = std::string(path) + ".bak." + std::to_string(i);
    }
    AtomicFile copy;
    if (!copy.open(backup) ||
        std::fwrite(original.data(), 1, original.size(), copy.stream()) != original.size()) {
        return {};
    }
    // The backup is a new name, so open gave it the default mode; without this step the copy of a
    // 0600 file could become readable by others. Done before commit, so the copy never appears
    // under its final name with the wider mode.
    if (stat(path, &st) == 0) {
        fchmod(fileno(copy.stream()), st.st_mode & 07777);
    }
    return copy.commit() ? backup : std::string();
}

bool file_keep_original(const char* path, const char* what, const char* who) {
    const std::string backup = file_backup_copy(path);
    if (backup.empty()) {
        return false;
    }
    const std::string text = std::string("The ") + what + " " + path +
                             " could not be read to its end; its original is kept in " + backup;
    ui_message_box("Orvath Software", text.c_str(), MESSAGE_WARNING);
    std::printf("%s: Warning - %s was not read to its end, original kept as %s\n", who, path,
                backup.c_str());
    std::fflush(stdout);
    return true;
}

int file_remove_stale_temps(const char* path) {
    const std::string target = file_resolve_links(path);
    const std::string folder = folder_of(target);
    const std::string name =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view file = entry->d_name;
        // At least one character must follow the dot: for "a.cfg", both "a.cfg" and "a.cfg." are
        // passed over.
        if (file.size() <= name.size() + 1 || file.substr(0, name.size()) != name ||
            file[name.size()] != '.') {
            continue;
        }
        const std::string_view suffix = file.substr(name.size() + 1);
        const std::string full = folder + "/" + std::string(file);
        struct stat st {};
        if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            continue;
        }
        bool stale = false;
        if (temp_suffix(suffix)) {
            FileDescriptor fd(::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            // AtomicFile holds this lock while it writes, so getting it without waiting means no
            // writer has the file open. The descriptor closes at the end of this block, which
            // drops the lock again.
            stale = fd && flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
        } else if (suffix == "lock") {
            const long pid = lock_owner(full);
            // Signal 0 only tests whether the process exists. EPERM means it runs under another
            // user, so only ESRCH counts as gone. The test for pid <= 0 comes first because kill
            // would take such a value as a process group.
            stale = pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        }
        if (stale && ::unlink(full.c_str()) == 0) {
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}
