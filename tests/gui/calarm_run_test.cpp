// The Alarm Builder in the running program: opened from Custom > Edit Alarms, an alarm made and
// accepted, and the alarm file rewritten by the exit sequence.
#include "gui_support.h"
#include "sample_run.h"

#include "alarms/alarm.h"
#include "app/startup.h"
#include "app/subsystems.h"
#include "calarm_driver.h"
#include "gui/gui.h"
#include "gui/wnd.h"
#include "hosts/hostc.h"
#include "support/test_support.h"

#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace calarm_testing;

namespace {
// Answers no name or address question, so no look-up leaves the machine.
const hostent* no_name(const char*, hostent*, HostNameBuffer*) {
    return nullptr;
}
const hostent* no_address(const void*, int32_t, int32_t, hostent*, HostNameBuffer*) {
    return nullptr;
}
const HostNameService silent_service{.by_name = no_name, .by_address = no_address};
} // namespace

TEST(alarm_builder_run, a_host_alarm_made_from_the_menu_is_written_to_the_alarm_file_at_quit) {
    gui_testing::fresh();
    std::string dir;
    Options options;
    ASSERT_NO_FATAL_FAILURE(
        gui_testing::looping_sample_run(TRIVALON_SAMPLE_WRITER, &dir, &options));
    const std::string original = testing_support::read_file(dir + "/alarm.adl");
    ASSERT_FALSE(original.empty());

    hostc_set_service(&silent_service);
    subsystems_install();
    StartupState state;
    ASSERT_EQ(startup_engine(options, &state, gui_startup_steps), 0);
    ShellContext context;
    gui_fill_context(&state, &context);
    {
        MainWindow window(&context);
        window.show();
        ASSERT_TRUE(window.action(CMD_EDIT_ALARMS)->isEnabled());
        bool drove = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<AlarmBuilder*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr) << "Edit Alarms opened no Alarm Builder";
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            const int row = rows(d)->topLevelItemCount();
            click(d, CALARM_NEW);
            click(d, CALARM_HOST);
            type(d, CALARM_OPERAND_A, QStringLiteral("fileserver")); // a name of the ethers file
            click(d, CALARM_PKTS);
            type(d, CALARM_VALUE, QStringLiteral("100"));
            click(d, CALARM_PLAY_WAVE);
            type(d, CALARM_WAVE_FILE, QString::fromStdString(dir + "/bell.wav"));
            click(d, CALARM_RUN_COMMAND);
            type(d, CALARM_COMMAND, QStringLiteral("true"));
            edit_label(d, row, QStringLiteral("Server busy"));
            double_click_row(d, row);
            click(d, CALARM_OK);
            drove = true;
        });
        window.action(CMD_EDIT_ALARMS)->trigger();
        ASSERT_TRUE(drove);
        const auto* made = static_cast<const Alarm*>(alarm_list()->tail->data);
        EXPECT_EQ(made->play_wave, 1);
        EXPECT_EQ(made->wave_file, dir + "/bell.wav");
        EXPECT_EQ(made->run_command, 1);
        EXPECT_EQ(std::string(made->command), "true");
        window.action(CMD_QUIT)->trigger();
        EXPECT_TRUE(state.exited.load());
    }
    subsystems_stop();
    hostc_set_service(nullptr);
    // The earlier lines as they were, then the new one as the alarm writer prints it.
    EXPECT_EQ(testing_support::read_file(dir + "/alarm.adl"),
              original + "Threshold host A0:36:9F:60:B9:A1 high 100 pkts \"Server busy\" ON \n");
}
