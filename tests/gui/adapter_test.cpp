// Adapter chooser and the adapter switch of the main window; About box, help and web launcher.
#include "gui_support.h"

#include "app/dump.h"
#include "gui/about.h"
#include "gui/adapter.h"
#include "gui/help.h"
#include "gui/load.h"
#include "gui/panel.h"
#include "gui/start_web.h"
#include "gui/wnd.h"
#include "support/test_support.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

using gui_testing::boxes;

namespace {
// The tests pick these rows by index, so their order matters: 0 and 1 can be opened, 2 has an
// unsupported type and 3 is invalid. Rows 0 and 1 carry the same names as the two networks the
// Switch fixture creates, which is what lets a switch by index land in a network that already
// exists.
const std::vector<Adapter> kAdapters = {
    {"eth0", "Intel PRO/1000", ADAPTER_ETHERNET},
    {"eth1", "Realtek 8139", ADAPTER_ETHERNET},
    {"wlan0", "Wireless (802.11)", ADAPTER_UNSUPPORTED},
    {"eth2", "down", ADAPTER_INVALID},
};
} // namespace

TEST(adapter_chooser, lists_every_adapter_with_its_description_and_selects_the_current) {
    gui_testing::fresh();
    AdapterDialog d(nullptr, kAdapters, 1);
    EXPECT_EQ(d.windowTitle(), "Network Adapters");
    EXPECT_EQ(d.useButton()->text(), "Use");
    EXPECT_EQ(d.cancelButton()->text(), "Cancel");
    EXPECT_EQ(d.list()->headerItem()->text(0), "Adapter");
    EXPECT_EQ(d.list()->headerItem()->text(1), "Description");
    // The columns share the list's width: no horizontal scroll bar.
    EXPECT_EQ(d.list()->columnWidth(0), 100);
    // The two widths are compared with the viewport, not the list widget, because the viewport
    // excludes the frame and any scroll bar.
    EXPECT_LE(d.list()->columnWidth(0) + d.list()->columnWidth(1), d.list()->viewport()->width());
    EXPECT_GT(d.list()->columnWidth(1), 150);
    ASSERT_EQ(d.list()->topLevelItemCount(), 4);
    EXPECT_EQ(d.list()->topLevelItem(2)->text(0), "wlan0");
    EXPECT_EQ(d.list()->topLevelItem(2)->text(1), "Wireless (802.11)");
    EXPECT_TRUE(d.list()->topLevelItem(1)->isSelected());
}

TEST(adapter_chooser, a_long_name_widens_its_column_up_to_half_the_list_with_the_text_as_tip) {
    gui_testing::fresh();
    // The path is 23 + 80 + 7 = 110 characters, chosen to need more than half the list, so that
    // the cap and not the text decides the column's width.
    const std::string path = "/home/someone/captures/" + std::string(80, 'x') + ".pcapng";
    AdapterDialog d(nullptr, {{path, "capture file", ADAPTER_ETHERNET}}, 0);
    d.show();
    // Read after show(), when the list has been laid out at its real size; the limits below are
    // all relative to this width.
    const int room = d.list()->viewport()->width();
    EXPECT_GT(d.list()->columnWidth(0), 100);
    // room / 2 rounds down when the width is odd, so one extra pixel is allowed for a column
    // rounded the other way.
    EXPECT_LE(d.list()->columnWidth(0), room / 2 + 1);
    EXPECT_LE(d.list()->columnWidth(0) + d.list()->columnWidth(1), room);
    EXPECT_FALSE(d.list()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(d.list()->topLevelItem(0)->toolTip(0).toStdString(), path);
}

TEST(adapter_chooser, use_takes_the_selected_row_and_stays_open_without_one) {
    gui_testing::fresh();
    AdapterDialog d(nullptr, kAdapters, 0);
    d.show();
    // The constructor has already selected row 0, so the selection has to be cleared to reach the
    // case where Use has nothing to take.
    d.list()->clearSelection();
    d.useButton()->click();
    EXPECT_TRUE(d.isVisible());
    // Row 3 is the invalid adapter. The chooser accepts it like any other row and only reports its
    // index; refusing unusable adapters is left to MainWindow::switchAdapter.
    d.list()->topLevelItem(3)->setSelected(true);
    d.useButton()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.index(), 3);
}

