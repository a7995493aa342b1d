// The Alarm Builder with the worker threads: station look-ups answered, or not in time, by the
// resolver thread, and "OK" installing while the capture and alarm threads run and fire. The
// dialog is not shown (painting would start threads of Qt's own that the thread checker cannot
// follow); a focus-leave is the event the control receives.
#include "gui_support.h"

#include "alarms/alarm_fixture.h"
#include "calarm_driver.h"

#include <QFocusEvent>
#include <QTimer>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

using namespace alarm_testing;
using calarm_testing::rows;

namespace {

const char* const A = "08:00:2B:00:00:0A";
const char* const B = "08:00:2B:00:00:0B";

// A host-name service that knows "fileserver" (10.0.0.5) and, when gated, holds every answer
// until the test opens the gate.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
    int asked = 0;
    int answered = 0;
};
Gate& gate() {
    static Gate g;
    return g;
}

const hostent* fake_by_name(const char* name, hostent* result, HostNameBuffer*) {
    {
        std::unique_lock<std::mutex> l(gate().lock);
        ++gate().asked;
        gate().changed.notify_all();
        gate().changed.wait(l, [] { return !gate().closed; });
    }
    static char official[] = "fileserver";
    static char* aliases[] = {nullptr};
    static uint8_t address[4] = {10, 0, 0, 5};
    static char* addresses[] = {reinterpret_cast<char*>(address), nullptr};
    const hostent* answer = nullptr;
    if (std::strcmp(name, "fileserver") == 0) {
        result->h_name = official;
        result->h_aliases = aliases;
        result->h_addrtype = AF_INET;
        result->h_length = 4;
        result->h_addr_list = addresses;
        answer = result;
    }
    std::lock_guard<std::mutex> l(gate().lock);
    ++gate().answered;
    gate().changed.notify_all();
    return answer;
}

const hostent* fake_by_address(const void*, int32_t, int32_t, hostent*, HostNameBuffer*) {
    return nullptr;
}

int answered() {
    std::lock_guard<std::mutex> l(gate().lock);
    return gate().answered;
}
int asked() {
    std::lock_guard<std::mutex> l(gate().lock);
    return gate().asked;
}

const HostNameService fake_service{.by_name = fake_by_name, .by_address = fake_by_address};

void open_gate() {
    std::lock_guard<std::mutex> l(gate().lock);
    gate().closed = false;
    gate().changed.notify_all();
}

void close_gate() {
    std::lock_guard<std::mutex> l(gate().lock);
    gate().closed = true;
}

} // namespace

class alarm_builder_threads : public AlarmTest {
protected:
    void SetUp() override {
        gui_testing::app();
        AlarmTest::SetUp();
        hostc_set_service(&fake_service);
        {
            std::lock_guard<std::mutex> l(gate().lock);
            gate().closed = false;
            gate().asked = 0;
            gate().answered = 0;
        }
        AlarmBuilder::setResolverWait(CALARM_RESOLVER_WAIT);
    }
    void TearDown() override {
        dialog.reset();
        open_gate();
        hostc_stop();
        hostc_set_service(nullptr);
        AlarmTest::TearDown();
    }

    void open() { dialog = std::make_unique<AlarmBuilder>(nullptr); }
    QString text(int32_t id) { return calarm_testing::text(dialog.get(), id); }
    void click(int32_t id) { calarm_testing::click(dialog.get(), id); }
    // The text typed into a control, then the focus leaving it.
    void type(int32_t id, const QString& value) {
        QWidget* w = dialog->control(id);
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            c->setEditText(value);
        } else {
            qobject_cast<QLineEdit*>(w)->setText(value);
        }
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }
    // What a double click on row i does: the row selected, then the view's double-click signal.
    void double_click_row(int i) {
        QTreeWidgetItem* row = rows(dialog.get())->topLevelItem(i);
        rows(dialog.get())->setCurrentItem(row);
        emit rows(dialog.get())->itemDoubleClicked(row, 0);
    }

    std::unique_ptr<AlarmBuilder> dialog;
};

