// The drawing layer on small images: colours, view, transformation stack, lines, text.
#include "map/display.h"
#include "map/display_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

namespace {

uint32_t pixel(int x, int y) {
    return display_image().pixel(x, y) & 0xFFFFFF;
}

// A 20 × 20 map whose world units are pixels, y up: world (x, y) is pixel (x, 19 - y) about.
void open_pixels() {
    draw::open(20, 20);
    draw::ortho2(0, 20, 0, 20);
    draw::reset_colours();
}

TEST(display_layer, colour_indexes_have_defaults_and_mapcolor_sets_only_valid_ones) {
    draw::reset_colours();
    const uint32_t defaults[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00,
                                  0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(draw::colour_of(i), defaults[i]) << i;
    }
    EXPECT_EQ(draw::colour_of(40), 0u);
    draw::mapcolor(40, 10, 20, 300);
    EXPECT_EQ(draw::colour_of(40), 0x0A14FFu);
    draw::mapcolor(256, 255, 255, 255);
    draw::mapcolor(-1, 255, 255, 255);
    EXPECT_EQ(draw::colour_of(256), 0u);
    EXPECT_EQ(draw::colour_of(255), 0u);
}

TEST(display_layer, clear_fills_the_drawing_area_with_the_current_colour) {
    open_pixels();
    draw::mapcolor(9, 1, 2, 3);
    draw::color(9);
    draw::clear();
    EXPECT_EQ(pixel(0, 0), 0x010203u);
    EXPECT_EQ(pixel(19, 19), 0x010203u);
    draw::color(300); // ignored: the colour stays 9
    draw::color(1);
    draw::clear();
    EXPECT_EQ(pixel(10, 10), 0xFF0000u);
}

TEST(display_layer, ortho2_puts_y_upward_and_circf_fills_in_world_units) {
    open_pixels();
    draw::color(0);
    draw::clear();
    draw::color(7);
    draw::circf(5, 15, 3); // upper left quarter
    EXPECT_EQ(pixel(5, 4), 0xFFFFFFu);
    EXPECT_EQ(pixel(5, 15), 0u);
    EXPECT_EQ(pixel(15, 4), 0u);
    // A view twice as large halves every size.
    draw::color(0);
    draw::clear();
    draw::ortho2(0, 40, 0, 40);
    draw::color(2);
    draw::circf(30, 10, 4); // pixel centre (15, 15), radius 2
    EXPECT_EQ(pixel(15, 15), 0x00FF00u);
    EXPECT_EQ(pixel(15, 11), 0u);
}

TEST(display_layer, transformations_stack_rotate_about_z_and_translate) {
    open_pixels();
    draw::color(0);
    draw::clear();
    draw::color(7);
    draw::linewidth(3);
    draw::pushmatrix();
    draw::translate(10, 10, 0);
    draw::rot(90, 'z'); // x now points up
    draw::rot(45, 'x'); // other axes do nothing
    draw::move2(0, 0);
    draw::draw2(6, 0); // world (10, 10) to (10, 16)
    draw::popmatrix();
    EXPECT_EQ(pixel(10, 20 - 13), 0xFFFFFFu);
    EXPECT_EQ(pixel(13, 20 - 10), 0u);
    // Back to the identity: the same line runs along x from the origin.
    draw::color(1);
    draw::move2(2, 2);
    draw::draw2(8, 2);
    EXPECT_EQ(pixel(5, 20 - 2), 0xFF0000u);
    draw::popmatrix(); // an empty stack changes nothing
    draw::move(1, 1, 0);
    draw::draw2(1, 7);
    EXPECT_EQ(pixel(1, 20 - 4), 0xFF0000u);
}

TEST(display_layer, a_line_of_width_0_is_still_drawn) {
    open_pixels();
    draw::color(0);
    draw::clear();
    draw::color(7);
    draw::linewidth(0);
    draw::move2(0, 10.5);
    draw::draw2(20, 10.5);
    EXPECT_NE(pixel(10, 9), 0u);
}

TEST(display_layer, resize_changes_the_area_and_grows_the_map) {
    draw::open(10, 10);
    draw::resize(30, 5);
    EXPECT_EQ(draw::width(), 30);
    EXPECT_EQ(draw::height(), 5);
    EXPECT_GE(display_image().width(), 30);
    EXPECT_GE(display_image().height(), 10);
}

// Lines clear of the edges take faster paths than lines near them; the same line drawn in both
// places must come out the same, within a rounding step of a coverage.
TEST(display_layer, lines_near_an_edge_and_clear_of_it_draw_alike) {
    struct Case {
        double x0, y0, x1, y1;
    };
    const Case cases[] = {
        {1.25, 3.5, 28.75, 20.125}, // shallow
        {2, 1.5, 9.5, 29},          // steep
        {27.5, 1, 1.125, 12.625},   // shallow, right to left
        {20.375, 28, 1, 1.75},      // steep, top to bottom
        {1, 15.5, 29, 15.5},        // level
    };
    for (const int32_t width : {1, 2, 3, 4, 6, 8}) {
        for (const Case& c : cases) {
            draw::open(100, 100);
            draw::ortho2(0, 100, 0, 100);
            draw::reset_colours();
            draw::color(0);
            draw::clear();
            draw::color(7);
            draw::linewidth(width);
            draw::move2(c.x0, c.y0); // at the bottom left, within reach of two edges
            draw::draw2(c.x1, c.y1);
            draw::move2(c.x0 + 50, c.y0 + 50); // 50 pixels right and up, clear of all
            draw::draw2(c.x1 + 50, c.y1 + 50);
            const QImage& im = display_image();
            int worst = 0, lit = 0;
            for (int y = 69; y < 100; ++y) {
                for (int x = 0; x < 31; ++x) {
                    const int near = qRed(im.pixel(x, y)), clear = qRed(im.pixel(x + 50, y - 50));
                    worst = std::max(worst, std::abs(near - clear));
                    lit += near > 0 ? 1 : 0;
                }
            }
            EXPECT_GT(lit, 20) << width << " " << c.x0;
            EXPECT_LE(worst, 2) << "width " << width << " from " << c.x0 << "," << c.y0;
        }
    }
}

class display_text : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(draw::font_load((testing_support::run_dir() + "/font.bin").c_str()));
        draw::open(200, 100);
        draw::ortho2(0, 200, 0, 100);
        draw::color(0);
        draw::clear();
        draw::color(7);
    }
    // Bounding box of lit pixels in image coordinates.
    QRect lit() {
        QRect box;
        const QImage& im = display_image();
        for (int y = 0; y < im.height(); ++y) {
            for (int x = 0; x < im.width(); ++x) {
                if ((im.pixel(x, y) & 0xFFFFFF) != 0) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }
};

TEST_F(display_text, widths_are_the_sum_of_character_advances_at_the_current_size) {
    float w = 0, h = 0;
    draw::htextsize(21, 21);
    draw::hgetcharsize('H', &w, &h);
    EXPECT_GT(w, 10);
    EXPECT_FLOAT_EQ(h, 21);
    EXPECT_FLOAT_EQ(text_width("HHH"), 3 * w);
    draw::htextsize(42, 42);
    EXPECT_FLOAT_EQ(text_width("HHH"), 6 * w);
    draw::hgetcharsize('\x01', &w, &h); // not in the font
    EXPECT_EQ(w, 0);
    EXPECT_EQ(text_width(""), 0);
}

TEST_F(display_text, text_stands_on_the_baseline_from_the_current_point) {
    draw::htextsize(20, 20);
    draw::move(10, 30, 0);
    draw::hcharstr("HI");
    const QRect box = lit();
    ASSERT_FALSE(box.isEmpty());
    // Capitals 20 high from y = 30 up; x from 10 to the text's width.
    EXPECT_NEAR(box.bottom(), 100 - 30, 2);
    EXPECT_NEAR(box.top(), 100 - 50, 2);
    EXPECT_GE(box.left(), 10);
    EXPECT_LE(box.right(), 10 + text_width("HI") + 1);
}

TEST_F(display_text, text_follows_the_rotation) {
    draw::htextsize(20, 20);
    draw::pushmatrix();
    draw::translate(100, 50, 0);
    draw::rot(180, 'z');
    draw::move(0, 0, 0);
    draw::hcharstr("HI");
    draw::popmatrix();
    const QRect box = lit();
    ASSERT_FALSE(box.isEmpty());
    // Turned half round: left of and above the point, hanging from the baseline.
    EXPECT_LE(box.right(), 101);
    EXPECT_NEAR(box.top(), 50, 2);
    EXPECT_NEAR(box.bottom(), 70, 2);
}

// Text inside the area is kept between drawings and drawn again from what was kept; what comes
// out must be what a first drawing gives, in the colour and place asked for each time.
TEST_F(display_text, kept_text_draws_as_fresh_text_in_the_current_colour_and_place) {
    auto draw_at = [](double x, double y, int32_t colour) {
        draw::color(0);
        draw::clear();
        draw::color(colour);
        draw::htextsize(12, 12);
        draw::move(x, y, 0);
        draw::hcharstr("AB:12");
        return display_image().copy(0, 0, 200, 100);
    };
    const QImage white = draw_at(20, 40, 7);
    ASSERT_FALSE(lit().isEmpty());
    EXPECT_EQ(draw_at(20, 40, 7), white);
    // Red over black: each pixel the white one's red channel alone.
    const QImage red = draw_at(20, 40, 1);
    const QImage moved = draw_at(60, 40, 7); // 40 pixels to the right
    int differences = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb w = white.pixel(x, y);
            differences += red.pixel(x, y) != ((w & 0xFF0000) | 0xFF000000) ? 1 : 0;
            if (x + 40 < 200) {
                differences += moved.pixel(x + 40, y) != w ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace

// A batch of lines gives the image that drawing them one by one gives, also where most of them
// are hidden under later wide ones (those are left out) and where lines reach past the area.
TEST(display_layer, a_batch_of_lines_draws_the_image_of_its_lines_drawn_one_by_one) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> at(-0.2, 1.2);
    std::uniform_int_distribution<int32_t> colour(1, 7);
    std::vector<draw::Line> lines;
    for (int i = 0; i < 3000; ++i) {
        // Mostly wide (the saturated case), some thin and moderate, a few points.
        const int32_t width = i % 10 == 0 ? i % 9 : 9 + i % 60;
        const double x0 = at(random), y0 = at(random);
        const bool point = i % 97 == 0;
        lines.push_back(draw::Line{x0, y0, point ? x0 : at(random), point ? y0 : at(random),
                                   colour(random), width});
    }
    // Areas narrower than one word of the tile map and wider (past 64 tiles of 8 pixels, with
    // a partial word and a partial last tile); all the lines, lying hundreds deep (culled pixel
    // by pixel where tiles stay open), and the first few, a few deep (culled by tiles alone).
    const struct {
        int32_t width, height;
        size_t lines;
    } areas[] = {{301, 203, lines.size()}, {613, 157, lines.size()}, {613, 157, 60}};
    for (const auto& area : areas) {
        SCOPED_TRACE(area.width);
        SCOPED_TRACE(area.lines);
        auto draw_image = [&](bool batch) {
            draw::open(area.width, area.height);
            draw::ortho2(0, 1, 0, 1);
            draw::reset_colours();
            draw::color(0);
            draw::clear();
            if (batch) {
                draw::lines(lines.data(), area.lines);
            } else {
                for (const draw::Line& l : std::span(lines).first(area.lines)) {
                    draw::color(l.colour);
                    draw::linewidth(l.width);
                    draw::move2(l.x0, l.y0);
                    draw::draw2(l.x1, l.y1);
                }
            }
            return display_image().copy(0, 0, area.width, area.height);
        };
        const QImage one_by_one = draw_image(false);
        const QImage batch = draw_image(true);
        ASSERT_EQ(batch.size(), one_by_one.size());
        int differing = 0;
        for (int y = 0; y < batch.height(); ++y) {
            for (int x = 0; x < batch.width(); ++x) {
                differing += batch.pixel(x, y) != one_by_one.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0);
        // Not every line is left out: the last ones are on top.
        EXPECT_NE(batch.pixel(area.width / 2, area.height / 2), QColor(Qt::black).rgb());
    }
}

// Deferred circles, labels and lines give the image of the same calls drawn straight away,
// where later circles and wide lines hide most of what came before (left out) and where texts
// reach past the area, for texts drawn the first time and drawn from what was kept.
TEST(display_layer, deferred_drawing_gives_the_image_of_drawing_straight_away) {
    ASSERT_TRUE(draw::font_load((testing_support::run_dir() + "/font.bin").c_str()));
    struct Layout {
        const char* name;
        int circles, texts, lines;
        double largest_radius;
        int32_t widest;
    };
    const Layout layouts[] = {
        {"circles over circles", 300, 0, 0, 0.3, 0},
        {"texts under circles", 60, 200, 0, 0.25, 0},
        {"texts and circles under wide lines", 100, 200, 400, 0.1, 60},
        {"thin lines over texts", 20, 200, 300, 0.05, 8},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> at(-0.1, 1.1), unit(0, 1);
        std::uniform_int_distribution<int32_t> colour(1, 7);
        // One shape per draw, in a fixed random order of the kinds.
        struct Shape {
            int kind;
            double x0, y0, x1, y1, size, turn;
            int32_t colour, width;
        };
        std::vector<Shape> shapes;
        const int total = layout.circles + layout.texts + layout.lines;
        for (int i = 0; i < total; ++i) {
            const double pick = unit(random) * total;
            const int kind = pick < layout.circles                  ? 0
                             : pick < layout.circles + layout.texts ? 1
                                                                    : 2;
            shapes.push_back(Shape{kind, at(random), at(random), at(random), at(random),
                                   unit(random), unit(random) * 360, colour(random),
                                   1 + static_cast<int32_t>(unit(random) * layout.widest)});
        }
        auto draw_image = [&](bool deferred) {
            draw::color(0);
            draw::clear();
            if (deferred) {
                draw::defer();
            }
            for (const Shape& s : shapes) {
                draw::color(s.colour);
                if (s.kind == 0) {
                    draw::circf(s.x0, s.y0, s.size * layout.largest_radius);
                } else if (s.kind == 1) {
                    draw::pushmatrix();
                    draw::translate(s.x0, s.y0, 0);
                    draw::rot(s.turn, 'z');
                    draw::htextsize(0.03, 0.03);
                    draw::move(0, 0, 0);
                    draw::hcharstr("02:00:5E:0A:1B:2C");
                    draw::popmatrix();
                } else {
                    draw::linewidth(s.width);
                    draw::move2(s.x0, s.y0);
                    draw::draw2(s.x1, s.y1);
                }
            }
            draw::flush();
            return display_image().copy(0, 0, draw::width(), draw::height());
        };
        draw::open(331, 257);
        draw::ortho2(0, 331 / 257.0, 0, 1); // undistorted: circles are deferred too
        draw::reset_colours();
        // Deferred first (texts new), straight away (texts kept), deferred again (from kept).
        const QImage first = draw_image(true);
        const QImage straight = draw_image(false);
        const QImage kept = draw_image(true);
        int differing_first = 0, differing_kept = 0;
        for (int y = 0; y < straight.height(); ++y) {
            for (int x = 0; x < straight.width(); ++x) {
                differing_first += first.pixel(x, y) != straight.pixel(x, y);
                differing_kept += kept.pixel(x, y) != straight.pixel(x, y);
            }
        }
        EXPECT_EQ(differing_first, 0);
        EXPECT_EQ(differing_kept, 0);
    }
}
