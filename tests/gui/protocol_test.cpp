// Protocol key: the focus name, rows in their colours, "Other" and "No Focus".
#include "gui_support.h"

#include "gui/protocol.h"
#include "gui/seams.h"
#include "map/cfocus.h"
#include "protocols/pd.h"

#include <QLabel>

#include <cstdio>
#include <mutex>

#include <gtest/gtest.h>

namespace {
// Fills the protocol key through showFocus(), showNoFocus() or the current focus and reads back
// its texts, colours, tips and geometry. Entries take the rows from the top, "Other" comes right
// after the last one shown, and the rows below are emptied, so several tests fill the key twice to
// catch leftovers. The current focus is shared between threads, so the last test changes it only
// under focus_lock().
struct Key : gui_testing::Fresh {
    ProtocolKey key{nullptr};
    Key() {
        key.resize(155, 305);
        key.show();
    }
    QString text(int i) const { return key.row(i)->text(); }
    QColor colour(int i) const { return key.row(i)->palette().color(QPalette::WindowText); }
    std::vector<KeyEntry> entries(int n) {
        std::vector<KeyEntry> e;
        for (int i = 0; i < n; ++i) {
            // Red rises by 10 a row, which gives each entry its own colour; n can be 26 at most,
            // as 10 * i has to stay within 255.
            e.push_back({QString("proto %1").arg(i), QColor(10 * i, 100, 200)});
        }
        return e;
    }
};
const QColor kOther(255, 255, 0);
} // namespace

TEST(protocol_key, without_a_focus_shows_no_focus_and_no_rows) {
    Key t;
    // Filled first, so that showNoFocus() has a name and rows to clear.
    t.key.showFocus("Ethernet", t.entries(3), kOther);
    t.key.showNoFocus();
    EXPECT_EQ(t.key.focusLabel()->text(), "No Focus");
    for (int i = 0; i < KEY_ROWS; ++i) {
        EXPECT_EQ(t.text(i), "") << i;
    }
}

TEST(protocol_key, focus_without_entries_shows_its_name_and_other) {
    Key t;
    t.key.showFocus("Empty", {}, kOther);
    EXPECT_EQ(t.key.focusLabel()->text(), "Empty");
    EXPECT_EQ(t.text(0), "Other");
    EXPECT_EQ(t.colour(0), kOther);
    EXPECT_EQ(t.text(1), "");
}

TEST(protocol_key, rows_take_their_entries_colours_and_the_last_is_other) {
    Key t;
    // Entries 0 to 16 take the first 17 rows and push "Other" to row 17.
    t.key.showFocus("Many", t.entries(17), kOther);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(t.text(i), QString("proto %1").arg(i));
        EXPECT_EQ(t.colour(i), QColor(10 * i, 100, 200));
    }
    EXPECT_EQ(t.text(17), "Other");
    t.key.showFocus("Too many", t.entries(25), kOther); // only 17 fit before "Other"
    EXPECT_EQ(t.text(16), "proto 16");
    EXPECT_EQ(t.text(17), "Other");
    // "Other" moves up to row 2, and row 3 must lose the text left by the longer list before it.
    t.key.showFocus("Short", t.entries(2), kOther); // later rows are emptied
    EXPECT_EQ(t.text(2), "Other");
    EXPECT_EQ(t.text(3), "");
}

TEST(protocol_key, rows_are_placed_by_the_line_height_on_black) {
    Key t;
    const int line = QFontMetrics(t.key.row(0)->font()).height();
    EXPECT_EQ(t.key.inner()->geometry(), QRect(10, 15, 125, 285));
    EXPECT_EQ(t.key.focusLabel()->geometry(), QRect(10, 10, 95, 2 * line));
    // With a line height of 16, row 4 starts at 30 + 4 * 16 = 94.
    EXPECT_EQ(t.key.row(4)->geometry(), QRect(10, 30 + 4 * line, 95, line));
    EXPECT_EQ(t.key.inner()->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(t.key.focusLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST(protocol_key, a_description_wider_than_its_row_is_shortened_and_every_tip_names_it_whole) {
    Key t;
    const QString ipv4 = "Internet Protocol version 4";
    const QString ipv6 = "Internet Protocol version 6";
    // The third entry carries no name, so its tip is the description alone, without the second
    // line.
    t.key.showFocus("Long", {{ipv4, Qt::red, "IP"}, {ipv6, Qt::blue, "IPV6"}, {"ARP", Qt::green}},
                    kOther);
    // 0x2026 is the ellipsis character that marks a shortened text.
    EXPECT_TRUE(t.text(0).endsWith(QChar(0x2026))) << t.text(0).toStdString();
    EXPECT_LE(QFontMetrics(t.key.row(0)->font()).horizontalAdvance(t.text(0)),
              t.key.row(0)->width());
    // Rows cut alike are told apart by their tips: the whole description and the name.
    EXPECT_EQ(t.key.row(0)->toolTip(), ipv4 + "\nProtocol name: IP");
    EXPECT_EQ(t.key.row(1)->toolTip(), ipv6 + "\nProtocol name: IPV6");
    EXPECT_EQ(t.key.row(2)->toolTip(), "ARP"); // a row that fits still has its tip
    EXPECT_TRUE(t.key.row(3)->toolTip().startsWith("Other"))
        << t.key.row(3)->toolTip().toStdString();
    EXPECT_EQ(t.key.row(4)->toolTip(), "");
    t.key.showNoFocus();
    EXPECT_EQ(t.key.row(0)->toolTip(), "");
}

TEST(protocol_key, the_current_focus_gives_each_row_its_protocols_description_and_name) {
    Key t;
    ProtocolNode ipv6{};
    std::snprintf(ipv6.name, sizeof ipv6.name, "%s", "IPV6");
    std::snprintf(ipv6.description, sizeof ipv6.description, "%s", "Internet Protocol version 6");
    Focus* focus = focus_create("Ethernet");
    focus_add(focus, &ipv6, 3);
    {
        // The lock covers just the assignment and is released before the key is updated:
        // std::mutex is not recursive, so code that locks it again on this thread must not run
        // inside the block.
        std::lock_guard<std::mutex> g(focus_lock());
        current_focus = focus;
    }
    seam_show_current_focus(&t.key);
    {
        // The shared pointer is cleared before focus_free(), so no reader that takes the lock can
        // pick up a freed focus.
        std::lock_guard<std::mutex> g(focus_lock());
        current_focus = nullptr;
    }
    focus_free(focus);
    // Checked after the focus is gone: what the key shows must not depend on its memory.
    EXPECT_EQ(t.key.focusLabel()->text(), "Ethernet");
    EXPECT_EQ(t.key.row(0)->toolTip(), "Internet Protocol version 6\nProtocol name: IPV6");
    EXPECT_EQ(t.text(1), "Other");
}
