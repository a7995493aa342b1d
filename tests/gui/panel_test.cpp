// Side panel scrolling and placement, and the control sliders' rules.
#include "gui_support.h"

#include "gui/controls.h"
#include "gui/estat.h"
#include "gui/load.h"
#include "gui/output.h"
#include "gui/panel.h"
#include "gui/protocol.h"
#include "support/test_support.h"

#include <QEvent>
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

using gui_testing::fresh;

namespace {

// A panel whose client area is exactly client_height pixels high.
struct Panel : gui_testing::Fresh {
    // Declared before the panel, so it is destroyed after the panel that was given its address.
    QWidget map;
    std::unique_ptr<SidePanel> panel;
    explicit Panel(int client_height) {
        testing_support::reset_model();
        panel = std::make_unique<SidePanel>(&map, nullptr);
        panel->resize(320, 100);
        panel->show();
        // The frame's thickness is measured on a provisional panel, as total height less contents
        // height, and added to the wanted height so that the contents come to exactly
        // client_height.
        const int frame = panel->height() - panel->contentsRect().height();
        panel->resize(320, client_height + frame);
    }
    // Zero when unscrolled, otherwise minus the scroll position times scrollStep(): position 2
    // with a step of 16 gives -32.
    int columnTop() const { return panel->column()->y(); }
};

// Records the events of one type that reach a widget.
class EventCounter : public QWidget {
public:
    explicit EventCounter(int type) : type_(type) {}
    int count = 0;

protected:
    // Matching events are counted and end here as handled; the others go on to QWidget, so the
    // widget otherwise behaves normally.
    bool event(QEvent* e) override {
        if (e->type() == type_) {
            ++count;
            return true;
        }
        return QWidget::event(e);
    }

private:
    int type_;
};

} // namespace

TEST(side_panel, children_sit_at_their_places_in_the_column) {
    Panel t(700);
    // The left stack (120 + 260 + 145) and the right one (120 + 305 + 100) both end at 525, where
    // the full-width alarm output starts. Its 120 pixels make the column 645 high, the figure the
    // scroll steps are worked out from.
    EXPECT_EQ(t.panel->loadChart()->geometry(), QRect(0, 0, 300, 120));
    EXPECT_EQ(t.panel->controls()->geometry(), QRect(0, 120, 145, 260));
    EXPECT_EQ(t.panel->protocolKey()->geometry(), QRect(145, 120, 155, 305));
    EXPECT_EQ(t.panel->zoomBox()->geometry(), QRect(0, 380, 145, 145));
    EXPECT_EQ(t.panel->stats()->geometry(), QRect(145, 425, 155, 100));
    EXPECT_EQ(t.panel->alarmOutput()->geometry(), QRect(0, 525, 300, 120));
}

TEST(side_panel, a_short_panel_scrolls_in_steps_of_a_quarter_of_the_missing_height) {
    Panel t(580);
    EXPECT_EQ(t.panel->clientHeight(), 580);
    EXPECT_EQ(t.panel->scrollStep(), 16); // (645 - 580) / 4
    EXPECT_TRUE(t.panel->scrollBar()->isEnabled());
    QScrollBar* bar = t.panel->scrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(t.panel->scrollPosition(), 1);
    EXPECT_EQ(t.columnTop(), -16);
    // A page counts as one position, just like a single step, so this goes from 1 to 2.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderToMaximum); // not a scroll request: no change
    EXPECT_EQ(t.panel->scrollPosition(), 2);
    t.panel->scrollBy(10); // limited to position 4
    EXPECT_EQ(t.panel->scrollPosition(), 4);
    // Four steps of 16 move the column 64 pixels, one short of the missing 65, because the integer
    // division drops the remainder.
    EXPECT_EQ(t.columnTop(), -64);
    // scrollBy() does not come from the bar, so the bar's value has to be brought into line with
    // the new position.
    EXPECT_EQ(bar->value(), 4);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(t.panel->scrollPosition(), 3);
    EXPECT_EQ(t.columnTop(), -48);
}

TEST(side_panel, a_tall_panel_does_not_scroll) {
    Panel t(700);
    EXPECT_LT(t.panel->scrollStep(), 0);
    EXPECT_FALSE(t.panel->scrollBar()->isEnabled());
    // Must be ignored: with a negative step, a change of position would push the column down
    // instead of up.
    t.panel->scrollBy(2);
    EXPECT_EQ(t.columnTop(), 0);
}

TEST(side_panel, resizing_keeps_the_scroll_position_with_the_new_step) {
    Panel t(580);
    t.panel->scrollBy(4);
    const int frame = t.panel->height() - t.panel->contentsRect().height();
    // 645 - 605 leaves 40 pixels missing, so the step becomes 10; position 4 is kept and the
    // offset goes from -64 to -40.
    t.panel->resize(320, 605 + frame);
    EXPECT_EQ(t.panel->scrollStep(), 10);
    EXPECT_EQ(t.columnTop(), -40);
}

