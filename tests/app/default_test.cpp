// The settings store: defaults written into an empty store, values that do not fit replaced,
// the text/real/integer conversions, what a save writes and keeps.
#include "app/default.h"
#include "core/hutil.h"
#include "support/test_support.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// Every value a first run must find in the store, as text.
const std::pair<const char*, const char*> defaults_as_stored[] = {
    {"ethers", "./ethers"},
    {"manufacturers", "./manf"},
    {"cfdump", "./cfdump.bin"},
    {"alarms", "./alarm.adl"},
    {"protocols", "./protocol.pdl"},
    {"dbpath", "./"},
    {"focus", "Ethernet"},
    {"font size", "0.500000"},
    {"link scale", "0.600000"},
    {"node scale", "0.200000"},
    {"max node radius", "0.500000"},
    {"node timeout", "10.000000"},
    {"link timeout", "5.000000"},
    {"net size", "55.000000"},
    {"max link width", "100"},
    {"dynamic", "1"},
    {"bytes", "1"},
    {"show name", "1"},
    {"show manufacturers", "0"},
    {"output 0", "150"},
    {"output 1", "150"},
    {"snaplen", "54"},
    {"capture buffer", "64"},
    {"wnode 0", "150"},
    {"wnode 1", "150"},
    {"wnode 2", "150"},
    {"wnode 3", "150"},
    {"wnode 4", "150"},
    {"wnode x", "400"},
    {"wnode y", "200"},
    {"wnet 0", "150"},
    {"wnet 1", "150"},
    {"wnet 2", "150"},
    {"wnet 3", "150"},
    {"wnet 4", "150"},
    {"wnet 5", "150"},
    {"wnet x", "400"},
    {"wnet y", "200"},
    {"host 0", "200"},
    {"host 1", "200"},
    {"host x", "200"},
    {"host y", "200"},
    {"link 0", "150"},
    {"link 1", "150"},
    {"link 2", "150"},
    {"link x", "400"},
    {"link y", "200"},
    {"alarm 0", "150"},
    {"alarm 1", "150"},
    {"alarm x", "400"},
    {"alarm y", "200"},
    {"interface", "0"},
    {"metrics", ""},
    {"filter", ""},
    {"metrics stations", "100"},
};

// Each test gets its own store file in a new temporary directory and a zero-initialised Settings.
// The usual pattern is to write values with store(), run the code under test on path_ and s_, then
// read the file back with stored() or has(), so the members and the file are checked separately.
class SettingsStore : public ::testing::Test {
protected:
    // Only the path is set here, not the file, so a test that calls settings_load() first starts
    // with no store.
    void SetUp() override { path_ = make_temp_dir() + "/Orvath Software/Trivalon/1.3.ini"; }

    // Writes values into the store the way a user or an older run would.
    void store(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings ini(QString::fromStdString(path_), QSettings::IniFormat);
        for (const auto& [k, v] : values) {
            ini.setValue(QLatin1String(k), v);
        }
        // sync() writes the values out now, so status() on the next line reports a failed write
        // here and not later as a puzzling wrong value.
        ini.sync();
        ASSERT_EQ(ini.status(), QSettings::NoError);
    }
    // QSettings keeps a file's contents while its size and time stamp stay the same, and the
    // store's own writer may rewrite it within one tick to the same size: a fresh time stamp
    // makes every read see the file as it is.
    void fresh_stamp() {
        // The counter is static, so it keeps rising across all tests in the process and no stamp
        // is given out twice.
        static int64_t tick = 0;
        // List initialisers run left to right, so the first entry raises tick and the second
        // reuses it: the first call sets access and modification time both to 2000000001.
        const timespec t[2] = {{.tv_sec = 2000000000 + ++tick, .tv_nsec = 0},
                               {.tv_sec = 2000000000 + tick, .tv_nsec = 0}};
        utimensat(AT_FDCWD, path_.c_str(), t, 0);
    }
    // A missing key also comes back as an empty string; use has() where absent and empty must be
    // told apart.
    QString stored(const char* name) {
        fresh_stamp();
        QSettings ini(QString::fromStdString(path_), QSettings::IniFormat);
        return ini.value(QLatin1String(name)).toString();
    }
    bool has(const char* name) {
        fresh_stamp();
        QSettings ini(QString::fromStdString(path_), QSettings::IniFormat);
        return ini.contains(QLatin1String(name));
    }

