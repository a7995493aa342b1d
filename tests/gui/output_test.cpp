// Alarm output window: the row limit, the time text, the widths and rows from another thread.
#include "gui_support.h"

#include "gui/output.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace {
// Drives the alarm output window through its tree list: rows go in by addRow() on this thread or
// by output_add() from another one, and the tests read them back as cell text. The column widths
// pass through g_settings.output in both directions, read when the window is built and written
// back when it is destroyed. Tests that preset a width therefore call fresh(), set the entry and
// only then build their own window instead of using this fixture.
struct Output : gui_testing::Fresh {
    std::unique_ptr<AlarmOutput> w;
    Output() {
        w = std::make_unique<AlarmOutput>(nullptr);
        w->resize(300, 120);
        w->show();
    }
    QTreeWidget* list() const { return w->list(); }
    // The row must exist, since topLevelItem() returns null past the end; the tests assert the row
    // count before they read.
    QString cell(int row, int column) const { return list()->topLevelItem(row)->text(column); }
};
} // namespace

TEST(alarm_output, has_two_columns_with_the_saved_widths) {
    gui_testing::fresh();
    g_settings.output[0] = 180;
    g_settings.output[1] = 120;
    AlarmOutput w(nullptr);
    EXPECT_EQ(w.objectName(), "AlarmOutput");
    EXPECT_EQ(w.list()->headerItem()->text(0), "Alarm Condition");
    EXPECT_EQ(w.list()->headerItem()->text(1), "Time");
    EXPECT_EQ(w.list()->columnWidth(0), 180);
    EXPECT_EQ(w.list()->columnWidth(1), 120);
}

TEST(alarm_output, default_widths_fit_the_time_text_and_the_window_without_a_scroll_bar) {
    Output t;
    QCoreApplication::processEvents();
    const QFontMetrics fm(t.list()->font());
    const int time = fm.horizontalAdvance(QString::fromStdString(output_time_text(857466907)));
    EXPECT_GE(t.list()->columnWidth(1), time + 6); // the text with its cell margins
    EXPECT_LE(t.list()->columnWidth(0) + t.list()->columnWidth(1), t.list()->viewport()->width());
    EXPECT_FALSE(t.list()->horizontalScrollBar()->isVisible());
    for (int i = 0; i < 30; ++i) { // with a vertical scroll bar too
        t.w->addRow(QString("alarm %1").arg(i), QString::fromStdString(output_time_text(0)));
    }
    // The vertical bar narrows the viewport, so the pending events run first and the columns are
    // checked in their settled state.
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.list()->horizontalScrollBar()->isVisible());
    // Widths the window fitted are not stored: the next run fits them again.
    t.w.reset();
    // 150 in both entries means no choice was made; a fitted width written here would pass for the
    // user's on the next run.
    EXPECT_EQ(g_settings.output[0], 150);
    EXPECT_EQ(g_settings.output[1], 150);
}

TEST(alarm_output, a_width_the_user_chose_wins_over_the_fitting) {
    gui_testing::fresh();
    g_settings.output[1] = 90;
    {
        // The inner block ends the window's life before the settings are checked, as the widths
        // are written on destruction.
        AlarmOutput w(nullptr);
        w.resize(300, 120);
        EXPECT_EQ(w.list()->columnWidth(1), 90);
        w.list()->header()->resizeSection(0, 60); // as a drag of the divider does
        // Resizing again gives the window a reason to refit; the 60 set by hand has to survive it.
        w.resize(310, 120);
        EXPECT_EQ(w.list()->columnWidth(0), 60);
    }
    EXPECT_EQ(g_settings.output[0], 60);
    EXPECT_EQ(g_settings.output[1], 90);
}

TEST(alarm_output, column_widths_are_stored_when_the_window_goes) {
    Output t;
    t.list()->setColumnWidth(0, 210);
    t.list()->setColumnWidth(1, 95);
    t.w.reset();
    EXPECT_EQ(g_settings.output[0], 210);
    EXPECT_EQ(g_settings.output[1], 95);
}

TEST(alarm_output, keeps_the_latest_200_firings_in_order) {
    Output t;
    // One row above the limit: "alarm 1" drops off the front, which leaves alarms 2 to 201 in rows
    // 0 to 199.
    for (int i = 1; i <= 201; ++i) {
        t.w->addRow(QString("alarm %1").arg(i), "t");
    }
    ASSERT_EQ(t.list()->topLevelItemCount(), 200);
    EXPECT_EQ(t.cell(0, 0), "alarm 2");
    EXPECT_EQ(t.cell(199, 0), "alarm 201");
    t.w->addRow("", "t"); // an empty notify string still makes a row
    EXPECT_EQ(t.list()->topLevelItemCount(), 200);
    EXPECT_EQ(t.cell(199, 0), "");
    EXPECT_EQ(t.cell(0, 0), "alarm 3");
}

TEST(alarm_output, time_text_is_24_characters_of_local_time) {
    const char* old = std::getenv("TZ");
    // Copied at once, because setenv() may invalidate the text getenv() pointed to; old is only
    // compared with null afterwards.
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string t = output_time_text(857466907); // 1997-03-04 09:15:07 UTC
    EXPECT_EQ(t, "Tue Mar 04 09:15:07 1997");
    EXPECT_EQ(t.size(), static_cast<size_t>(OUTPUT_TIME_TEXT));
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // The C library is told to read TZ again, so later tests in this process get the original zone
    // back.
    tzset();
}

TEST(alarm_output, firings_from_the_alarm_thread_arrive_in_order) {
    Output t;
    std::thread alarm([] {
        for (int i = 0; i < 50; ++i) {
            output_add(("cond " + std::to_string(i)).c_str(), 857466907);
        }
    });
    // The thread ends before this one handles any event, so output_add() must not wait for the GUI
    // thread; the rows show up while process_until() runs.
    alarm.join();
    ASSERT_TRUE(gui_testing::process_until([&] { return t.list()->topLevelItemCount() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(t.cell(i, 0).toStdString(), "cond " + std::to_string(i));
    }
    EXPECT_EQ(t.cell(49, 1).size(), OUTPUT_TIME_TEXT);
}