TEST(side_panel, repoint_event_plots_the_current_network) {
    Panel t(700);
    Network* n = net_create("eth1");
    net_set_current(n);
    QEvent e(static_cast<QEvent::Type>(PANEL_REPOINT_LOAD));
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and the result can be checked on the next line.
    QCoreApplication::sendEvent(t.panel.get(), &e);
    // Compares addresses: the strip's source has to be the network's own load member, not a copy
    // of it.
    EXPECT_EQ(t.panel->loadChart()->strip()->source(), &n->load);
}

namespace {
// A controls panel with an event counter standing where the map would be, so that a test can see
// how many font size events are sent to it. The counter is declared first and so outlives the
// panel that was given its address.
struct Sliders : gui_testing::Fresh {
    EventCounter map{MAP_FONT_SIZE_EVENT};
    std::unique_ptr<ControlsPanel> controls;
    Sliders() {
        controls = std::make_unique<ControlsPanel>(&map, nullptr);
        controls->resize(145, 260);
        controls->show();
    }
    void act(int id, QAbstractSlider::SliderAction a) { controls->slider(id)->triggerAction(a); }
    // Drags the thumb of slider id to p, releasing it when release is set.
    void drag(int id, int p, bool release) {
        QScrollBar* bar = controls->slider(id);
        // The press has to come first, as setSliderPosition() emits sliderMoved only while the
        // slider is down; letting go then emits sliderReleased.
        bar->setSliderDown(true);
        bar->setSliderPosition(p);
        if (release) {
            bar->setSliderDown(false);
        }
    }
};
} // namespace

TEST(control_sliders, positions_start_from_the_settings) {
    Sliders t;
    // Scales are fractions in the settings and hundredths on the bar, so a node_scale of 0.2
    // stands at 20 and a font_size of 0.5 at 50. Timeouts are shown in whole seconds.
    EXPECT_EQ(t.controls->position(SLIDER_NODE_SCALE), 20);
    EXPECT_EQ(t.controls->position(SLIDER_LINK_SCALE), 60);
    EXPECT_EQ(t.controls->position(SLIDER_MAX_NODE_RADIUS), 50);
    EXPECT_EQ(t.controls->position(SLIDER_MAX_LINK_WIDTH), 100);
    EXPECT_EQ(t.controls->position(SLIDER_NODE_TIMEOUT), 10);
    EXPECT_EQ(t.controls->position(SLIDER_LINK_TIMEOUT), 5);
    EXPECT_EQ(t.controls->position(SLIDER_FONT_SCALE), 50);
    // Indexed by slider id: the order must follow the ids, and a new slider needs an entry here or
    // the loop reads past the end.
    const char* labels[] = {"Node Scale",   "Link Scale",   "Max Node Radius", "Max Link Width",
                            "Node Timeout", "Link Timeout", "Font Scale"};
    for (int i = 0; i < SLIDER_COUNT; ++i) {
        EXPECT_EQ(t.controls->label(i)->text(), labels[i]);
    }
}

TEST(control_sliders, labels_and_bars_follow_the_font_height) {
    Sliders t;
    const int h = QFontMetrics(t.controls->label(0)->font()).height();
    // With a font height of 16, bar 3 starts at 8.3 * 16 = 132.8, cut to 132, and is 3 * 16 / 4 =
    // 12 pixels high. The cast cuts the finished product, so rounding the factors earlier could
    // move the result by a pixel.
    EXPECT_EQ(t.controls->slider(3)->geometry(),
              QRect(10, static_cast<int>((2.1 * 3 + 2) * h), 130, 3 * h / 4));
    EXPECT_EQ(t.controls->label(3)->geometry(),
              QRect(10, static_cast<int>((2.1 * 3 + 2.7) * h), 130, h));
}

TEST(control_sliders, node_timeout_is_never_set_below_the_link_timeout) {
    Sliders t;
    t.drag(SLIDER_NODE_TIMEOUT, 3, true);
    // The thumb stays where the user put it while the setting is held at the link timeout of 5, so
    // position and setting may differ.
    EXPECT_EQ(t.controls->position(SLIDER_NODE_TIMEOUT), 3);
    EXPECT_EQ(g_settings.node_timeout, 5);
    t.drag(SLIDER_LINK_TIMEOUT, 2, true);
    EXPECT_EQ(g_settings.link_timeout, 2);
    // Lowering the link timeout brings the earlier request back: the node thumb still stands at 3,
    // which is now above 2, so the setting drops from 5 to 3 without that slider being touched.
    EXPECT_EQ(g_settings.node_timeout, 3);
}

