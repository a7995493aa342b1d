// The ring map: positions, radii, link widths and colours, labels, the thumbnail and the view.
#include "core/settings.h"
#include "map/display.h"
#include "map/display_image.h"
#include "model/net.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::ether;

namespace {

// A 260 × 260 map of the square -1.3..1.3: 100 pixels per world unit, world (0, 0) at the
// pixel (130, 130).
class display_map : public ::testing::Test {
protected:
    // The text_width hook is set before any node exists, so a node's address is measured as it is
    // created; that measuring needs the font loaded first. The map state, the minimised flag and
    // the thumbnail size outlive a test, so each one is put back here.
    void SetUp() override {
        testing_support::reset_model();
        settings_set_defaults(&g_settings);
        ASSERT_TRUE(draw::font_load((testing_support::run_dir() + "/font.bin").c_str()));
        draw::reset_colours();
        draw::open(260, 260);
        display_set_minimised(false);
        display_thumbnail_resize(0, 0);
        model_hooks = ModelHooks{.text_width = display_label_width};
        network = net_create("test");
    }
    void TearDown() override { model_hooks = ModelHooks{}; }

    // Nodes take their places on the ring in the order they are added, so this order decides which
    // pixels a test checks. display_draw clears active, so a test that wants the node drawn again
    // in dynamic mode must set it again.
    Node* add_node(const char* address, double bytes_per_second = 0) {
        NetAddr a = ether(address);
        Node* n = node_create(network, &a);
        n->byte_rate.average = bytes_per_second;
        n->active = 1;
        return n;
    }
    // The colour is a slot, not a colour index: slot 0 is drawn in index 8, slot 3 in index 11,
    // and -1 in index 40.
    Link* add_link(Node* from, Node* to, double bytes_per_second, int32_t colour) {
        Link* l = link_create(from, to);
        l->byte_rate.average = bytes_per_second;
        l->colour = colour;
        l->active = 1;
        return l;
    }
    // Turns world units into a pixel, with y flipped, and drops the alpha byte. World (0.8, 0) is
    // the pixel (210, 130). The cast truncates, and x = 1.3 would give column 260, one past the
    // map, so samples stay inside the ring's square.
    static uint32_t at(double x, double y) {
        return display_image().pixel(static_cast<int>(130 + x * 100),
                                     static_cast<int>(130 - y * 100)) &
               0xFFFFFF;
    }