TEST(adapter_chooser, an_index_past_the_list_falls_back_to_the_first_adapter) {
    gui_testing::fresh();
    // Seven is past the four entries, so both the index and the selected row must start at 0.
    // Cancelling afterwards leaves that index as it is.
    AdapterDialog d(nullptr, kAdapters, 7);
    EXPECT_EQ(d.index(), 0);
    EXPECT_TRUE(d.list()->topLevelItem(0)->isSelected());
    d.show();
    d.cancelButton()->click();
    EXPECT_EQ(d.index(), 0);
}

namespace {
// A main window over two networks, with hooks that record what it asks for. The order of the
// members matters: w is declared after context and control and is therefore destroyed before them,
// while the window still points at the context. The hooks capture this, so a Switch must stay
// where it was built.
struct Switch : gui_testing::Fresh {
    ShellContext context;
    CaptureControl control;
    std::unique_ptr<MainWindow> w;
    Network* eth0;
    Network* eth1;
    std::vector<int> opened;
    std::vector<Network*> notified;
    // The model is reset before the networks are made, so both belong to the fresh model, and eth0
    // is made current before the window is built on it.
    Switch() {
        testing_support::reset_model();
        eth0 = net_create("eth0");
        eth1 = net_create("eth1");
        net_set_current(eth0);
        context.adapters = kAdapters;
        context.capture = &control;
        // Hands back a null source, so a switch changes the network, the title and the charts
        // without any capture running. Tests that need real frames replace this hook.
        context.open_adapter = [this](int i) {
            opened.push_back(i);
            return std::unique_ptr<CaptureSource>();
        };
        context.network_changed = [this](Network* n) { notified.push_back(n); };
        w = std::make_unique<MainWindow>(&context);
    }
    // Runs before any member is destroyed, so a capture still running is stopped while the
    // control, the context and the window exist.
    ~Switch() { capture_stop(&control); }
    // The destination is the same in each frame, so within a network the first frame adds two
    // nodes and a later one from a new source adds exactly one.
    void feed(Network* n, const char* src) {
        testing_support::feed(n, testing_support::ether_frame(src, "08:00:2B:00:00:99", 100), 10,
                              0);
    }
};
} // namespace

TEST(adapter_switch, each_network_keeps_its_records_across_switches) {
    Switch t;
    t.feed(t.eth0, "08:00:2B:00:00:01");
    t.feed(t.eth0, "08:00:2B:00:00:02");
    // Two sources and their shared destination have been seen by now. The count is kept as a
    // baseline for the way back, where it must be unchanged until another frame arrives.
    const int32_t eth0_nodes = t.eth0->node_count;
    t.w->switchAdapter(1);
    EXPECT_EQ(net_current(), t.eth1);
    EXPECT_EQ(g_settings.interface_index, 1);
    EXPECT_EQ(t.w->windowTitle(), "Trivalon :    eth1 (Realtek 8139)");
    EXPECT_EQ(t.w->sidePanel()->loadChart()->strip()->source(), &t.eth1->load);
    t.feed(t.eth1, "08:00:2B:00:00:03");
    t.w->switchAdapter(0);
    EXPECT_EQ(net_current(), t.eth0);
    EXPECT_EQ(t.eth0->node_count, eth0_nodes);
    const NetAddr first = testing_support::ether("08:00:2B:00:00:01");
    EXPECT_NE(node_find(t.eth0, &first), nullptr);
    // A new source to the known destination raises the count by one, which shows that eth0 goes on
    // from its old records instead of starting again.
    t.feed(t.eth0, "08:00:2B:00:00:04");
    EXPECT_EQ(t.eth0->node_count, eth0_nodes + 1);
    EXPECT_EQ(t.opened, (std::vector<int>{1, 0}));
    EXPECT_EQ(t.notified, (std::vector<Network*>{t.eth1, t.eth0}));
}

