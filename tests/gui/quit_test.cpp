// Quitting the windowed program writes the focus file, the alarm file and the settings.
#include "gui_support.h"
#include "sample_run.h"

#include "app/startup.h"
#include "app/subsystems.h"
#include "gui/gui.h"
#include "gui/wnd.h"
#include "support/test_support.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// The installed file writers, counted.
void (*g_focus_dump)(const char*) = nullptr;
// Both pointers keep the real writers, because the counting functions take their places in
// startup_hooks.
void (*g_alarm_dump)(const char*) = nullptr;
int g_focus_dumps = 0;
int g_alarm_dumps = 0;
// Has the hook's signature and passes the path on, so the real file is still written while the
// call is counted.
void count_focus_dump(const char* path) {
    ++g_focus_dumps;
    g_focus_dump(path);
}
void count_alarm_dump(const char* path) {
    ++g_alarm_dumps;
    g_alarm_dump(path);
}
} // namespace

TEST(quit, ctrl_q_writes_the_focus_file_the_alarm_file_and_the_settings_once) {
    gui_testing::fresh();
    // A capture of a few frames, replayed in a loop.
    std::string dir;
    Options options;
    // A fatal failure inside the helper only returns from the helper; this wrapper ends the test
    // as well, so it never goes on with unset options.
    ASSERT_NO_FATAL_FAILURE(
        gui_testing::looping_sample_run(TRIVALON_SAMPLE_WRITER, &dir, &options));

    subsystems_install();
    // Order matters: subsystems_install() fills the hooks, they are saved here, and only then
    // replaced. Saving later would make each counter call itself without end.
    g_focus_dump = startup_hooks.focus_dump;
    g_alarm_dump = startup_hooks.alarm_dump;
    ASSERT_NE(g_focus_dump, nullptr);
    ASSERT_NE(g_alarm_dump, nullptr);
    startup_hooks.focus_dump = count_focus_dump;
    startup_hooks.alarm_dump = count_alarm_dump;
    StartupState state;
    ASSERT_EQ(startup_engine(options, &state, gui_startup_steps), 0);
    ShellContext context;
    gui_fill_context(&state, &context);
    // Cleared before the window opens, so that finding the files at the end shows that quitting
    // wrote them.
    std::remove((dir + "/cfdump.bin").c_str());
    std::remove((dir + "/alarm.adl").c_str());
    {
        MainWindow window(&context);
        window.setMenuCheckMarks();
        window.show();
        // These two commands change settings that are looked for in the saved file: "bytes"
        // becomes 0 and "show manufacturers" 1.
        window.action(CMD_PACKETS)->trigger();
        window.action(CMD_MANUFACTURER)->trigger();
        // Waits until the engine has gone round a few times, so that the quit meets a running
        // capture.
        ASSERT_TRUE(gui_testing::process_until([&] { return state.control.cycles.load() > 3; }));
        window.activateWindow();
        // A shortcut fires only in the active window, so the key press has to wait for activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(state.exited.load());
        {
            QSettings saved(QString::fromStdString(options.settings_file), QSettings::IniFormat);
            EXPECT_EQ(saved.value("bytes").toInt(), 0);
            EXPECT_EQ(saved.value("show manufacturers").toInt(), 1);
            EXPECT_EQ(saved.value("output 0").toInt(), 150); // the alarm output's widths too
        }
        // Destroying the window afterwards writes nothing again.
        std::remove(options.settings_file.c_str());
    }
    // stat() must fail here: the settings file was deleted after the quit, and only a second save
    // could have brought it back.
    struct stat again {};
    EXPECT_NE(stat(options.settings_file.c_str(), &again), 0) << "the settings were saved twice";
    EXPECT_EQ(g_focus_dumps, 1);
    EXPECT_EQ(g_alarm_dumps, 1);
    subsystems_stop();

    struct stat st {};
    EXPECT_EQ(stat((dir + "/cfdump.bin").c_str(), &st), 0) << "the focus file was not written";
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(stat((dir + "/alarm.adl").c_str(), &st), 0) << "the alarm file was not written";
}
