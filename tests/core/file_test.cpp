// The atomic save: what a failed write leaves, the mode and links it keeps, and the removal of
// leftovers of a killed run.
#include "core/file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// The permission bits with set-user-id, set-group-id and sticky, without the file type. It follows
// symbolic links, and a file that can't be examined gives 0.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Counts every entry, hidden ones too; the iterator itself leaves out "." and "..".
int entries_in(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(file, a_failed_write_leaves_the_old_content_and_no_temporary_file) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/alarm.adl";
    ASSERT_TRUE(file_save_atomic(path.c_str(), "old content\n"));

    // A file size limit makes the write itself fail half-way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = file_save_atomic(path.c_str(), std::string(100000, 'n'), &error);
    // Restored before the expectations, because the limit holds for the whole process and would
    // also cut off other files it writes.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_file(path), "old content\n");
    EXPECT_EQ(entries_in(dir), 1); // no temporary file left
}

TEST(file, a_save_into_a_missing_folder_fails_with_the_reason) {
    std::string error;
    EXPECT_FALSE(file_save_atomic((make_temp_dir() + "/no/such/file").c_str(), "x", &error));
    // The system's own reason must reach the caller, not just the fact of the failure.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(file, the_old_mode_is_kept_and_a_new_file_follows_the_umask) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/cfdump.bin";
    ASSERT_TRUE(file_save_atomic(path.c_str(), "new"));
    // With a umask of 022, for example, the new file gets 0644.
    EXPECT_EQ(mode_of(path), 0666 & ~file_umask());
    for (mode_t mode : {0600, 0640, 0604}) {
        // The mode is changed between saves, so each round shows that the save takes over the mode
        // it finds and does not fall back to the umask.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(file_save_atomic(path.c_str(), "again"));
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_EQ(read_file(path), "again");
    }
}

TEST(file, a_symbolic_link_s_target_is_replaced_not_the_link) {
    const std::string dir = make_temp_dir();
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
    // An absolute link, a relative one, a chain of two, and a link whose target does not exist.
    struct Case {
        const char* link;
        std::string points_to;
        std::string target;
    } cases[] = {
        {"abs", dir + "/real/a", dir + "/real/a"},
        {"rel", "real/b", dir + "/real/b"},
        {"chain", "abs", dir + "/real/a"},
        {"dangling", "real/new", dir + "/real/new"},
    };
    // Only a and b exist beforehand; the save through "dangling" has to create real/new itself.
    std::ofstream(dir + "/real/a") << "old a";
    std::ofstream(dir + "/real/b") << "old b";
    // An unusual mode on b, so that the check at the end can tell whether a save through a link
    // keeps the target's mode.
    chmod((dir + "/real/b").c_str(), 0600);
    // The order of the cases matters: "chain" points to the link "abs", which the first round
    // makes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = dir + "/" + c.link;
        ASSERT_EQ(symlink(c.points_to.c_str(), link.c_str()), 0);
        const std::string data = std::string("through ") + c.link;
        ASSERT_TRUE(file_save_atomic(link.c_str(), data));
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and could not tell whether a plain
        // file had taken its place.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(read_file(c.target), data);
    }
    EXPECT_EQ(mode_of(dir + "/real/b"), 0600u);
}

TEST(file, an_unfinished_save_is_discarded) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/statsrep.txt";
    std::ofstream(path) << "kept";
    {
        // The block ends without a commit, so the destructor has to drop the half-written text and
        // its temporary file.
        AtomicFile f;
        ASSERT_TRUE(f.open(path));
        std::fputs("half", f.stream());
    }
    EXPECT_EQ(read_file(path), "kept");
    EXPECT_EQ(entries_in(dir), 1);
}

TEST(file, leftovers_of_a_killed_run_are_removed_and_a_live_save_s_file_is_not) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/alarm.adl";
    std::ofstream(path) << "alarms";
    AtomicFile live; // another writer's save still in progress
    ASSERT_TRUE(live.open(path));
    // Finds the live save's temporary name by listing the folder. This must come before the other
    // files are made, while that file is the only one beside alarm.adl.
    const std::string live_temp = [&] {
        int status = 0;
        std::string name = run_command("ls '" + dir + "' | grep -v '^alarm.adl$'", &status);
        return dir + "/" + name.substr(0, name.find('\n'));
    }();
    const std::pair<std::string, bool> files[] = {
        {"alarm.adl.Ab12Zq", true},    // a temporary file nobody holds
        {"alarm.adl.lock", true},      // its writer is gone
        {"alarm.adl.bak", false},      // the user's copy
        {"alarm.adl.toolong1", false}, // not one of ours
        {"other.adl.Ab12Zq", false},   // beside another file
    };
    for (const auto& [name, removed] : files) {
        // The lock names a process id far above the largest one Linux gives out, so no running
        // process can own it.
        std::ofstream(dir + "/" + name) << (name.ends_with("lock") ? "999999999\n" : "x");
    }
    // This lock holds the test's own process id, which is certainly alive.
    std::ofstream(dir + "/own.lock") << getpid() << "\nTrivalon\n";

    // Two of the five: the temporary file without a holder and the dead writer's lock.
    EXPECT_EQ(file_remove_stale_temps(path.c_str()), 2);
    for (const auto& [name, removed] : files) {
        // access fails for a file that is gone, so this one line checks both the removed files and
        // the kept ones.
        EXPECT_EQ(access((dir + "/" + name).c_str(), F_OK) != 0, removed) << name;
    }
    EXPECT_EQ(access(live_temp.c_str(), F_OK), 0);
    EXPECT_EQ(file_remove_stale_temps((dir + "/own").c_str()), 0); // its process is alive
    // Nothing was written to the live save, so committing it replaces "alarms" with an empty file.
    // That also proves its temporary file was still usable after the clean-up.
    EXPECT_TRUE(live.commit());
    EXPECT_EQ(read_file(path), "");
}

} // namespace