    // The helpers read path_ at each call, so a test may point it at another file halfway through
    // and they follow.
    std::string path_;
    Settings s_{};
};

TEST_F(SettingsStore, missing_store_is_created_with_every_default) {
    ASSERT_TRUE(settings_load(path_.c_str(), &s_));
    for (const auto& [name, text] : defaults_as_stored) {
        EXPECT_EQ(stored(name).toStdString(), text) << name;
    }
    // settings_load() creates the keys in the table but not this one, so a store that was only
    // loaded must lack it.
    EXPECT_FALSE(has("show broadcast")); // written by a save only
    // The defaults of "metrics" and "filter" are empty, and the loop above would pass even if they
    // were missing; these two checks prove that the keys were really written.
    EXPECT_TRUE(has("metrics"));
    EXPECT_TRUE(has("filter"));
    EXPECT_STREQ(s_.ethers, "./ethers");
    EXPECT_STREQ(s_.focus, "Ethernet");
    EXPECT_EQ(s_.font_size, 0.5);
    EXPECT_EQ(s_.node_timeout, 10);
    EXPECT_EQ(s_.max_link_width, 100);
    EXPECT_EQ(s_.snaplen, 54);
    EXPECT_EQ(s_.host_x, 200);
    EXPECT_EQ(s_.interface_index, 0);
    EXPECT_STREQ(s_.metrics, ""); // no endpoint
    EXPECT_STREQ(s_.filter, "");  // every frame
    EXPECT_EQ(s_.metrics_stations, 100);
}

// An existing file without any key must load successfully and be filled like a missing one, unlike
// the malformed contents further down, which are refused.
TEST_F(SettingsStore, empty_existing_store_gets_every_default) {
    store({});
    std::ofstream(path_, std::ios::trunc).close();
    ASSERT_TRUE(settings_load(path_.c_str(), &s_));
    for (const auto& [name, text] : defaults_as_stored) {
        EXPECT_EQ(stored(name).toStdString(), text) << name;
    }
}

// A stored text, what the member becomes, and what the store holds after load and save.
struct ValueCase {
    const char* name;
    QVariant stored;
    // Null means that the stored text itself is expected back unchanged.
    const char* after_save;
};

TEST_F(SettingsStore, values_are_converted_or_replaced_by_their_defaults) {
    const std::string long_path(300, 'x');
    // Reals are read leniently and integers strictly. "  0.75 metres" gives 0.75 and text without
    // a number gives 0, while "7.5" or "wide" for an integer brings back the default 100. Timeouts
    // lose their fraction towards zero, so -3.7 becomes -3, not -4. An integer of 4294967295 is
    // taken as its 32-bit pattern, -1, but 12345678901 does not fit in 32 bits and is replaced.
    const ValueCase cases[] = {
        {"ethers", QString::fromStdString(long_path), "./ethers"},
        {"manufacturers", QString(259, 'm'), nullptr}, // exactly fits: kept
        {"node timeout", "7.9", "7.000000"},
        {"link timeout", "-3.7", "-3.000000"},
        {"node timeout", "1e30", "10.000000"}, // no 32-bit integer: default
        {"font size", "not a number", "0.000000"},
        {"link scale", "  0.75 metres", "0.750000"},
        {"node scale", "nan", "0.200000"},
        {"max link width", "wide", "100"},
        {"max link width", "12345678901", "100"},
        {"max link width", "7.5", "100"},
        {"interface", "-1", "-1"},
        {"interface", "4294967295", "-1"},
        {"show manufacturers", "5", "5"},
        {"metrics stations", "5000", "5000"},
        {"metrics stations", "many", "100"},
    };
    // The rows share one file and one Settings. store() overwrites only the row's own key, so
    // names may repeat and values left by earlier rows stay in the file.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        store({{c.name, c.stored}});
        settings_load(path_.c_str(), &s_);
        ASSERT_TRUE(settings_save(path_.c_str(), &s_));
        const std::string expect = c.after_save ? c.after_save : c.stored.toString().toStdString();
        // The stored text is added to the message because several rows have the same name.
        EXPECT_EQ(stored(c.name).toStdString(), expect) << c.stored.toString().toStdString();
    }
}

