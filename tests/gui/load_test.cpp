// Load strip chart: column heights, the grid, scrolling, the minute labels and the legend.
#include "gui_support.h"

#include "gui/load.h"

#include <gtest/gtest.h>

// Checks the load chart from its two free functions, bar height and minute label position, up to
// whole StripChart widgets. The widget tests share a fixture that points the chart at a load value
// the test sets; sample() then draws one column at the right visible edge and scrolls the surface
// one pixel left, and the tests read the result back as pixels. Time labels depend on how many
// samples came before, so the order of sample() and timeLabel() calls matters.
TEST(strip_chart, column_height_is_full_at_forty_percent) {
    struct Case {
        int chart_height, value, expected;
    } cases[] = {
        {60, 0, 0}, {60, 1, 1}, {60, 20, 30}, {60, 40, 60}, {60, 50, 60}, {100, 3, 7},
    };
    for (const Case& c : cases) {
        // Height is chart_height * value / 40, rounded down and capped at the chart: 100 * 3 / 40
        // = 7.5 gives 7, and 50 on a chart of 60 stays at 60.
        EXPECT_EQ(strip_bar_height(c.chart_height, c.value), c.expected) << c.value;
    }
}

TEST(strip_chart, minute_labels_land_where_the_minute_started_or_will_start) {
    struct Case {
        int h, m, s, offset;
        const char* text;
    } cases[] = {
        {12, 5, 40, 20, "12:06:00 "},  {12, 5, 10, -10, "12:05:00 "}, {12, 5, 0, 0, "12:05:00 "},
        {12, 5, 30, -30, "12:05:00 "}, {12, 5, 31, 29, "12:06:00 "},  {23, 59, 45, 15, "00:00:00 "},
    };
    for (const Case& c : cases) {
        StripLabel l = strip_time_label(c.h, c.m, c.s);
        // Up to second 30 the offset points back to the minute just begun (-s); from 31 on it
        // points ahead (60 - s), so 45 gives 15 and 23:59 rolls over to 00:00:00.
        EXPECT_EQ(l.offset, c.offset) << c.s;
        EXPECT_EQ(l.text.toStdString(), c.text) << c.s;
    }
}

namespace {
struct Strip : gui_testing::Fresh {
    StripChart strip{nullptr};
    Relaxed<uint32_t> load{0};
    Strip() {
        strip.setSource(&load);
        strip.setResetAfterSample(false);
        strip.resize(200, 80);
        strip.show();
    }
    QRgb at(int x, int y) const { return strip.surface().pixel(x, y) & 0xFFFFFF; }
    // Rows of column x that are black.
    int blackRows(int x) const {
        int n = 0;
        for (int y = 0; y < strip.chartBottom(); ++y) {
            n += at(x, y) == 0;
        }
        return n;
    }
};
} // namespace

TEST(strip_chart, surface_is_101_pixels_wider_with_the_grid_at_10_20_30_percent) {
    Strip t;
    const QImage& s = t.strip.surface();
    EXPECT_EQ(s.width(), 200 + STRIP_HIDDEN_MARGIN);
    EXPECT_EQ(s.height(), 80);
    const int bottom = t.strip.chartBottom();
    EXPECT_EQ(bottom, 80 - t.strip.tickBand() - t.strip.labelHeight());
    for (int y : {bottom * 10 / 40, bottom * 20 / 40, bottom * 30 / 40}) {
        EXPECT_EQ(t.at(250, y), qRgb(50, 50, 255) & 0xFFFFFF) << y;
    }
    EXPECT_EQ(t.at(250, bottom * 10 / 40 + 1), 0xFFFFFFu);
}

TEST(strip_chart, a_sample_draws_at_the_visible_edge_and_scrolls_left) {
    Strip t;
    const int bottom = t.strip.chartBottom();
    t.load = 50; // beyond full scale: the whole chart height
    t.strip.sample();
    EXPECT_EQ(t.blackRows(199), bottom);
    t.load = 0;
    t.strip.sample();
    EXPECT_EQ(t.blackRows(199), 0);
    EXPECT_EQ(t.blackRows(198), bottom);
    t.load = 1;
    t.strip.sample();
    // The chart is under 80 rows high, so a load of 1 gives one row at most, and none if it is
    // under 40.
    EXPECT_EQ(t.blackRows(199), strip_bar_height(bottom, 1) > 0 ? 1 : 0);
    EXPECT_EQ(t.load, 1u); // the panel's chart never resets the load
    EXPECT_EQ(t.strip.legend().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(strip_chart, the_source_is_reset_after_each_sample_when_asked) {
    Strip t;
    t.strip.setResetAfterSample(true);
    t.load = 9;
    t.strip.sample();
    EXPECT_EQ(t.load, 0u);
}

TEST(strip_chart, minute_label_waits_in_the_hidden_margin_and_scrolls_into_view) {
    Strip t;
    const int tick_y = t.strip.chartBottom() + 1;
    t.strip.timeLabel(QTime(12, 5, 40)); // no samples yet: no label
    EXPECT_NE(t.at(220, tick_y), 0u);
    for (int i = 0; i < 31; ++i) {
        t.strip.sample();
    }
    t.strip.timeLabel(QTime(12, 5, 40));
    EXPECT_EQ(t.strip.ticksSinceLabel(), 0u);
    EXPECT_EQ(t.at(220, tick_y), 0u); // 20 pixels right of the visible edge
    for (int i = 0; i < 21; ++i) {
        t.strip.sample();
    }
    // One pixel per sample: 220 - 21 = 199, the last visible column.
    EXPECT_EQ(t.at(199, tick_y), 0u);    // in view 21 seconds later
    t.strip.timeLabel(QTime(12, 6, 20)); // only 21 samples since the last label: none
    EXPECT_EQ(t.strip.ticksSinceLabel(), 21u);
}
