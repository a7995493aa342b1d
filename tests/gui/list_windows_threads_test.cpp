// The list windows refill while the capture thread replays a capture as fast as it can, and the
// map is pointed at while it is drawn.
#include "app/subsystems.h"
#include "gui_support.h"

#include "gui/netwindow.h"
#include "gui/topn_window.h"
#include "gui/wnet.h"
#include "gui/wnode.h"
#include "map/display.h"
#include "model/netif.h"
#include "protocols/pd.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"
#include "support/test_support.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

// Qt is not built for ThreadSanitizer: memory that its own worker threads allocate and hand
// over looks racy to it. Interceptors called from Qt's libraries are therefore not checked;
// every access of this program's code still is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}

namespace {

const char* const kProtocols = "primitive ARP : 0x0806 \"Address resolution\"\n"
                               "primitive IP : 0x0800 \"Internet Protocol\"\n"
                               "protocol ROOT : 0 \"All traffic\" 0 { byte : 0 ETHER }\n"
                               "protocol ETHER : 0,255 \"Ethernet\" 14 "
                               "{ word : 12 IP word : 12 ARP }\n";

// 3000 frames among 400 stations, new stations arriving all the way through.
testing_support::CaptureFrame frame(int i) {
    char src[32], dst[32];
    std::snprintf(src, sizeof src, "02:00:00:00:%02X:%02X", (i % 400) / 256, (i % 400) % 256);
    std::snprintf(dst, sizeof dst, "02:00:00:01:00:%02X", i % 13);
    return {testing_support::ether_frame(src, dst, 60 + static_cast<uint32_t>(i % 900),
                                         i % 3 == 0 ? 0x0806 : 0x0800),
            1000 + i / 1000, (i % 1000) * 1000};
}

// Waits until the capture thread has run more cycles (a handshake on its counter).
void wait_for_cycles(const CaptureControl& control, uint64_t more) {
    const uint64_t target = control.cycles.load() + more;
    ASSERT_TRUE(gui_testing::process_until([&] { return control.cycles.load() >= target; }, 20000));
}

} // namespace

TEST(list_windows_threads, refills_and_map_pointing_while_the_capture_runs_at_full_speed) {
    gui_testing::fresh();
    testing_support::reset_model();
    if (protocol_root == nullptr) {
        ASSERT_NE(pdl_parse_buffer(kProtocols, std::strlen(kProtocols), "test.pdl"), nullptr);
    }
    ASSERT_TRUE(pd_install());
    ASSERT_TRUE(display_setup((testing_support::run_dir() + "/font.bin").c_str()));
    subsystems_install_map();
    const std::string pcap = testing_support::write_capture(
        testing_support::make_temp_dir() + "/lists.pcap", 3000, frame);
    Network* network = net_create(pcap.c_str());
    net_set_current(network);

    NetworkWindow map;
    map.resize(200, 200);
    map.show();
    QCoreApplication::processEvents();

    std::string error;
    auto source =
        CaptureSource::open_file(pcap.c_str(), ReplayOptions{.fast = true, .loop = true}, &error);
    ASSERT_NE(source, nullptr) << error;
    CaptureControl control;
    capture_start(&control, std::move(source));
    wait_for_cycles(control, 2);

    std::vector<ListWindow*> windows = {host_list_open(), host_popup_show(), link_popup_show(),
                                        alarm_popup_show()};
    Node* first = nullptr;
    {
        std::lock_guard<std::mutex> g(model_lock());
        first = static_cast<Node*>(network->node_list->head->data);
    }
    windows.push_back(watch_node_open(first));
    for (ListWindow* w : windows) {
        w->timer()->stop();
    }
    int tips = 0;
    for (int round = 0; round < 30; ++round) {
        for (ListWindow* w : windows) {
            w->forceAction()->trigger();
            w->tick();
        }
        for (int y = 0; y < 200; y += 10) {
            tips += map.stationToolTip(QPoint(100 + y / 3, y)).isEmpty() ? 0 : 1;
        }
        wait_for_cycles(control, 3);
    }
    capture_stop(&control);
    cycle_hooks.draw_map = nullptr;

    // With the capture stopped, one more refill shows every station once, in node-list order.
    windows[0]->forceAction()->trigger();
    windows[0]->tick();
    ASSERT_EQ(windows[0]->rows()->count(), network->node_count.get());
    int k = 0;
    list_each(network->node_list, [&](void* d) {
        EXPECT_EQ(windows[0]->rows()->row(k).data, d) << k;
        ++k;
    });
    EXPECT_GT(windows[1]->rows()->count(), 0);
    EXPECT_GT(windows[2]->rows()->count(), 0);
    EXPECT_GT(windows[4]->rows()->count(), 0);
    std::printf("map tooltips found: %d\n", tips);
    popup_close_all();
}