TEST(adapter_switch, a_failed_open_is_shown_in_the_status_bar_until_an_open_works) {
    Switch t;
    std::string error = "Cannot open eth1: eth1: You don't have permission to capture";
    // The hook reads error by reference, so changing the string changes the next result. The
    // adapter hook returns a null source both times; what differs between the two switches is this
    // text, and an empty one hides the label.
    t.context.open_error = [&error] { return error; };
    t.w->switchAdapter(1);
    EXPECT_FALSE(t.w->captureErrorLabel()->isHidden());
    EXPECT_EQ(t.w->captureErrorLabel()->text().toStdString(), error);
    EXPECT_EQ(t.w->statusLabel()->text(), "Ready");
    error.clear();
    t.w->switchAdapter(0);
    EXPECT_TRUE(t.w->captureErrorLabel()->isHidden());
}

TEST(adapter_switch, unusable_adapters_are_refused_with_their_messages) {
    Switch t;
    // The title is set by hand first, so that the last check can tell a title left alone by both
    // refusals from one that was never set.
    t.w->setTitleForAdapter(0);
    t.w->switchAdapter(3);
    t.w->switchAdapter(2);
    // The boxes are recorded in call order: first the invalid adapter 3, then the unsupported
    // adapter 2. The checks after them show that a refusal comes before any effect: no open, no
    // change of network, no new index in the settings.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "This adapter is currently invalid");
    EXPECT_EQ(boxes()[1].text, "This adapter is using an unsupported network type");
    EXPECT_EQ(boxes()[1].title, "Trivalon Error");
    EXPECT_EQ(boxes()[1].icon, MESSAGE_ERROR);
    EXPECT_EQ(net_current(), t.eth0);
    EXPECT_EQ(g_settings.interface_index, 0);
    EXPECT_TRUE(t.opened.empty());
    EXPECT_EQ(t.w->windowTitle(), "Trivalon :    eth0 (Intel PRO/1000)");
}

TEST(adapter_switch, a_running_capture_moves_to_the_new_network_between_cycles) {
    const std::string pcap = testing_support::shared_dir() + "/pcaps/lan-12.pcap";
    // An empty directory name means the captures are absent. The test leaves here, before the
    // fixture is built and before the path is used.
    if (testing_support::shared_dir().empty()) {
        GTEST_SKIP() << "shared captures not present";
    }
    Switch t;
    auto open = [&pcap] {
        std::string error;
        // With loop set the replay does not run out, so cycles keep coming for as long as the test
        // waits. The same file feeds both networks, so only the node counts can tell where the
        // frames went.
        return CaptureSource::open_file(pcap.c_str(), ReplayOptions{.fast = true, .loop = true},
                                        &error);
    };
    t.context.open_adapter = [&](int) { return open(); };
    capture_start(&t.control, open());
    ASSERT_TRUE(gui_testing::process_until([&] { return t.control.cycles.load() > 5; }));
    t.w->switchAdapter(1);
    const uint64_t before = t.control.cycles.load();
    // Taken once switchAdapter has returned. From here on eth0 must stay still, although the
    // replay brings the same stations again.
    const int32_t eth0_nodes = t.eth0->node_count;
    // Waiting for five more cycles as well as for nodes in eth1 gives stray frames time to show up
    // in eth0 before the final comparison.
    ASSERT_TRUE(gui_testing::process_until(
        [&] { return t.control.cycles.load() > before + 5 && t.eth1->node_count > 0; }));
    capture_stop(&t.control);
    EXPECT_GT(eth0_nodes, 0);
    EXPECT_EQ(t.eth0->node_count, eth0_nodes); // nothing of the new capture lands in eth0
}

namespace {
// A capture of count frames from stations prefix:00 .. prefix:(stations-1) to one server.
std::string station_capture(const std::string& path, const char* prefix, int stations, int count) {
    // Sources take turns, so 300 frames from 3 stations are 100 each. Times only go up, ten frames
    // to a second: frame 25 gets 100 + 25 / 10 = 102 and (25 % 10) * 1000 = 5000. The prefix has
    // to hold the first five octets, since only the last one is added here.
    return testing_support::write_capture(path, count, [&](int i) {
        char src[32];
        std::snprintf(src, sizeof src, "%s:%02X", prefix, i % stations);
        return testing_support::CaptureFrame{
            testing_support::ether_frame(src, "08:00:2B:00:00:99", 100), 100 + i / 10,
            (i % 10) * 1000};
    });
}

std::unique_ptr<CaptureSource> replay(const std::string& path, bool loop) {
    std::string error;
    return CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true, .loop = loop},
                                    &error);
}

