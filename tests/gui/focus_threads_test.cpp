// The Focus Builder's OK replaces the focus dictionary while the capture thread colours links.
#include "gui_support.h"

#include "gui/focus_builder.h"
#include "gui/protocol.h"
#include "map/cfocus.h"
#include "model/net.h"
#include "model/ring.h"
#include "protocols/pdl_fixture.h"
#include "support/test_support.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Qt is not built for ThreadSanitizer: memory that its own worker threads allocate and hand
// over looks racy to it. Interceptors called from Qt's libraries are therefore not checked;
// every access of this program's code still is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}

using pdl_testing::node_of;

TEST(focus_threads, ok_frees_the_old_dictionary_only_when_no_reader_is_in_it) {
    gui_testing::fresh();
    ASSERT_NE(pdl_testing::parse(pdl_testing::EXAMPLE), nullptr);
    testing_support::reset_model();
    Network* network = net_create("threads");
    net_set_current(network);
    model_hooks.link_colour = cfocus_link_colour;
    NetAddr a = testing_support::ether("00:00:00:00:00:01");
    NetAddr b = testing_support::ether("00:00:00:00:00:02");
    Link* link = link_create(node_create(network, &a), node_create(network, &b));
    const ProtocolNode* path[] = {node_of("ROOT"), node_of("ETHER"), node_of("IP"),
                                  node_of("UDP"),  node_of("DNS"),   nullptr};
    linkstat_add(link, path, 80);

    List* foci = list_create();
    for (const char* name : {"IP", "DNS"}) {
        Focus* f = focus_create(name);
        focus_add(f, node_of(name), name[0] == 'I' ? 2 : 4);
        list_append(foci, f);
    }
    cfocus_install(foci, static_cast<Focus*>(foci->head->data));
    ProtocolKey key(nullptr);

    // The capture thread's part: colour the link again and again, as the ageing pass does.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::thread capture([&] {
        while (!stop.load()) {
            const int32_t c = cfocus_link_colour(link);
            EXPECT_TRUE(c == 2 || c == 4) << c;
            // Relaxed: the counter must not order the reader's accesses before the installs.
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (reads.load(std::memory_order_relaxed) == 0) {
        std::this_thread::yield();
    }
    // At least 200 installs, and as many more as it takes for the reader to have run between
    // 20 pairs of them.
    int64_t seen = reads.load(std::memory_order_relaxed);
    int overlapped = 0;
    for (int i = 0; i < 200 || overlapped < 20; ++i) {
        FocusBuilder builder(nullptr);
        QTreeWidgetItem* row = builder.dictionaryList()->topLevelItem(i % 2);
        builder.dictionaryList()->clearSelection();
        row->setSelected(true);
        builder.button(FOCUS_BUTTON_OK)->click();
        ASSERT_NE(current_focus, nullptr);
        EXPECT_EQ(link->colour, i % 2 == 0 ? 2 : 4);
        const int64_t now = reads.load(std::memory_order_relaxed);
        overlapped += now != seen ? 1 : 0;
        seen = now;
    }
    stop = true;
    capture.join();
    cfocus_install(list_create(), nullptr);
    model_hooks = ModelHooks{};
}
