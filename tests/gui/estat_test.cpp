// Statistics panel: running average and peak, the texts, and the update path from the
// capture thread.
#include "gui_support.h"

#include "gui/estat.h"
#include "model/netif.h"
#include "support/test_support.h"

#include <QImage>
#include <QRegularExpression>

#include <thread>

#include <gtest/gtest.h>

namespace {
// Drives a real statistics panel from a fresh model network and reads back what it shows. A test
// sets fields on the network, hands it to the panel's text widget and then checks the formatted
// values, the running average and peak, or the drawn pixels. The running figures carry over from
// update to update, so results depend on how many updates were made and with which loads. The last
// test goes through the hook instead, where an update reaches the panel once the Qt event loop has
// run.
struct Stats : gui_testing::Fresh {
    StatsPanel panel{nullptr};
    Network* network;
    Stats() {
        testing_support::reset_model();
        network = net_create("eth0");
        panel.resize(155, 100);
        panel.show();
    }
    void update(uint32_t load) {
        network->load = load;
        panel.text()->updateFrom(network);
    }
};
} // namespace

TEST(statistics_panel, average_and_peak_over_three_updates) {
    Stats t;
    t.update(10);
    t.update(30);
    t.update(20);
    const QStringList& v = t.panel.text()->values();
    ASSERT_EQ(v.size(), 6);
    // (10 + 30 + 20) / 3 = 20, while the peak stays at 30 after the lower third load.
    EXPECT_EQ(v[1], "20.00%    ");
    EXPECT_EQ(v[2], "30.00%    ");
    EXPECT_EQ(t.network->peak_load, 30);
    EXPECT_FLOAT_EQ(t.network->average_load, 20.0f);
}

TEST(statistics_panel, shows_rates_and_dropped_frames) {
    Stats t;
    t.network->frames_second = 1234;
    t.network->bytes_second = 5678901;
    t.network->dropped = 7;
    t.update(3);
    const QStringList& v = t.panel.text()->values();
    EXPECT_EQ(v[3], "1234    ");
    EXPECT_EQ(v[4], "5678901    ");
    EXPECT_EQ(v[5], "7    ");
    EXPECT_TRUE(v[0].contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$"))) << v[0].toStdString();
    EXPECT_EQ(t.panel.text()->geometry(), QRect(10, 15, 125, 82));
}

namespace {
// The ink columns of the line of the bytes per second (pixels unlike the background): where
// the value starts (after the label and its gap) and where the ink ends.
struct ValueInk {
    int start = -1;
    int end = -1;
};
// Scans the columns from left to right. The value starts at the first inked column after three or
// more blank ones that follow the label, so narrower gaps between letters do not count. start
// stays -1 when there is no such column.
ValueInk bytes_value_ink(StatsText* text) {
    const QImage image = text->grab().toImage();
    const QColor background = text->palette().color(QPalette::Window);
    // Lines count from 0 like values(), where the bytes per second are entry 4.
    const int top = 4 * text->lineHeight();
    auto ink = [&](int x) {
        for (int y = top; y < top + text->lineHeight() && y < image.height(); ++y) {
            if (image.pixelColor(x, y) != background) {
                return true;
            }
        }
        return false;
    };
    ValueInk v;
    int gap = 0;
    bool label = false;
    for (int x = 0; x < image.width(); ++x) {
        if (ink(x)) {
            if (label && gap >= 3 && v.start < 0) {
                v.start = x;
            }
            label = true;
            gap = 0;
            v.end = x;
        } else {
            ++gap;
        }
    }
    return v;
}
} // namespace

TEST(statistics_panel, a_value_that_grows_keeps_its_place_and_stays_whole) {
    Stats t;
    t.network->bytes_second = 5;
    t.update(3);
    const ValueInk small = bytes_value_ink(t.panel.text());
    // Twelve digits, and more than 32 bits can hold.
    t.network->bytes_second = 123456789012ull;
    t.update(3);
    const ValueInk large = bytes_value_ink(t.panel.text());
    ASSERT_GT(small.start, 0);
    EXPECT_NEAR(large.start, small.start, 1); // the value starts where it did
    EXPECT_GT(large.end, small.end);
    EXPECT_LT(large.end, t.panel.text()->width() - 1); // not cut at the edge
}

TEST(statistics_panel, updates_taken_together_count_as_separate_passes) {
    Stats t;
    t.update(40);
    t.network->load = 10;
    t.panel.text()->updateFrom(t.network, 3); // three passes that all read 10
    EXPECT_EQ(t.panel.text()->updates(), 4u);
    // (40 + 3 * 10) / 4 = 17.5; counted as one pass, the three would give 25.
    EXPECT_FLOAT_EQ(t.panel.text()->average(), 17.5f);
    EXPECT_FLOAT_EQ(t.panel.text()->peak(), 40.0f);
}

TEST(statistics_panel, capture_thread_updates_reach_the_panel_through_posted_events) {
    Stats t;
    estat_install_hook();
    t.network->load = 12;
    constexpr int kPasses = 500;
    std::thread capture([&] {
        for (int i = 0; i < kPasses; ++i) {
            cycle_hooks.stats_update(t.network);
        }
    });
    capture.join();
    // Posted events wait for this thread's event loop, so the count can still lag after the join.
    // It has to reach exactly 500, which shows that no pass was lost on the way.
    EXPECT_TRUE(gui_testing::process_until([&] { return t.panel.text()->updates() == kPasses; }));
    EXPECT_EQ(t.network->peak_load, 12);
    // The hook is global and would outlive this test's panel.
    cycle_hooks.stats_update = nullptr;
}
