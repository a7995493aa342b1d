// Statistics panel: running average and peak, the texts, and the update path from the
// capture thread.
#include "gui_support.h"

#include "gui/estat.h"
#include "model/netif.h"
#include "support/test_support.h"

#include <QRegularExpression>

#include <thread>

#include <gtest/gtest.h>

namespace {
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

TEST(statistics_panel, updates_taken_together_count_as_separate_passes) {
    Stats t;
    t.update(40);
    t.network->load = 10;
    t.panel.text()->updateFrom(t.network, 3); // three passes that all read 10
    EXPECT_EQ(t.panel.text()->updates(), 4u);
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
    EXPECT_TRUE(gui_testing::process_until([&] { return t.panel.text()->updates() == kPasses; }));
    EXPECT_EQ(t.network->peak_load, 12);
    cycle_hooks.stats_update = nullptr;
}