// The first column of the hosts dump: the stations of network, in node-list order.
std::vector<std::string> dumped_hosts(Network* network) {
    // open_memstream sets text and size for good only when the stream is closed, so they are read
    // after fclose. The buffer belongs to the caller; the string stream has its own copy by the
    // time it is freed.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    dump_hosts(out, network);
    std::fclose(out);
    std::vector<std::string> hosts;
    std::istringstream lines(std::string(text, size));
    std::free(text);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        hosts.push_back(line.substr(0, line.find(',')));
    }
    return hosts;
}
} // namespace

TEST(open_capture, the_file_replaces_the_source_in_a_network_of_its_own) {
    Switch t;
    const std::string dir = testing_support::make_temp_dir();
    // The two captures share the server but no station, AA against BB, so a frame that lands in
    // the wrong network shows up as a foreign host. Three stations and the server make the four
    // nodes waited for below.
    const std::string first = station_capture(dir + "/first.pcap", "08:00:2B:AA:00", 3, 300);
    const std::string second = station_capture(dir + "/second.pcap", "08:00:2B:BB:00", 2, 50);
    t.context.open_file = [](const std::string& path, std::string* error) {
        return CaptureSource::open_file(path.c_str(), ReplayOptions{.fast = true}, error);
    };
    // The first capture loops, so it is still running when the second one takes its place.
    capture_start(&t.control, replay(first, true));
    ASSERT_TRUE(gui_testing::process_until([&] { return t.eth0->node_count.get() == 4; }, 10000));

    ASSERT_TRUE(t.w->openCapture(QString::fromStdString(second)));
    Network* opened = net_current();
    ASSERT_NE(opened, t.eth0);
    EXPECT_EQ(std::string(opened->name), second);
    // The second capture does not loop, so its end is signalled. The capture is stopped after
    // that, and the model is read with nothing writing to it.
    ASSERT_TRUE(t.control.ended.wait_for(10000)) << "the second capture was not replayed";
    capture_stop(&t.control);

    EXPECT_EQ(
        dumped_hosts(opened),
        (std::vector<std::string>{"08:00:2B:00:00:99", "08:00:2B:BB:00:00", "08:00:2B:BB:00:01"}));
    // Each frame has two stations, yet the sum over the nodes must be 50 and not 100: frames_total
    // counts a frame at just one of its ends.
    uint64_t frames = 0;
    list_each(opened->node_list,
              [&](void* d) { frames += static_cast<Node*>(d)->frames_total.get(); });
    EXPECT_EQ(frames, 50u);
    EXPECT_EQ(t.eth0->node_count.get(), 4); // nothing of the second file lands in the first
    EXPECT_EQ(t.w->windowTitle().toStdString(), "Trivalon :    " + second + " (capture file)");
    EXPECT_EQ(t.w->sidePanel()->loadChart()->strip()->source(), &opened->load);
    EXPECT_EQ(t.notified, (std::vector<Network*>{opened}));
    EXPECT_TRUE(t.opened.empty()); // the adapter was not reopened
    EXPECT_TRUE(boxes().empty());
}

