// The command line: accepted forms, refused ones with their one-line reasons, --help, --version.
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
bool parse(const std::string& line, Options* o, std::string* error) {
    std::vector<std::string> words{"trivalon"};
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    return options_parse(static_cast<int>(argv.size()), argv.data(), o, error);
}
} // namespace

TEST(options, accepted_lines_fill_the_options) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse("--settings s.ini --read c.pcap --speed 2.5 --loop --no-gui --dump links "
                      "--dump hosts --dump links --report stats --output out --snapshot m.png",
                      &o, &error))
        << error;
    EXPECT_EQ(o.settings_file, "s.ini");
    EXPECT_EQ(o.read_file, "c.pcap");
    EXPECT_DOUBLE_EQ(o.speed, 2.5);
    EXPECT_TRUE(o.loop);
    EXPECT_FALSE(o.fast);
    EXPECT_TRUE(o.no_gui);
    EXPECT_EQ(o.dumps, (std::vector<std::string>{"hosts", "links"})); // once each, fixed order
    EXPECT_EQ(o.reports, (std::vector<std::string>{"stats"}));
    EXPECT_EQ(o.output_dir, "out");
    EXPECT_EQ(o.snapshot, "m.png");
    EXPECT_FALSE(o.help);

    Options plain;
    ASSERT_TRUE(parse("", &plain, &error));
    EXPECT_TRUE(plain.read_file.empty());
    EXPECT_FALSE(plain.no_gui);
    EXPECT_FALSE(plain.filter); // the settings decide
    EXPECT_FALSE(plain.metrics);

    // An empty value is given all the same: no filter, no endpoint for this run.
    std::string words[] = {"trivalon", "--filter=", "--metrics", "0.0.0.0:9187", "--metrics", ""};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(),
                    words[3].data(), words[4].data(), words[5].data()};
    Options given;
    ASSERT_TRUE(options_parse(6, argv, &given, &error)) << error;
    EXPECT_EQ(given.filter, "");
    EXPECT_EQ(given.metrics, ""); // the last one given
}

TEST(options, refused_lines_say_why_in_one_line) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"--bogus", "Unknown option 'bogus'."},
        {"--read", "Missing value after '--read'."},
        {"--read c.pcap --speed 0", "--speed needs a positive number, not '0'"},
        {"--read c.pcap --speed fast", "--speed needs a positive number, not 'fast'"},
        {"--fast", "--speed, --fast and --loop need --read"},
        {"--dump hosts", "--dump, --report and --snapshot need --no-gui"},
        {"--no-gui --dump nodes", "--dump takes hosts, links, protocols or capture, not 'nodes'"},
        {"--no-gui --report host", "--report needs --output DIR"},
        {"--no-gui --report all --output d", "--report takes host, stats or alarms, not 'all'"},
        {"capture.pcap", "unexpected argument 'capture.pcap'"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.line, &o, &error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

TEST(options, help_lists_every_option_and_version_names_the_release) {
    for (const char* line : {"--help", "-h", "--version", "-v"}) {
        Options o;
        std::string error;
        ASSERT_TRUE(parse(line, &o, &error)) << line;
        EXPECT_EQ(o.help, line[1] == 'h' || line[2] == 'h') << line;
        EXPECT_EQ(o.version, !o.help) << line;
    }
    const std::string help = options_help();
    for (const char* option : {"--settings FILE", "--read CAPTURE", "--speed X", "--fast", "--loop",
                               "--no-gui", "--dump TABLE", "--report KIND", "--output DIR",
                               "--snapshot MAP.png", "--help", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_STREQ(options_version(), "Trivalon 1.3.2");
}
