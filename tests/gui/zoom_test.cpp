// The network window's view and the zoom box's thumbnail, driven by resize and mouse events.
#include "gui/netwindow.h"
#include "gui/zoom.h"
#include "map/display.h"
#include "support/test_support.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Checks how window sizes and mouse gestures on the thumbnail become the map's orthographic view.
// The fixture places a NetworkWindow and its ZoomBox in one parent. A gesture goes to the
// thumbnail, which keeps the rectangle, and the view read through draw::get_ortho2 follows once
// repaint_network() has delivered the posted message and painted. A resize changes the view
// directly. The last test calls zoom_fit and zoom_percent without a window; the fixture calls
// app() first because widgets need a QApplication.
QApplication& app() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so both must
    // outlive this call.
    static int argc = 1;
    static char name[] = "test_map_windows";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own exit-time clean-up must not run after it.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct View {
    double left, right, bottom, top;
};

View current_view() {
    View v{};
    draw::get_ortho2(&v.left, &v.right, &v.bottom, &v.top);
    return v;
}

void expect_view(const View& v, double left, double right, double bottom, double top) {
    EXPECT_NEAR(v.left, left, 1e-9);
    EXPECT_NEAR(v.right, right, 1e-9);
    EXPECT_NEAR(v.bottom, bottom, 1e-9);
    EXPECT_NEAR(v.top, top, 1e-9);
}

// A network window with its zoom box; the thumbnail's client area is 100 × 100.
class map_windows : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        top = new QWidget;
        top->resize(800, 600);
        // Both windows get top as their parent, so deleting top in TearDown() frees them as well.
        network = new NetworkWindow(top);
        box = new ZoomBox(network, top);
        top->show();
        QCoreApplication::processEvents();
        const int frame = box->image()->frameWidth();
        // The frame takes its width on each side, so twice that is added. With a client of 100
        // pixels, one pixel is one percent of the map.
        box->image()->resize(100 + 2 * frame, 100 + 2 * frame);
        ASSERT_EQ(box->image()->contentsRect().width(), 100);
        ASSERT_EQ(box->image()->contentsRect().height(), 100);
    }
    void TearDown() override { delete top; }

    void resize_network(int w, int h) { network->resize(w, h); }
    // Delivers the posted zoom messages and repaints, where the new view takes effect.
    void repaint_network() {
        QCoreApplication::sendPostedEvents(network);
        // grab() renders the widget and so runs its painting at once, without waiting for the
        // window system.
        network->grab();
    }
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint client) {
        ZoomImage* image = box->image();
        // Tests give points relative to the client area; its corner is added to step over the
        // frame.
        const QPointF p = client + image->contentsRect().topLeft();
        // A move carries the held button in buttons() only.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent e(type, p, image->mapToGlobal(p), changed, held, Qt::NoModifier);
        QCoreApplication::sendEvent(image, &e);
    }
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, button, from);
        mouse(QEvent::MouseMove, button, to);
        mouse(QEvent::MouseButtonRelease, button, to);
    }
    void click(QPoint at) { drag(at, at); }

    QWidget* top = nullptr;
    NetworkWindow* network = nullptr;
    ZoomBox* box = nullptr;
};

TEST_F(map_windows, a_400_by_200_window_shows_the_ring_whole_with_aspect_200) {
    resize_network(400, 200);
    // The aspect is 100 * 400 / 200 = 200, so the horizontal range doubles from 1.3 to 2.6 while
    // the vertical one stays.
    expect_view(current_view(), -2.6, 2.6, -1.3, 1.3);
    EXPECT_EQ(box->image()->aspect(), 200);
    EXPECT_EQ(draw::width(), 400);
    EXPECT_EQ(draw::height(), 200);
}

TEST_F(map_windows, a_drag_is_fitted_to_the_aspect_and_sets_the_view_at_the_next_repaint) {
    resize_network(300, 300);
    ASSERT_EQ(box->image()->aspect(), 100);
    // The drag spans 50 by 20. Aspect 100 asks for a square, so the right edge comes in to 10 + 20
    // = 30.
    drag(QPoint(10, 10), QPoint(60, 30));
    ASSERT_TRUE(box->image()->zoomInForce());
    const ZoomRect r = box->image()->zoomRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 30);
    expect_view(current_view(), -1.3, 1.3, -1.3, 1.3); // nothing changes before the repaint
    repaint_network();
    // The rectangle covers 10 to 30 percent of a map 2.6 wide: left is -1.3 + 0.26 = -1.04 and
    // right is -1.3 + 0.78 = -0.52. Thumbnail y runs downwards, so top is 1.3 - 0.26 = 1.04 and
    // bottom is 1.3 - 0.78 = 0.52.
    expect_view(current_view(), -1.04, -0.52, 0.52, 1.04);
}