TEST(open_capture, a_file_that_cannot_be_opened_keeps_the_source_and_shows_the_reason) {
    Switch t;
    const std::string dir = testing_support::make_temp_dir();
    const std::string good = station_capture(dir + "/good.pcap", "08:00:2B:AA:00", 1, 10);
    const std::string junk = dir + "/notes.pcap";
    FILE* f = std::fopen(junk.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("these are notes, not a capture\n", f);
    std::fclose(f);
    capture_replace_source(&t.control, replay(good, false)); // no thread: taken at once
    // Kept only to compare identity: after both failures the control must hold this very source,
    // not an equal one opened again.
    const CaptureSource* before = t.control.source.get();
    ASSERT_NE(before, nullptr);
    t.w->setTitleForAdapter(0);

    struct Case {
        std::string path;
        const char* reason; // part of libpcap's reason
    };
    // The two paths fail for different reasons: one file exists but is no capture, the other does
    // not exist. Boxes pile up, so they are cleared for each case.
    for (const Case& c : {Case{junk, "format"}, Case{dir + "/missing.pcap", "No such file"}}) {
        boxes().clear();
        EXPECT_FALSE(t.w->openCapture(QString::fromStdString(c.path)));
        ASSERT_EQ(boxes().size(), 1u) << c.path;
        EXPECT_EQ(boxes()[0].title, "Orvath Software");
        EXPECT_EQ(boxes()[0].icon, MESSAGE_WARNING);
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the path; the reason may stand anywhere in it.
        EXPECT_EQ(boxes()[0].text.rfind("Cannot open " + c.path + ": ", 0), 0u) << boxes()[0].text;
        EXPECT_NE(boxes()[0].text.find(c.reason), std::string::npos) << boxes()[0].text;
    }
    EXPECT_EQ(t.control.source.get(), before);
    EXPECT_EQ(net_current(), t.eth0);
    EXPECT_EQ(t.w->windowTitle(), "Trivalon :    eth0 (Intel PRO/1000)");
    EXPECT_TRUE(t.notified.empty());
}

TEST(about_box, shows_product_version_notice_contact_and_web_button) {
    gui_testing::fresh();
    AboutDialog about(nullptr);
    EXPECT_EQ(about.windowTitle(), "About Trivalon");
    QStringList texts;
    for (QLabel* l : about.findChildren<QLabel*>()) {
        texts << l->text();
    }
    EXPECT_TRUE(texts.contains("Trivalon V1.3.2"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8(kTrivalonNotice)));
    EXPECT_TRUE(texts.contains(QString::fromUtf8(kTrivalonContact)));
    EXPECT_EQ(about.webButton()->text(), QString::fromUtf8(kTrivalonWebAddress));
    // The whole address fits on the button, inside the dialog; the dialog keeps its size.
    EXPECT_GE(about.webButton()->width(), about.webButton()->sizeHint().width());
    EXPECT_TRUE(about.rect().contains(about.webButton()->geometry()));
    // Equal minimum and maximum sizes are what make the dialog impossible to resize.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* banner = about.findChild<QLabel*>("picture2001");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->pixmap().size(), QSize(59, 266));
}

TEST(web_launcher, a_refused_address_shows_the_browser_message) {
    gui_testing::fresh();
    start_web("");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Orvath Software");
    EXPECT_EQ(boxes()[0].text, "Could not start default web browser");
}

TEST(help_window, the_help_page_explains_every_menu_and_window) {
    gui_testing::fresh();
    HelpWindow help(nullptr);
    ASSERT_TRUE(help.loaded());
    // The rendered text is searched, not the page's source, so markup inside a phrase cannot hide
    // it.
    const QString text = help.toPlainText();
    for (const char* topic : {"Choose Adapter",
                              "Quit",
                              "Protocol Focus",
                              "Edit Alarms",
                              "Bytes",
                              "Packets",
                              "Ethernet Address",
                              "Local Name",
                              "Manufacturer",
                              "Host List",
                              "Dynamic",
                              "Cumulative",
                              "Top Hosts",
                              "Top Links",
                              "Top Alarms",
                              "Host Report",
                              "Stats Report",
                              "Alarms Report",
                              "About",
                              "Help Topics",
                              "Network Load",
                              "Controls",
                              "Protocol Key",
                              "Statistics",
                              "Alarm output",
                              "protocol.pdl",
                              "alarm.adl",
                              "ethers",
                              "manf",
                              "cfdump.bin",
                              "font.bin"}) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(topic))) << topic;
    }
    for (const char* topic : {"Open Capture", "Ctrl+O", "Ctrl+Q", "F1"}) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(topic))) << topic;
    }
    // A page that does not exist must report false, which proves that the loaded() check at the
    // top can fail.
    HelpWindow missing(nullptr, "qrc:/trivalon/help/none.html");
    EXPECT_FALSE(missing.loaded());
}