TEST_F(SettingsStore, members_take_the_converted_values) {
    store({{"ethers", QString(300, 'x')},
           {"node timeout", "7.9"},
           {"font size", "junk"},
           {"max link width", "wide"},
           {"interface", "-1"},
           {"alarms", "/data/my alarms, old.adl"}});
    settings_load(path_.c_str(), &s_);
    EXPECT_STREQ(s_.ethers, "./ethers");
    EXPECT_EQ(stored("ethers"), "./ethers"); // written back at load
    EXPECT_EQ(s_.node_timeout, 7);
    // Unreadable text for a real becomes 0, not the default 0.5; the integer below falls back to
    // its default instead.
    EXPECT_EQ(s_.font_size, 0.0);
    EXPECT_EQ(s_.max_link_width, 100);
    // No save has run yet, so this default too was put into the file by the load.
    EXPECT_EQ(stored("max link width"), "100");
    EXPECT_EQ(s_.interface_index, -1);
    // In an INI file QSettings treats an unquoted comma as a list separator; the path must still
    // arrive as one string.
    EXPECT_STREQ(s_.alarms, "/data/my alarms, old.adl");
}

TEST_F(SettingsStore, save_writes_show_broadcast_as_zero_and_keeps_what_it_does_not_own) {
    store({{"show broadcast", 7}, {"dbpath", "/srv/db"}, {"net size", "12.5"}, {"extra", "x"}});
    settings_load(path_.c_str(), &s_);
    // net_size and dbpath are changed in memory only to show that a save ignores them: the file
    // keeps 12.5 and /srv/db, while the change to bytes does reach it.
    s_.net_size = 99;
    hutil_copy_text(s_.dbpath, "/elsewhere", SETTINGS_PATH_MAX);
    s_.bytes = 0;
    ASSERT_TRUE(settings_save(path_.c_str(), &s_));
    EXPECT_EQ(stored("show broadcast"), "0");
    EXPECT_EQ(stored("dbpath"), "/srv/db");
    EXPECT_EQ(stored("net size"), "12.5");
    EXPECT_EQ(stored("extra"), "x");
    EXPECT_EQ(stored("bytes"), "0");
}

// A save does not write these two keys, so the next load is what has to restore them.
TEST_F(SettingsStore, reserved_values_deleted_by_the_user_are_created_again) {
    settings_load(path_.c_str(), &s_);
    {
        // The inner scope matters: the destructor of QSettings writes the removals to the file
        // before settings_load() reads it.
        QSettings ini(QString::fromStdString(path_), QSettings::IniFormat);
        ini.remove("dbpath");
        ini.remove("net size");
    }
    settings_load(path_.c_str(), &s_);
    EXPECT_EQ(stored("dbpath"), "./");
    EXPECT_EQ(stored("net size"), "55.000000");
}

TEST_F(SettingsStore, save_replaces_the_file_instead_of_rewriting_it) {
    settings_load(path_.c_str(), &s_);
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    s_.dynamic = 0;
    ASSERT_TRUE(settings_save(path_.c_str(), &s_));
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    // Writing in place would keep the inode number. A different one shows that a new file took
    // over the name, so a reader never meets a half-written store under this path.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(stored("dynamic"), "0");
}

TEST_F(SettingsStore, reals_are_written_in_fixed_notation_whatever_the_locale) {
    settings_load(path_.c_str(), &s_);
    s_.link_scale = 1234.5;
    s_.node_timeout = 42;
    ASSERT_TRUE(settings_save(path_.c_str(), &s_));
    EXPECT_EQ(stored("link scale"), "1234.500000");
    // The member holds whole seconds, but it is stored as a real with six decimals like the
    // others.
    EXPECT_EQ(stored("node timeout"), "42.000000");
}

TEST_F(SettingsStore, a_store_that_cannot_be_read_is_reported_and_defaults_are_used) {
    const std::string dir = make_temp_dir();
    testing::internal::CaptureStderr();
    // The result is false, yet the members must still be filled with defaults, so a caller can
    // carry on after a failed load.
    EXPECT_FALSE(settings_load(dir.c_str(), &s_)); // a directory is no settings file
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("settings_load: ERROR - cannot read " + dir), std::string::npos) << err;
    EXPECT_STREQ(s_.protocols, "./protocol.pdl");
    EXPECT_EQ(s_.snaplen, 54);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(settings_save(dir.c_str(), &s_));
    const std::string save_err = testing::internal::GetCapturedStderr();
    EXPECT_NE(save_err.find(dir), std::string::npos) << save_err;
}