TEST_F(map_windows, a_click_drops_the_zoom_and_a_second_click_restores_it) {
    resize_network(300, 300);
    drag(QPoint(10, 10), QPoint(60, 30));
    repaint_network();
    click(QPoint(50, 50));
    EXPECT_FALSE(box->image()->zoomInForce());
    repaint_network();
    expect_view(current_view(), -1.3, 1.3, -1.3, 1.3);
    // A different point from the first click: the old rectangle comes back wherever the click
    // lands.
    click(QPoint(80, 80));
    EXPECT_TRUE(box->image()->zoomInForce());
    repaint_network();
    expect_view(current_view(), -1.04, -0.52, 0.52, 1.04);
}

TEST_F(map_windows, a_click_without_a_zoom_rectangle_shows_the_whole_map) {
    resize_network(400, 200);
    click(QPoint(50, 50));
    EXPECT_FALSE(box->image()->zoomInForce());
    repaint_network();
    // The whole map, widened to the window rather than stretched.
    expect_view(current_view(), -2.6, 2.6, -1.3, 1.3);
}

TEST_F(map_windows, right_drag_moves_the_rectangle_and_keeps_it_inside) {
    resize_network(300, 300);
    drag(QPoint(10, 10), QPoint(60, 30));
    // The pointer moves by 20 and 5, so 10..30 becomes 30..50 across and 15..35 down. The press
    // has to fall inside the rectangle.
    drag(QPoint(20, 20), QPoint(40, 25), Qt::RightButton);
    ZoomRect r = box->image()->zoomRect();
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 15);
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 35);
    repaint_network();
    expect_view(current_view(), -0.52, 0.0, 0.39, 0.91);
    // Far past the left and top edges: shifted back to 0.
    drag(QPoint(40, 20), QPoint(-500, -500), Qt::RightButton);
    r = box->image()->zoomRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 20);
    // A right drag outside the rectangle moves nothing.
    drag(QPoint(90, 90), QPoint(95, 95), Qt::RightButton);
    EXPECT_EQ(box->image()->zoomRect().left, 0);
}

TEST_F(map_windows, resizing_the_window_drops_the_zoom_and_shows_the_whole_map) {
    resize_network(300, 300);
    drag(QPoint(10, 10), QPoint(60, 30));
    repaint_network();
    // No repaint follows, because a resize sets the view itself, unlike a zoom.
    resize_network(400, 200);
    EXPECT_FALSE(box->image()->zoomInForce());
    expect_view(current_view(), -2.6, 2.6, -1.3, 1.3);
}

TEST_F(map_windows, zero_size_marks_the_map_minimised) {
    // One zero dimension is enough to count as minimised.
    resize_network(0, 100);
    EXPECT_TRUE(display_minimised());
    resize_network(100, 100);
    EXPECT_FALSE(display_minimised());
}

TEST(zoom, fitting_orders_the_corners_and_follows_the_aspect) {
    // The input is 50 by 20. At aspect 50 the height stays and the width becomes 20 * 50 / 100 =
    // 10, so right is 20. At aspect 200 the width stays and the height becomes 25, so bottom is
    // 35.
    const struct {
        ZoomRect in;
        int32_t aspect;
        ZoomRect out;
    } cases[] = {
        {{10, 10, 60, 30}, 100, {10, 10, 30, 30}},
        {{60, 30, 10, 10}, 100, {10, 10, 30, 30}},
        {{10, 10, 60, 30}, 50, {10, 10, 20, 30}},
        {{10, 10, 60, 30}, 200, {10, 10, 60, 35}}, // wide window: height = width / 2
    };
    for (const auto& c : cases) {
        const ZoomRect r = zoom_fit(c.in, c.aspect);
        EXPECT_EQ(r.left, c.out.left) << c.aspect;
        EXPECT_EQ(r.top, c.out.top) << c.aspect;
        EXPECT_EQ(r.right, c.out.right) << c.aspect;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.aspect;
    }
    // The client is 150 by 100 here: 10 * 100 / 150 = 6.67 is cut to 6, and 30 * 100 / 150 is
    // exactly 20.
    const ZoomPercent p = zoom_percent(ZoomRect{10, 10, 30, 30}, 150, 100);
    EXPECT_EQ(p.left, 6);
    EXPECT_EQ(p.top, 10);
    EXPECT_EQ(p.right, 20);
    EXPECT_EQ(p.bottom, 30);
}

} // namespace
