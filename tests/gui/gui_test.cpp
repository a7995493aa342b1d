// The windowed run's wiring: a replayed file that breaks off shows why in the status bar.
#include "gui_support.h"

#include "app/startup.h"
#include "app/subsystems.h"
#include "gui/gui.h"
#include "gui/wnd.h"
#include "support/test_support.h"

#include <QLabel>

#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

// Replays a capture cut short inside its last frame and checks that the main window's status bar
// says which file and frame failed. The order is that of a windowed run: subsystems are installed,
// startup_engine fills the state, gui_fill_context turns it into the context, and the window is
// built on that.
TEST(gui, a_replay_that_breaks_off_names_the_file_and_frame_in_the_status_bar) {
    gui_testing::fresh();
    const std::string dir = testing_support::make_run_dir_copy();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing_support::reset_model();
    const std::string whole = testing_support::read_file(
        testing_support::write_capture(dir + "/whole.pcap", 5, [](int i) {
            return testing_support::CaptureFrame{
                testing_support::ether_frame("08:00:2B:00:00:01", "08:00:2B:00:00:02", 60), 1000,
                i};
        }));
    const std::string cut = dir + "/cut.pcap";
    // Dropping the last 10 bytes leaves four whole frames and a fifth that ends too early.
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() - 10);
    Options options;
    options.settings_file = dir + "/settings.ini";
    options.read_file = cut;
    options.fast = true;

    subsystems_install();
    StartupState state;
    ASSERT_EQ(startup_engine(options, &state, gui_startup_steps), 0);
    ShellContext context;
    gui_fill_context(&state, &context);
    {
        MainWindow window(&context);
        window.show();
        EXPECT_TRUE(gui_testing::process_until(
            [&] { return !window.captureErrorLabel()->isHidden(); }, 10000));
        const std::string text = window.captureErrorLabel()->text().toStdString();
        // rfind from position 0 matches only at the very start, so this is a prefix test; the
        // reason after the frame number is left open.
        EXPECT_EQ(text.rfind("Cannot read " + cut + ": frame 5: ", 0), 0u) << text;
        window.action(CMD_QUIT)->trigger();
    }
    subsystems_stop();
}