TEST_F(SettingsStore, a_store_that_cannot_be_written_is_reported) {
    // A regular file stands where a directory is needed, so creating the store fails for every
    // user, even root, which permission bits would not stop.
    const std::string file = make_temp_dir() + "/plain";
    std::ofstream(file) << "not a directory\n";
    const std::string path = file + "/1.3.ini";
    testing::internal::CaptureStderr();
    settings_load(path.c_str(), &s_);
    EXPECT_FALSE(settings_save(path.c_str(), &s_));
    // One capture spans both calls, so the messages of the load and of the save are both looked
    // for in this text.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("settings_load: ERROR - cannot write " + path), std::string::npos) << err;
    EXPECT_NE(err.find("settings_save: ERROR - cannot write " + path), std::string::npos) << err;
    EXPECT_EQ(s_.max_link_width, 100);
}

TEST_F(SettingsStore, reals_are_kept_within_their_slider_s_range_and_read_back_exactly) {
    // A value outside 0 to 1 is pulled to the nearer end and the file is corrected at load: -2.5
    // becomes 0 and is rewritten as "0.000000". A value that fits keeps its own spelling, so
    // "0.25" is not turned into "0.250000".
    const struct {
        const char* name;
        const char* stored;
        double member;
        const char* after_load;
    } cases[] = {
        {"font size", "1e308", 1.0, "1.000000"},
        {"node scale", "1e308", 1.0, "1.000000"},
        {"link scale", "-2.5", 0.0, "0.000000"},
        {"max node radius", "0.25", 0.25, "0.25"}, // fits: left as written
        {"max node radius", "0.0000001", 0.0000001, "0.0000001"},
        {"net size", "1e308", 1e308, "1e308"}, // no slider sets it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store({{c.name, c.stored}});
        settings_load(path_.c_str(), &s_);
        EXPECT_EQ(stored(c.name).toStdString(), c.after_load);
        // Any name not listed falls through to max_node_radius, so a new row for another setting
        // needs its own branch here.
        const std::atomic<double>* member = std::string(c.name) == "font size"    ? &s_.font_size
                                            : std::string(c.name) == "node scale" ? &s_.node_scale
                                            : std::string(c.name) == "link scale" ? &s_.link_scale
                                            : std::string(c.name) == "net size"
                                                ? &s_.net_size
                                                : &s_.max_node_radius;
        EXPECT_EQ(member->load(), c.member);
    }
    // Whatever a save writes reads back as the same number.
    s_.node_scale = 0.1234567;
    // One third has no short decimal form. Six decimals would read back as 0.333333 and fail the
    // exact comparison below, so a save has to write more digits where they are needed.
    s_.font_size = 1.0 / 3;
    ASSERT_TRUE(settings_save(path_.c_str(), &s_));
    // A second object makes sure that the numbers come from the file and not from what s_ still
    // holds.
    Settings again{};
    settings_load(path_.c_str(), &again);
    EXPECT_EQ(again.node_scale.load(), 0.1234567);
    EXPECT_EQ(again.font_size.load(), 1.0 / 3);
    // Extra digits appear only where needed: the 0 left by the -2.5 row is still written with six
    // decimals.
    EXPECT_EQ(stored("link scale"), "0.000000");
}

TEST_F(SettingsStore, a_file_that_is_no_settings_file_is_left_as_it_is_and_defaults_are_used) {
    std::string random;
    for (uint32_t i = 0; i < 4096; ++i) {
        // The product wraps at 32 bits and the cast keeps one byte of it, so the contents look
        // random but are the same in every run.
        random += static_cast<char>((i * 2654435761u) >> 11);
    }
    // Besides the noise, each text breaks one rule: a zero byte, a line without an equals sign, a
    // section header without its closing bracket. The second needs its length of 20 spelled out,
    // since a plain C string would end at the zero byte.
    const std::string cases[] = {
        random,
        std::string("ethers=./e\n\0garbage\n", 20),
        "ethers=./e\nthis line is no value\n",
        "[General\nethers=./e\n",
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content.substr(0, 20));
        path_ = make_temp_dir() + "/1.3.ini";
        std::ofstream(path_, std::ios::binary) << content;
        struct stat before {};
        ASSERT_EQ(stat(path_.c_str(), &before), 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(settings_load(path_.c_str(), &s_));
        // A changed member gives the save something to write, so its refusal is not just a case of
        // nothing to do.
        s_.dynamic = 0;
        EXPECT_FALSE(settings_save(path_.c_str(), &s_));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cannot read " + path_ + ": not a settings file; using the defaults"),
                  std::string::npos)
            << err;
        // Three of the texts hold a readable "ethers=./e" line; getting the default shows that
        // nothing is taken from a refused file.
        EXPECT_STREQ(s_.ethers, "./ethers");
        EXPECT_EQ(s_.snaplen, 54);
        EXPECT_EQ(read_file(path_), content);
        struct stat after {};
        ASSERT_EQ(stat(path_.c_str(), &after), 0);
        // Same bytes and same inode: the file was not even replaced by an identical copy.
        EXPECT_EQ(before.st_ino, after.st_ino);
    }
}