TEST(control_sliders, steps_and_pages_are_limited_to_the_range) {
    Sliders t;
    // A page is 25 and a single step 1, so 90 + 25 ends at 100, 10 - 25 at 0, and 40 - 25 gives
    // 15.
    struct Case {
        int id, start;
        QAbstractSlider::SliderAction action;
        int expected;
    } cases[] = {
        {SLIDER_MAX_LINK_WIDTH, 90, QAbstractSlider::SliderPageStepAdd, 100},
        {SLIDER_MAX_LINK_WIDTH, 10, QAbstractSlider::SliderPageStepSub, 0},
        {SLIDER_MAX_LINK_WIDTH, 40, QAbstractSlider::SliderPageStepSub, 15},
        {SLIDER_MAX_LINK_WIDTH, 40, QAbstractSlider::SliderSingleStepAdd, 41},
        {SLIDER_MAX_LINK_WIDTH, 0, QAbstractSlider::SliderSingleStepSub, 0},
    };
    for (const Case& c : cases) {
        // The released drag writes the start value to the setting, so no case depends on the one
        // before it.
        t.drag(c.id, c.start, true);
        t.act(c.id, c.action);
        EXPECT_EQ(t.controls->position(c.id), c.expected) << c.start;
        EXPECT_EQ(t.controls->slider(c.id)->value(), c.expected) << c.start;
        EXPECT_EQ(g_settings.max_link_width, c.expected) << c.start;
    }
    t.act(SLIDER_NODE_SCALE, QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(g_settings.node_scale, 0.21);
}

TEST(control_sliders, a_stored_value_beyond_the_range_steps_from_itself) {
    fresh();
    // Set between fresh() and building the panel, which takes its positions from the settings; the
    // Sliders fixture would have built the panel too early.
    g_settings.max_link_width = 150;
    EventCounter map(MAP_FONT_SIZE_EVENT);
    ControlsPanel controls(&map, nullptr);
    EXPECT_EQ(controls.slider(SLIDER_MAX_LINK_WIDTH)->value(), 100); // shown at the end
    EXPECT_EQ(g_settings.max_link_width, 150);                       // kept until moved
    controls.slider(SLIDER_MAX_LINK_WIDTH)->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(g_settings.max_link_width, 100); // 150 - 25, limited to 100
}

TEST(control_sliders, font_scale_changes_when_the_thumb_is_released) {
    Sliders t;
    t.drag(SLIDER_FONT_SCALE, 80, false);
    // Runs posted events, so that a font size event sent too soon would already be in the count
    // checked below.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(g_settings.font_size, 0.5);
    EXPECT_EQ(t.map.count, 0);
    t.controls->slider(SLIDER_FONT_SCALE)->setSliderDown(false);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(g_settings.font_size, 0.8);
    EXPECT_EQ(t.map.count, 1);
}

TEST(control_sliders, each_tip_gives_the_value_and_what_it_scales_and_follows_the_thumb) {
    Sliders t;
    auto tip = [&](int id) { return t.controls->slider(id)->toolTip().toStdString(); };
    // rfind() with position 0 can match only at the very start, so a result of 0 means the tip
    // begins with this text.
    EXPECT_EQ(tip(SLIDER_NODE_SCALE).rfind("Node Scale: 0.20\n", 0), 0u) << tip(SLIDER_NODE_SCALE);
    EXPECT_NE(tip(SLIDER_NODE_SCALE).find("node's circle"), std::string::npos);
    EXPECT_EQ(tip(SLIDER_MAX_LINK_WIDTH).rfind("Max Link Width: 100\n", 0), 0u);
    EXPECT_EQ(tip(SLIDER_LINK_TIMEOUT).rfind("Link Timeout: 5 s\n", 0), 0u);
    EXPECT_EQ(t.controls->label(SLIDER_NODE_SCALE)->toolTip().toStdString(),
              tip(SLIDER_NODE_SCALE));
    // While dragging the tip follows the thumb, though the setting waits for the release.
    t.drag(SLIDER_NODE_SCALE, 42, false);
    EXPECT_EQ(tip(SLIDER_NODE_SCALE).rfind("Node Scale: 0.42\n", 0), 0u) << tip(SLIDER_NODE_SCALE);
    EXPECT_DOUBLE_EQ(g_settings.node_scale, 0.2);
    t.controls->slider(SLIDER_NODE_SCALE)->setSliderDown(false);
    t.act(SLIDER_NODE_SCALE, QAbstractSlider::SliderPageStepAdd);
    // The page step starts from the released 42, and 42 + 25 makes 67.
    EXPECT_EQ(tip(SLIDER_NODE_SCALE).rfind("Node Scale: 0.67\n", 0), 0u) << tip(SLIDER_NODE_SCALE);
    // A node timeout below the link timeout says which one holds.
    t.drag(SLIDER_NODE_TIMEOUT, 3, true);
    EXPECT_EQ(tip(SLIDER_NODE_TIMEOUT).rfind("Node Timeout: 3 s (5 s in effect", 0), 0u)
        << tip(SLIDER_NODE_TIMEOUT);
    t.drag(SLIDER_LINK_TIMEOUT, 2, true);
    // Only the link slider moved, yet the node tip must change too: 3 is no longer below the link
    // timeout, so the note about the value in effect goes away.
    EXPECT_EQ(tip(SLIDER_NODE_TIMEOUT).rfind("Node Timeout: 3 s\n", 0), 0u)
        << tip(SLIDER_NODE_TIMEOUT);
}