TEST_F(alarm_builder_threads,
       a_station_the_resolver_cannot_identify_shows_unresolved_after_its_answer) {
    hostc_start();
    open();
    click(CALARM_NEW);
    click(CALARM_HOST);
    // While the dialog waits, its timers run and the wait cursor shows.
    Qt::CursorShape during = Qt::ArrowCursor;
    close_gate();
    QTimer::singleShot(0, [&] {
        if (const QCursor* c = QApplication::overrideCursor()) {
            during = c->shape();
        }
        open_gate();
    });
    type(CALARM_OPERAND_A, QStringLiteral("nosuchhost"));
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(text(CALARM_OPERAND_A), "(unresolved)");
    EXPECT_EQ(dialog->current()->host_a.load(), nullptr);
    EXPECT_EQ(answered(), 1);

    // A name the service knows is taken from its answer.
    type(CALARM_OPERAND_A, QStringLiteral("fileserver"));
    ASSERT_NE(dialog->current()->host_a.load(), nullptr);
    EXPECT_EQ(dialog->current()->host_a.load()->name, std::string("fileserver"));
    EXPECT_EQ(text(CALARM_OPERAND_A), "fileserver");
    // Leaving the box unchanged asks nothing again.
    type(CALARM_OPERAND_A, QStringLiteral("fileserver"));
    EXPECT_EQ(asked(), 2);
    // An unknown destination stays as typed.
    click(CALARM_LINK);
    type(CALARM_OPERAND_B, QStringLiteral("nobody"));
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(dialog->current()->host_b.load(), nullptr);
    EXPECT_EQ(text(CALARM_OPERAND_B), "nobody");
}

TEST_F(alarm_builder_threads,
       a_resolver_that_does_not_answer_in_time_leaves_the_station_unresolved) {
    hostc_start();
    AlarmBuilder::setResolverWait(1);
    close_gate();
    open();
    click(CALARM_NEW);
    click(CALARM_HOST);
    type(CALARM_OPERAND_A, QStringLiteral("fileserver"));
    EXPECT_EQ(text(CALARM_OPERAND_A), "(unresolved)");
    Alarm* copy = dialog->current();
    EXPECT_EQ(copy->host_a.load(), nullptr);
    click(CALARM_CANCEL);
    dialog.reset();
    // The late answer arrives after the dialog has gone and touches none of its memory.
    {
        std::unique_lock<std::mutex> l(gate().lock);
        gate().changed.wait(l, [] { return gate().asked == 1; });
    }
    open_gate();
    std::unique_lock<std::mutex> l(gate().lock);
    gate().changed.wait(l, [] { return gate().answered == 1; });
}

namespace {
// Rows of the alarm output as the alarm thread adds them, with a wake-up for the waiting test.
struct Rows {
    std::mutex lock;
    std::condition_variable added;
    std::map<std::string, int> count;
};
Rows& fired_rows() {
    static Rows r;
    return r;
}
} // namespace

TEST_F(alarm_builder_threads, ok_installs_while_the_capture_and_alarm_threads_run_and_fire) {
    {
        std::lock_guard<std::mutex> l(fired_rows().lock);
        fired_rows().count.clear();
    }
    alarm_actions.add_row = [](const Alarm* a, int32_t) {
        std::lock_guard<std::mutex> l(fired_rows().lock);
        ++fired_rows().count[a->notify];
        fired_rows().added.notify_all();
    };
    parse("Threshold network low 1000000 pkts \"always\" ON\n");
    alarm_arm_all();
    alarm_start();
    std::atomic<bool> done{false};
    std::thread capture([&] {
        for (int32_t i = 0; !done.load(); ++i) {
            frame(A, B, 100, 100 + i / 1000, (i % 1000) * 1000);
            cycle();
        }
    });
    auto wait_for_row = [](const char* notify, int at_least) {
        std::unique_lock<std::mutex> l(fired_rows().lock);
        return fired_rows().added.wait_for(l, std::chrono::seconds(30),
                                           [&] { return fired_rows().count[notify] >= at_least; });
    };
    ASSERT_TRUE(wait_for_row("always", 1));
    constexpr int kRounds = 4;
    for (int round = 1; round <= kRounds; ++round) {
        open();
        // A network alarm that holds on every cycle: threshold hi, 0 kbytes, switched on.
        click(CALARM_NEW);
        click(CALARM_THRESHOLD_HI);
        double_click_row(round);
        calarm_testing::edit_label(dialog.get(), round, QStringLiteral("new %1").arg(round));
        click(CALARM_OK);
        dialog.reset();
        const std::string mine = "new " + std::to_string(round);
        ASSERT_TRUE(wait_for_row(mine.c_str(), 1)) << mine;
    }
    done = true;
    capture.join();
    alarm_stop();
    ASSERT_EQ(alarm_list()->count, 1 + kRounds);
    std::lock_guard<std::mutex> g(alarm_mutex());
    std::lock_guard<std::mutex> l(fired_rows().lock);
    // Every firing of "always", through each installed copy, went into its one history.
    EXPECT_EQ(alarm_activation_count(nth(0)), fired_rows().count["always"]);
    EXPECT_EQ(alarm_activation_count(nth(1)), fired_rows().count["new 1"]);
}