TEST_F(SettingsStore, paths_round_trip_byte_for_byte) {
    const std::string paths[] = {
        "/data/caf\xe9/ethers",          // Latin-1, not UTF-8
        "/data/\xff\xfe/manf",           // no text at all
        "/data/na\xc3\xafve/alarm.adl",  // UTF-8
        " /lead, and \"quoted\" \\ ;=#", // characters the syntax escapes
        "@at",
    };
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        path_ = make_temp_dir() + "/1.3.ini";
        // As a hand-edited file holds it.
        std::ofstream(path_, std::ios::binary) << "[General]\nethers=" << p << "\n";
        settings_load(path_.c_str(), &s_);
        // Paths with these characters mean something else when written raw in INI syntax, so the
        // hand-edited form is checked only for the first three; the other two are tested through a
        // save.
        if (p.find_first_of(" \"\\;=#@,") == std::string::npos) {
            EXPECT_EQ(std::string(s_.ethers), p);
        }
        // And as a save writes it.
        hutil_copy_text(s_.ethers, p.c_str(), SETTINGS_PATH_MAX);
        ASSERT_TRUE(settings_save(path_.c_str(), &s_));
        Settings again{};
        ASSERT_TRUE(settings_load(path_.c_str(), &again));
        EXPECT_EQ(std::string(again.ethers), p);
        if (p.find_first_of(" \"\\;=#@,") == std::string::npos) {
            // Plain paths must be saved as raw bytes, without escapes, so the line looks just as a
            // user would type it.
            EXPECT_NE(read_file(path_).find("ethers=" + p + "\n"), std::string::npos);
        }
    }
    // What QSettings reads from a save is what was saved.
    hutil_copy_text(s_.ethers, " /lead, and \"quoted\" \\ ;=#", SETTINGS_PATH_MAX);
    ASSERT_TRUE(settings_save(path_.c_str(), &s_));
    // Reading with QSettings shows that the escapes follow its syntax, and are not merely
    // understood by settings_load().
    EXPECT_EQ(stored("ethers").toStdString(), " /lead, and \"quoted\" \\ ;=#");
}

TEST_F(SettingsStore, the_endpoint_and_the_capture_filter_round_trip) {
    settings_load(path_.c_str(), &s_);
    // The brackets, the equals sign and the spaces in this expression must survive the INI syntax
    // unchanged.
    const char* filter = "not (tcp port 22 and host 10.0.0.5) and ether[12:2] != 0x88cc";
    hutil_copy_text(s_.metrics, "0.0.0.0:9187", SETTINGS_PATH_MAX);
    hutil_copy_text(s_.filter, filter, SETTINGS_PATH_MAX);
    s_.metrics_stations = 20;
    ASSERT_TRUE(settings_save(path_.c_str(), &s_));
    EXPECT_EQ(stored("metrics"), "0.0.0.0:9187");
    EXPECT_EQ(stored("filter").toStdString(), filter);
    EXPECT_EQ(stored("metrics stations"), "20");
    Settings again{};
    ASSERT_TRUE(settings_load(path_.c_str(), &again));
    EXPECT_STREQ(again.metrics, "0.0.0.0:9187");
    EXPECT_STREQ(again.filter, filter);
    EXPECT_EQ(again.metrics_stations, 20);
}

TEST(settings, default_path_follows_xdg_config_home) {
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settings_default_path(), "/cfg/Orvath Software/Trivalon/1.3.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    // Both remaining checks depend on HOME: a relative XDG_CONFIG_HOME and an unset one must lead
    // to the same path under .config.
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(settings_default_path(), "/home/u/.config/Orvath Software/Trivalon/1.3.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_default_path(), "/home/u/.config/Orvath Software/Trivalon/1.3.ini");
}

} // namespace
