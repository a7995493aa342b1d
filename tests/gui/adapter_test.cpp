// Adapter chooser and the adapter switch of the main window; About box, help and web launcher.
#include "gui_support.h"

#include "shell/about.h"
#include "shell/adapter.h"
#include "shell/help.h"
#include "shell/load.h"
#include "shell/panel.h"
#include "shell/start_web.h"
#include "shell/wnd.h"
#include "support/test_support.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using gui_testing::boxes;

namespace {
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
    EXPECT_EQ(d.list()->columnWidth(0), 100);
    EXPECT_EQ(d.list()->columnWidth(1), 300);
    ASSERT_EQ(d.list()->topLevelItemCount(), 4);
    EXPECT_EQ(d.list()->topLevelItem(2)->text(0), "wlan0");
    EXPECT_EQ(d.list()->topLevelItem(2)->text(1), "Wireless (802.11)");
    EXPECT_TRUE(d.list()->topLevelItem(1)->isSelected());
}

TEST(adapter_chooser, use_takes_the_selected_row_and_stays_open_without_one) {
    gui_testing::fresh();
    AdapterDialog d(nullptr, kAdapters, 0);
    d.show();
    d.list()->clearSelection();
    d.useButton()->click();
    EXPECT_TRUE(d.isVisible());
    d.list()->topLevelItem(3)->setSelected(true);
    d.useButton()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.index(), 3);
}

TEST(adapter_chooser, an_index_past_the_list_falls_back_to_the_first_adapter) {
    gui_testing::fresh();
    AdapterDialog d(nullptr, kAdapters, 7);
    EXPECT_EQ(d.index(), 0);
    EXPECT_TRUE(d.list()->topLevelItem(0)->isSelected());
    d.show();
    d.cancelButton()->click();
    EXPECT_EQ(d.index(), 0);
}

namespace {
struct Switch : gui_testing::Fresh {
    ShellContext context;
    CaptureControl control;
    std::unique_ptr<MainWindow> w;
    Network* eth0;
    Network* eth1;
    std::vector<int> opened;
    std::vector<Network*> notified;
    Switch() {
        testing_support::reset_model();
        eth0 = net_create("eth0");
        eth1 = net_create("eth1");
        net_set_current(eth0);
        context.adapters = kAdapters;
        context.capture = &control;
        context.open_adapter = [this](int i) {
            opened.push_back(i);
            return std::unique_ptr<CaptureSource>();
        };
        context.network_changed = [this](Network* n) { notified.push_back(n); };
        w = std::make_unique<MainWindow>(&context);
    }
    ~Switch() { capture_stop(&control); }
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
    t.feed(t.eth0, "08:00:2B:00:00:04");
    EXPECT_EQ(t.eth0->node_count, eth0_nodes + 1);
    EXPECT_EQ(t.opened, (std::vector<int>{1, 0}));
    EXPECT_EQ(t.notified, (std::vector<Network*>{t.eth1, t.eth0}));
}

TEST(adapter_switch, a_failed_open_is_shown_in_the_status_bar_until_an_open_works) {
    Switch t;
    std::string error = "Cannot open eth1: eth1: You don't have permission to capture";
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
    t.w->setTitleForAdapter(0);
    t.w->switchAdapter(3);
    t.w->switchAdapter(2);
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
    if (testing_support::shared_dir().empty()) {
        GTEST_SKIP() << "shared captures not present";
    }
    Switch t;
    auto open = [&pcap] {
        std::string error;
        return CaptureSource::open_file(pcap.c_str(), ReplayOptions{.fast = true, .loop = true},
                                        &error);
    };
    t.context.open_adapter = [&](int) { return open(); };
    capture_start(&t.control, open());
    ASSERT_TRUE(gui_testing::process_until([&] { return t.control.cycles.load() > 5; }));
    t.w->switchAdapter(1);
    const uint64_t before = t.control.cycles.load();
    const int32_t eth0_nodes = t.eth0->node_count;
    ASSERT_TRUE(gui_testing::process_until(
        [&] { return t.control.cycles.load() > before + 5 && t.eth1->node_count > 0; }));
    capture_stop(&t.control);
    EXPECT_GT(eth0_nodes, 0);
    EXPECT_EQ(t.eth0->node_count, eth0_nodes); // nothing of the new capture lands in eth0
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
    HelpWindow missing(nullptr, "qrc:/trivalon/help/none.html");
    EXPECT_FALSE(missing.loaded());
}