    // Tests that call reset_model again must also create a new network here before add_node, which
    // adds to whatever this points to.
    Network* network = nullptr;
};

TEST_F(display_map, four_nodes_stand_at_0_90_180_and_270_degrees) {
    Node* n[4] = {add_node("00:00:00:00:00:01"), add_node("00:00:00:00:00:02"),
                  add_node("00:00:00:00:00:03"), add_node("00:00:00:00:00:04")};
    display_draw(network);
    const double expected[4][2] = {{0.8, 0}, {0, 0.8}, {-0.8, 0}, {0, -0.8}};
    for (int i = 0; i < 4; ++i) {
        // Sines and cosines of right angles are not exactly 0 in floating point, hence a tolerance
        // instead of equality.
        EXPECT_NEAR(n[i]->x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(n[i]->y, expected[i][1], 1e-12) << i;
    }
}

TEST_F(display_map, node_radius_follows_bytes_and_is_cut_to_the_largest_radius) {
    // 51200 bytes/s: 50 × 0.01 × 0.2 = 0.1. Checked on the side away from the label.
    add_node("00:00:00:00:00:01", 51200);
    display_draw(network);
    // The node's centre is at column 210 and its radius is 10 pixels, so its inner edge is near
    // column 200: 0.08 in from the centre falls inside it and 0.12 falls outside.
    EXPECT_EQ(at(0.8 - 0.08, 0), 0xFFFFFFu);
    EXPECT_EQ(at(0.8 - 0.12, 0), 0u);

    // 512000 bytes/s would be 1.0: cut to 0.5.
    testing_support::reset_model();
    network = net_create("big");
    add_node("00:00:00:00:00:01", 512000);
    display_draw(network);
    EXPECT_EQ(at(0.8 - 0.45, 0), 0xFFFFFFu);
    EXPECT_EQ(at(0.8 - 0.55, 0), 0u);
}

TEST_F(display_map, node_radius_from_frames_when_bytes_is_off) {
    g_settings.bytes = 0;
    // The huge byte rate must be ignored. If it were used, the radius would be cut to 0.5 and the
    // pixel 0.12 from the centre would be lit.
    Node* n = add_node("00:00:00:00:00:01", 1e9);
    n->frame_rate.average = 50; // 50 × 0.2 × 0.01 = 0.1
    display_draw(network);
    EXPECT_EQ(at(0.8 - 0.08, 0), 0xFFFFFFu);
    EXPECT_EQ(at(0.8 - 0.12, 0), 0u);
}

TEST_F(display_map, drawing_clears_active_and_dynamic_skips_inactive_nodes_but_places_them) {
    Node* a = add_node("00:00:00:00:00:01", 51200);
    Node* b = add_node("00:00:00:00:00:02", 51200);
    b->active = 0;
    display_draw(network);
    EXPECT_EQ(a->active, 0);
    // An inactive node still takes its share of the circle: b stands at 180 degrees, so the others
    // do not move when a node falls silent.
    EXPECT_NEAR(b->x, -0.8, 1e-12);
    EXPECT_EQ(at(-0.8 + 0.05, 0), 0u); // b was not drawn
    EXPECT_EQ(at(0.8 - 0.05, 0), 0xFFFFFFu);

    // By now both nodes are inactive, since the first draw cleared a's flag, so b can only appear
    // because dynamic is off.
    g_settings.dynamic = 0; // every node drawn
    display_draw(network);
    EXPECT_EQ(at(-0.8 + 0.05, 0), 0xFFFFFFu);
}

TEST_F(display_map, minimised_map_is_not_drawn) {
    Node* a = add_node("00:00:00:00:00:01", 51200);
    display_set_minimised(true);
    display_draw(network);
    display_set_minimised(false);
    // A draw skipped while minimised must also leave the flags alone: active still being 1 shows
    // that it stopped before the step that clears them.
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(at(0.8, 0), 0u);
}

struct WidthCase {
    double bytes;
    // Factor on kilobytes of 1024 bytes. 0 is a special case meaning one pixel for each whole
    // kilobyte, so 10240 bytes gives 10 and 1023 gives 0.
    double scale;
    int32_t max_width;
    int32_t pixels; // line width expected
};

TEST_F(display_map, link_width_follows_bytes_scale_and_clamping) {
    // Measured across a vertical link drawn from (0, 0.8) down to (0, -0.8).
    const WidthCase cases[] = {
        {10240, 0.6, 100, 6},  // 10 KB/s × 0.6
        {10240, 0, 100, 10},   // whole kilobytes
        {1023, 0, 100, 0},     // under a kilobyte: 0, still drawn
        {102400, 0.6, 20, 20}, // 60 cut to the widest
        {10240, -5, 100, 0},   // negative cut to 0
    };
    for (const WidthCase& c : cases) {
        testing_support::reset_model();
        network = net_create("links");
        g_settings.link_scale = c.scale;
        g_settings.max_link_width = c.max_width;
        // Four nodes are needed to put the second at the top and the fourth at the bottom, which
        // makes the link between them vertical.
        Node* a = add_node("00:00:00:00:00:01");
        Node* b = add_node("00:00:00:00:00:02");
        Node* d = add_node("00:00:00:00:00:03");
        Node* e = add_node("00:00:00:00:00:04");
        (void)a;
        (void)d;
        draw::mapcolor(8, 255, 0, 0);
        add_link(b, e, c.bytes, 0);
        display_draw(network);
        int lit = 0;
        // Row 160 is world y = -0.3, and columns 90 to 170 span x from -0.4 to 0.4. Only the link
        // crosses there, well away from the nodes and their labels, so the count of lit pixels is
        // its width.
        for (int x = 90; x <= 170; ++x) {
            if ((display_image().pixel(x, 160) & 0xFF0000) != 0) {
                ++lit;
            }
        }
        // The thinnest pen is one pixel; anti-aliasing may spread it over one more.
        const int expected = std::max(c.pixels, 1);
        EXPECT_GE(lit, expected) << c.bytes << " " << c.scale;
        EXPECT_LE(lit, expected + 1) << c.bytes << " " << c.scale;
    }
}

TEST_F(display_map, link_colour_slot_is_drawn_in_index_slot_plus_8_and_none_in_40) {
    draw::mapcolor(11, 0, 255, 0);
    draw::mapcolor(40, 0, 0, 255);
    Node* a = add_node("00:00:00:00:00:01");
    Node* b = add_node("00:00:00:00:00:02");
    Node* c = add_node("00:00:00:00:00:03");
    Node* d = add_node("00:00:00:00:00:04");
    add_link(a, c, 20480, 3);  // horizontal through the centre
    add_link(b, d, 20480, -1); // vertical
    display_draw(network);
    // Sampled away from the centre, where the two links cross and one covers the other.
    EXPECT_EQ(at(0.4, 0), 0x00FF00u);
    EXPECT_EQ(at(0, 0.4), 0x0000FFu);
}

TEST_F(display_map, inactive_links_are_drawn_only_when_dynamic_is_off) {
    draw::mapcolor(8, 255, 0, 0);
    Node* a = add_node("00:00:00:00:00:01");
    add_node("00:00:00:00:00:02");
    Node* c = add_node("00:00:00:00:00:03");
    add_node("00:00:00:00:00:04");
    Link* l = add_link(a, c, 20480, 0);
    l->active = 0;
    display_draw(network);
    EXPECT_EQ(at(0.4, 0), 0u);
    g_settings.dynamic = 0;
    display_draw(network);
    EXPECT_EQ(at(0.4, 0), 0xFF0000u);
}

// Lit pixels of the image inside a box (image coordinates).
QRect lit_in(const QRect& area) {
    // Stays empty when nothing is lit. Joining a null QRect with a pixel gives just that pixel, so
    // the first lit one starts the box.
    QRect box;
    const QImage& im = display_image();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((im.pixel(x, y) & 0xFFFFFF) != 0) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

int lit_in_row(int y, int left, int right) {
    int n = 0;
    for (int x = left; x <= right; ++x) {
        n += (display_image().pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    }
    return n;
}

TEST_F(display_map, labels_on_the_left_half_read_left_to_right_and_upright) {
    g_settings.font_size = 5; // labels 0.3 high: 30 pixels
    Node* right = add_node("00:00:00:00:00:01");
    Node* left = add_node("00:00:00:00:00:02");
    for (Node* n : {right, left}) {
        std::strcpy(n->name_text, "L");
        n->name = n->name_text;
    }
    // Needed after the name and the font size change, because the widths stored in the nodes were
    // measured before that.
    display_relabel(network);
    display_draw(network);
    // An upright "L": its bar is at the bottom and its stem at the left.
    for (const QRect& area : {QRect(0, 100, 50, 60), QRect(210, 100, 50, 60)}) {
        const QRect box = lit_in(area);
        ASSERT_GT(box.height(), 20) << area.x();
        EXPECT_NEAR(box.center().y(), 130, 3) << area.x(); // centred on the radius
        const int width = box.width();
        // A label merely turned by 180 degrees would have its bar at the top and fail here. The
        // rows checked lie one in from the box's edges, where anti-aliasing may leave only a faint
        // fringe.
        EXPECT_GT(lit_in_row(box.bottom() - 1, box.left(), box.right()), width / 2) << area.x();
        EXPECT_LT(lit_in_row(box.top() + 1, box.left(), box.right()), width / 2) << area.x();
        EXPECT_LT(lit_in_row(box.top() + 1, box.left(), box.right() - width / 2), 0 + 6)
            << area.x();
        // Nothing may be lit right of the middle in the top row, which rules out a mirrored "L"
        // with its stem on the right.
        EXPECT_EQ(lit_in_row(box.top() + 1, box.left() + width / 2 + 2, box.right()), 0)
            << area.x();
    }
    // The right label starts just outside the node (0.803), the left one ends there (the
    // glyph's side bearing adds a few pixels).
    EXPECT_GE(lit_in(QRect(200, 100, 60, 60)).left(), 210);
    EXPECT_LE(lit_in(QRect(200, 100, 60, 60)).left(), 218);
    EXPECT_LE(lit_in(QRect(0, 100, 60, 60)).right(), 50);
    EXPECT_GE(lit_in(QRect(0, 100, 60, 60)).right(), 42);
}

TEST_F(display_map, label_is_the_name_only_when_there_is_one_and_show_name_is_on) {
    g_settings.font_size = 5;
    Node* named = add_node("00:00:00:00:00:01");
    std::strcpy(named->name_text, "L");
    named->name = named->name_text;
    display_relabel(network);
    auto label_width = [&] {
        display_draw(network);
        // The draw has just cleared the flag; without this the second call would find no label to
        // measure.
        named->active = 1;
        return lit_in(QRect(200, 100, 60, 60)).width();
    };
    const int by_name = label_width();
    // No relabel is needed for this switch, as a node keeps separate measurements for its name and
    // its address.
    g_settings.show_name = 0;
    const int by_address = label_width();
    EXPECT_GT(by_name, 5);
    EXPECT_GT(by_address, by_name); // the address text runs off the image
}

TEST_F(display_map, relabel_measures_at_the_new_font_size) {
    Node* n = add_node("00:00:00:00:00:01");
    std::strcpy(n->name_text, "host");
    n->name = n->name_text;
    const float before = n->address_width;
    EXPECT_FLOAT_EQ(before, display_label_width(n->address_buf));
    g_settings.font_size = 1.0;
    display_relabel(network);
    EXPECT_NEAR(n->address_width, 2 * before, 1e-5);
    EXPECT_FLOAT_EQ(n->address_height, 0.06f);
    // text_width measures at the current text size, so this also relies on display_relabel leaving
    // the new size set.
    EXPECT_FLOAT_EQ(n->name_width, text_width("host"));
    EXPECT_FLOAT_EQ(n->name_height, 0.06f);
}

TEST_F(display_map, drawn_nodes_leave_circles_in_the_thumbnail) {
    // SetUp left the thumbnail at 0 × 0, so it must get a size before the draw that fills it.
    display_thumbnail_resize(100, 100);
    add_node("00:00:00:00:00:01", 51200);
    display_draw(network);
    QImage thumb;
    display_thumbnail_take(&thumb);
    // (0.8, 0): px = trunc(2.1 / 2.6 × 100) = 80, py = 100 - 50 = 50.
    EXPECT_EQ(thumb.pixel(80, 50) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(thumb.pixel(20, 50) & 0xFFFFFF, 0u);
    QImage again;
    display_thumbnail_take(&again); // taking clears the buffer
    EXPECT_EQ(again.pixel(80, 50) & 0xFFFFFF, 0u);
}

TEST(display, thumbnail_circle_arithmetic) {
    // 100 pixels cover 2.6 world units, so a radius of 0.13 is a diameter of 10 pixels. The last
    // circle is centred on the top left corner, and its negative edges show that rectangles are
    // not clipped to the thumbnail.
    const struct {
        double x, y, r;
        ThumbRect expected;
    } cases[] = {
        {0, 0, 0.13, {45, 45, 55, 55}}, // diameter 10 about the centre
        {0.8, 0, 0, {79, 49, 81, 51}},  // at least 2 across
        {-1.3, 1.3, 0.26, {-10, -10, 10, 10}},
    };
    for (const auto& c : cases) {
        const ThumbRect r = display_thumbnail_circle(c.x, c.y, c.r, 100, 100);
        EXPECT_EQ(r.left, c.expected.left) << c.x;
        EXPECT_EQ(r.top, c.expected.top) << c.x;
        EXPECT_EQ(r.right, c.expected.right) << c.x;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.x;
    }
}

// The shorter side keeps -1.3 to 1.3 and the longer one is stretched by the ratio of the sides:
// 1.3 × 400 / 200 = 2.6, and 1.3 × 300 / 100 = 3.9. The aspect is width over height in whole
// percent, cut down, so 100 by 300 gives 33.
TEST(display, window_view_keeps_the_ring_whole_and_undistorted) {
    const MapView wide = display_window_view(400, 200);
    EXPECT_DOUBLE_EQ(wide.left, -2.6);
    EXPECT_DOUBLE_EQ(wide.right, 2.6);
    EXPECT_DOUBLE_EQ(wide.bottom, -1.3);
    EXPECT_DOUBLE_EQ(wide.top, 1.3);
    EXPECT_EQ(wide.aspect, 200);
    const MapView tall = display_window_view(100, 300);
    EXPECT_DOUBLE_EQ(tall.left, -1.3);
    EXPECT_NEAR(tall.top, 3.9, 1e-12);
    EXPECT_EQ(tall.aspect, 33);
}

} // namespace
