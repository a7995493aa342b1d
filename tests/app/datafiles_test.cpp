// Where data files are found: current directory, user's data folder, installed defaults.
#include "app/datafiles.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testing_support::make_temp_dir();
        cwd_ = root_ + "/cwd";
        user_ = root_ + "/data/trivalon";
        installed_ = root_ + "/share";
        mkdir(cwd_.c_str(), 0755);
        mkdir(installed_.c_str(), 0755);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("TRIVALON_DATADIR", installed_.c_str(), 1);
        ASSERT_EQ(chdir(cwd_.c_str()), 0);
    }
    std::string root_, cwd_, user_, installed_;
};
} // namespace

TEST_F(DataFiles, each_place_in_turn) {
    write(installed_ + "/protocol.pdl", "installed");
    // Only the installed copy: read from there.
    DataFile f = datafiles_resolve("./protocol.pdl", DataKind::installed);
    EXPECT_TRUE(f.found);
    EXPECT_FALSE(f.in_current_directory);
    EXPECT_EQ(f.path, installed_ + "/protocol.pdl");
    EXPECT_EQ(access((user_ + "/protocol.pdl").c_str(), F_OK), -1); // read-only: not copied
    // The user's own copy wins over the installed one.
    mkdir((root_ + "/data").c_str(), 0755);
    mkdir(user_.c_str(), 0755);
    write(user_ + "/protocol.pdl", "user");
    EXPECT_EQ(datafiles_resolve("./protocol.pdl", DataKind::installed).path,
              user_ + "/protocol.pdl");
    // One in the current directory wins over both, under the name the setting gives.
    write(cwd_ + "/protocol.pdl", "here");
    f = datafiles_resolve("./protocol.pdl", DataKind::installed);
    EXPECT_TRUE(f.in_current_directory);
    EXPECT_EQ(f.path, "./protocol.pdl");
    // An absolute path is never looked for elsewhere.
    f = datafiles_resolve(root_ + "/elsewhere.pdl", DataKind::installed);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(f.path, root_ + "/elsewhere.pdl");
    EXPECT_EQ(f.tried.size(), 1u);
}

TEST_F(DataFiles, a_user_file_is_seeded_once_from_the_installed_default) {
    write(installed_ + "/alarm.adl", "shipped\n");
    chmod((installed_ + "/alarm.adl").c_str(), 0444);
    DataFile f = datafiles_resolve("./alarm.adl", DataKind::user);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.path, user_ + "/alarm.adl");
    EXPECT_EQ(testing_support::read_file(f.path), "shipped\n");
    struct stat st {};
    ASSERT_EQ(stat(f.path.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR); // the user's own copy can be rewritten at exit
    // The user's edits survive the next start.
    write(f.path, "edited\n");
    f = datafiles_resolve("./alarm.adl", DataKind::user);
    EXPECT_EQ(testing_support::read_file(f.path), "edited\n");
}

TEST_F(DataFiles, a_file_found_nowhere_keeps_its_path_and_names_every_place_tried) {
    const DataFile f = datafiles_resolve("./protocol.pdl", DataKind::installed);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(f.path, "./protocol.pdl");
    EXPECT_EQ(datafiles_not_found("the protocol file", f),
              "the protocol file not found; looked in ./protocol.pdl, " + user_ +
                  "/protocol.pdl, " + installed_ + "/protocol.pdl");
    // Nothing to seed from: no user folder is made for it.
    EXPECT_EQ(access(user_.c_str(), F_OK), -1);
    EXPECT_EQ(datafiles_resolve("./alarm.adl", DataKind::user).path, "./alarm.adl");
}
