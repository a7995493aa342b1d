// The capture thread's drawing against the network window's repaints, resizes and relabelling.
#include "app/subsystems.h"
#include "core/settings.h"
#include "gui/netwindow.h"
#include "gui/zoom.h"
#include "map/display.h"
#include "model/net.h"
#include "model/netif.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

// Qt is not built for ThreadSanitizer: memory that its own worker threads allocate and hand
// over looks racy to it. Interceptors called from Qt's libraries are therefore not checked;
// every access of this program's code still is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}

namespace {

TEST(map_threads, capture_drawing_and_window_repaints_do_not_race) {
    static int argc = 1;
    static char name[] = "test_map_threads";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    testing_support::reset_model();
    settings_set_defaults(&g_settings);
    ASSERT_TRUE(draw::font_load((testing_support::run_dir() + "/font.bin").c_str()));
    subsystems_install_map();
    Network* network = net_create("threads");
    net_set_current(network);

    // Windows small enough that Qt converts their images in this thread: its pooled conversion
    // threads synchronise in ways ThreadSanitizer cannot see in an uninstrumented Qt.
    QWidget top;
    top.resize(400, 240);
    auto* window = new NetworkWindow(&top);
    auto* box = new ZoomBox(window, &top);
    box->setGeometry(240, 0, 160, 200);
    window->setGeometry(0, 0, 200, 200);
    top.show();
    QCoreApplication::processEvents();

    std::atomic<bool> stop{false};
    std::atomic<int> drawings{0};
    // The capture thread: new stations and links arrive, the model ages, the map is drawn.
    std::thread capture([&] {
        for (int i = 0; !stop.load() || i < 50; ++i) {
            char src[32], dst[32];
            std::snprintf(src, sizeof src, "02:00:00:00:%02X:%02X", (i / 256) % 256, i % 256);
            std::snprintf(dst, sizeof dst, "02:00:00:01:00:%02X", i % 7);
            testing_support::feed(network, testing_support::ether_frame(src, dst, 600),
                                  100 + i / 100, (i % 100) * 10000);
            net_update_cycle(network);
            net_age_settle(network);
            display_draw_locked(network);
            drawings.fetch_add(1);
        }
    });
    for (int round = 0; round < 40; ++round) {
        window->resize(180 + round % 3 * 20, 200);
        if (round % 5 == 0) {
            QCoreApplication::postEvent(window,
                                        new QEvent(static_cast<QEvent::Type>(FONT_SIZE_EVENT)));
            g_settings.font_size = 0.4 + 0.01 * round;
        }
        QCoreApplication::postEvent(window, new ZoomRectangleEvent(ZoomPercent{10, 10, 60, 60}));
        QCoreApplication::sendPostedEvents();
        window->repaint();
        box->image()->resize(120 + round % 2 * 10, 120);
        box->image()->repaint();
        QCoreApplication::processEvents();
    }
    stop = true;
    capture.join();
    EXPECT_GE(drawings.load(), 50);
    EXPECT_GT(display_drawings(), 0u);
    model_hooks = ModelHooks{};
    cycle_hooks = CycleHooks{};
}

} // namespace
