// The alarm engine: binding, evaluation against the per-second figures, firing and its actions,
// installation and adapter switches.
#include "alarm_fixture.h"
#include "app/subsystems.h"

#include "model/topn.h"

using namespace alarm_testing;

namespace {
const char* const A = "08:00:2B:00:00:0A";
const char* const B = "08:00:2B:00:00:0B";
const char* const C = "08:00:2B:00:00:0C";
} // namespace

class alarm : public AlarmTest {
protected:
    // Makes the stations known to the resolver so operands are found at once.
    void SetUp() override {
        AlarmTest::SetUp();
        for (const char* s : {A, B, C}) {
            hostc_add_ether(new HostEntry{nullptr, hutil_strdup(s), testing_support::ether(s)});
        }
    }
    void load(const std::string& text) {
        parse(text);
        ASSERT_TRUE(adl_read_complete()) << text;
        alarm_arm_all();
    }
};

TEST_F(alarm, host_threshold_high_fires_every_cycle_while_the_last_second_holds_enough_frames) {
    load(std::string("Threshold host ") + A + " high 10 pkts \"busy\" ON");
    EXPECT_EQ(fired_in_cycle(), 0); // not seen yet: pending
    EXPECT_EQ(alarm_pending_count(), 1);
    for (int i = 0; i < 9; ++i) {
        frame(A, B, 100, 100, i * 1000);
    }
    EXPECT_EQ(fired_in_cycle(), 0); // 9 frames
    EXPECT_EQ(alarm_active_count(), 1);
    frame(A, B, 100, 100, 9000);
    EXPECT_EQ(fired_in_cycle(), 1);
    EXPECT_EQ(fired_in_cycle(), 1); // no re-arming: once per cycle while it holds
    // Frames of another station 1.5 s later push A's frames out of the ring.
    frame(B, A, 100, 101, 600000);
    EXPECT_EQ(network->frames_second.get(), 1u);
    EXPECT_EQ(fired_in_cycle(), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"beep", "row busy", "beep", "row busy"}));
}

TEST_F(alarm, host_threshold_low_fires_only_after_the_station_was_seen) {
    load(std::string("Threshold host ") + A + " low 1 pkts \"quiet\" ON\n" + "Threshold host " + C +
         " low 1 pkts \"never seen\" ON\n");
    EXPECT_EQ(fired_in_cycle(), 0);
    frame(A, B, 100, 100);
    EXPECT_EQ(fired_in_cycle(), 0); // one frame in the last second
    frame(B, A, 100, 102);
    EXPECT_EQ(fired_in_cycle(), 1);
    EXPECT_EQ(fired_in_cycle(), 1);
    EXPECT_EQ(alarm_pending_count(), 1); // C's alarm
    EXPECT_EQ(calls().back(), "row quiet");
}

TEST_F(alarm, host_kbytes_threshold_compares_bytes_sent_with_value_times_1024) {
    load(std::string("Threshold host ") + A + " high 2 kbytes \"2k\" ON");
    frame(A, B, 1000, 100, 0);
    frame(A, B, 1047, 100, 1);
    frame(B, A, 5000, 100, 2);      // bytes A received do not count
    EXPECT_EQ(fired_in_cycle(), 0); // 2047 bytes sent
    frame(A, B, 1, 100, 3);
    EXPECT_EQ(fired_in_cycle(), 1); // 2048
}

TEST_F(alarm, link_alarm_binds_only_after_a_frame_in_its_own_direction) {
    load(std::string("Occurrence link ") + A + " " + B + " \"a to b\" ON");
    frame(B, A, 100, 100);
    EXPECT_EQ(fired_in_cycle(), 0);
    EXPECT_EQ(alarm_pending_count(), 1);
    EXPECT_NE(nth(0)->node_a, nullptr); // both stations exist, the link does not
    EXPECT_EQ(nth(0)->bound_link, nullptr);
    frame(A, B, 100, 100, 10);
    EXPECT_EQ(fired_in_cycle(), 1);
    EXPECT_EQ(nth(0)->bound_link, link_find(nth(0)->node_a, &nth(0)->node_b->address));
}

TEST_F(alarm, occurrence_alarms_follow_each_cycle_whether_or_not_the_records_were_settled) {
    load(std::string("Occurrence host ") + C + " \"c named\" ON\n" + "Occurrence link " + A + " " +
         B + " \"a to b\" ON\n");
    frame(A, B, 60, 100);
    frame(C, B, 60, 100);
    EXPECT_EQ(fired_in_cycle(), 2);
    // No frame names C: its alarm is quiet, settled (as before a drawing) or not. The link
    // stays active while younger than the link timeout (5 s) at the end of the last cycle.
    frame(B, A, 60, 104);
    EXPECT_EQ(fired_in_cycle(), 1);
    net_age_settle(network);
    frame(B, A, 60, 106);
    EXPECT_EQ(fired_in_cycle(), 1); // 4 s old as the previous cycle ended
    EXPECT_EQ(fired_in_cycle(), 0); // 6 s old
    net_age_settle(network);
    EXPECT_EQ(fired_in_cycle(), 0);
    frame(B, C, 60, 107);
    EXPECT_EQ(fired_in_cycle(), 1); // C named as a destination
    EXPECT_EQ(calls().back(), "row c named");
}

TEST_F(alarm, link_threshold_uses_the_links_own_counters) {
    load(std::string("Threshold link ") + A + " " + B + " high 3 pkts \"link busy\" ON");
    frame(A, B, 100, 100, 0);
    frame(A, C, 100, 100, 1);
    frame(A, C, 100, 100, 2);
    EXPECT_EQ(fired_in_cycle(), 0); // A sent 3, the link carried 1
    frame(A, B, 100, 100, 3);
    frame(A, B, 100, 100, 4);
    EXPECT_EQ(fired_in_cycle(), 1);
}

TEST_F(alarm, of_two_protocol_alarms_on_one_protocol_only_the_first_fires) {
    load("Occurrence protocol ARP \"first\" ON\nOccurrence protocol ARP \"second\" ON\n");
    frame(A, B, 60, 100, 0, 0x0806);
    EXPECT_EQ(fired_in_cycle(), 1);
    EXPECT_EQ(calls().back(), "row first");
    EXPECT_EQ(pd_stat_frames(symbol_lookup("ARP")->node), 0.0); // reset by the check
    frame(A, B, 60, 100, 1, 0x0800);
    EXPECT_EQ(fired_in_cycle(), 0); // no ARP frame since the last check
}

TEST_F(alarm, bandwidth_figure_49_does_not_fire_at_50_and_51_does) {
    load("Threshold network high 50 bandwidth \"half\" ON");
    for (int i = 0; i < 1000; ++i) {
        frame(A, B, 600, 100, i * 100);
    }
    EXPECT_EQ(network->bytes_second.get(), 600000u);
    EXPECT_EQ(fired_in_cycle(), 0);
    // 25 more bytes in each of the same 1000 frames' second: 625000 bytes.
    alarm_init();
    subsystems_install_alarms();
    testing_support::reset_model();
    network = net_create("second network");
    net_set_current(network);
    load("Threshold network high 50 bandwidth \"half\" ON");
    for (int i = 0; i < 1000; ++i) {
        frame(A, B, 625, 200, i * 100);
    }
    EXPECT_EQ(fired_in_cycle(), 1);
}

struct ThresholdCase {
    int32_t level, unit, value;
    uint64_t frames, bytes;
    bool fires;
};

TEST(alarm_threshold, figures_are_exact_at_high_rates_and_negative_values_are_huge) {
    const ThresholdCase cases[] = {
        {ALARM_HIGH, ALARM_BANDWIDTH, 50, 1000, 600000, false},
        {ALARM_HIGH, ALARM_BANDWIDTH, 50, 1000, 625000, true},
        {ALARM_LOW, ALARM_BANDWIDTH, 50, 1000, 600000, true},
        // 100 Mbit/s: in 32 bits (F*192 + B*8)*100 would wrap to a small figure.
        {ALARM_HIGH, ALARM_BANDWIDTH, 1000, 8000, 12500000, true},
        {ALARM_LOW, ALARM_BANDWIDTH, 1000, 8000, 12500000, false},
        // 10 GB per second against 9 million kbytes.
        {ALARM_HIGH, ALARM_KBYTES, 9000000, 0, 10000000000ull, true},
        {ALARM_HIGH, ALARM_PKTS, 10, 10, 0, true},
        {ALARM_HIGH, ALARM_PKTS, 10, 9, 0, false},
        {ALARM_LOW, ALARM_PKTS, 0, 0, 0, false},
        {ALARM_HIGH, ALARM_PKTS, -1, 4000000000u, 0, false},
        {ALARM_HIGH, ALARM_KBYTES, -1, 0, 4000000000000ull, false},
        {ALARM_LOW, ALARM_PKTS, -1, 0, 0, true},
        {ALARM_LOW, ALARM_BANDWIDTH, -5, 1u << 30, 1ull << 40, true},
        {2, ALARM_PKTS, 0, 5, 0, false},
        {ALARM_HIGH, 3, 0, 5, 0, false},
    };
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.unit << " " << c.value << " "
                                        << c.frames << " " << c.bytes);
        EXPECT_EQ(alarm_threshold_met(c.level, c.unit, c.value, c.frames, c.bytes), c.fires);
    }
}

TEST_F(alarm, negative_values_never_fire_high_and_always_fire_low) {
    load("Threshold network high 4294967295 pkts \"never\" ON\n"
         "Threshold network low 4294967295 kbytes \"always\" ON\n");
    EXPECT_EQ(fired_in_cycle(), 1);
    for (int i = 0; i < 500; ++i) {
        frame(A, B, 1500, 100, i);
    }
    EXPECT_EQ(fired_in_cycle(), 1);
    for (const std::string& c : calls()) {
        EXPECT_NE(c, "row never");
    }
}

TEST_F(alarm, disabled_alarms_are_never_bound_and_never_fire) {
    load(std::string("Occurrence host ") + A + " \"h\" OFF\n" + "Occurrence link " + A + " " + B +
         " \"l\" OFF\n" + "Occurrence protocol ARP \"p\" OFF\n" +
         "Threshold network low 1 pkts \"n\" OFF\n" + "Threshold host " + A +
         " high 0 pkts \"t\" OFF\n");
    for (int i = 0; i < 3; ++i) {
        frame(A, B, 60, 100, i, 0x0806);
        EXPECT_EQ(fired_in_cycle(), 0);
    }
    EXPECT_EQ(alarm_pending_count(), 5);
    EXPECT_EQ(alarm_active_count(), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(alarm, one_firing_gives_two_beeps_a_row_an_activation_the_sound_and_the_command) {
    load("Threshold network low 1 pkts \"idle\" ON");
    Alarm* a = nth(0);
    hutil_free(a->wave_file);
    a->wave_file = hutil_strdup("alert.wav");
    a->play_wave = 1;
    a->command = hutil_strdup("notify-admin --now");
    a->run_command = 1;
    alarm_start();
    cycle();
    alarm_stop(); // the thread handles every queued firing before it ends
    EXPECT_EQ(calls(), (std::vector<std::string>{"beep", "beep", "row idle", "sound alert.wav",
                                                 "command notify-admin --now"}));
    std::lock_guard<std::mutex> g(alarm_mutex());
    ASSERT_EQ(a->activations->count, 1);
    EXPECT_EQ(static_cast<Activation*>(a->activations->head->data)->alarm, a);
    EXPECT_EQ(a->rank_index, 0);
    EXPECT_EQ(network->alarm_ranking->count, 1);
}

TEST_F(alarm, sound_and_command_need_their_flags) {
    load("Threshold network low 1 pkts \"idle\" ON");
    Alarm* a = nth(0);
    hutil_free(a->wave_file);
    a->wave_file = hutil_strdup("alert.wav");
    a->command = hutil_strdup("true");
    EXPECT_EQ(fired_in_cycle(), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"beep", "row idle"}));
}

TEST_F(alarm, alarm_ranking_orders_alarms_by_activations) {
    load("Threshold network low 1 pkts \"often\" ON\n"
         "Threshold network low 1 pkts \"rare\" ON\n");
    Alarm* often = nth(0);
    Alarm* rare = nth(1);
    alarm_fire(rare);
    alarm_fire(often);
    alarm_fire(often);
    EXPECT_EQ(alarm_drain(), 3);
    std::lock_guard<std::mutex> g(alarm_mutex());
    Ranking* r = network->alarm_ranking;
    ASSERT_EQ(r->count, 2);
    EXPECT_EQ(r->slots[0], often);
    EXPECT_EQ(r->slots[1], rare);
    RankItem rows[RANKING_CAPACITY + 1];
    ranking_items(r, rows);
    EXPECT_STREQ(rows[0].label, "often");
    EXPECT_EQ(rows[0].value, 2u);
    hutil_free(rows[0].label);
    hutil_free(rows[1].label);
}

TEST_F(alarm, an_alarm_enters_the_ranking_at_its_first_firing) {
    load("Threshold network low 1 pkts \"fired\" ON\n"
         "Threshold network high 1 pkts \"never fired\" ON\n"
         "Threshold network low 1 pkts \"off\" OFF\n");
    EXPECT_EQ(fired_in_cycle(), 1);
    std::lock_guard<std::mutex> g(alarm_mutex());
    ASSERT_EQ(network->alarm_ranking->count, 1);
    EXPECT_EQ(network->alarm_ranking->slots[0], nth(0));
    EXPECT_EQ(nth(1)->rank_index, -1);
    EXPECT_EQ(nth(2)->rank_index, -1);
}

TEST_F(alarm, events_queued_before_an_installation_are_handled_without_touching_freed_records) {
    load("Threshold network low 1 pkts \"old\" ON\nThreshold network low 1 pkts \"gone\" ON\n");
    Alarm* old = nth(0);
    alarm_fire(old);
    alarm_fire(nth(1));
    // The builder's OK: copies of the first alarm only (the second was deleted).
    List* working = list_create();
    list_append(working, alarm_copy(old));
    Alarm* copy = static_cast<Alarm*>(working->head->data);
    alarm_install(working);
    EXPECT_EQ(alarm_list()->count, 1);
    // The queued events still refer to the released records, which stay valid until handled.
    EXPECT_EQ(alarm_drain(), 2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"beep", "row old", "beep", "row gone"}));
    std::lock_guard<std::mutex> g(alarm_mutex());
    // The history is shared with the copy, which now owns it and is ranked by it.
    ASSERT_EQ(copy->activations->count, 1);
    EXPECT_EQ(static_cast<Activation*>(copy->activations->head->data)->alarm, copy);
    EXPECT_EQ(network->alarm_ranking->count, 1);
    EXPECT_EQ(network->alarm_ranking->slots[0], copy);
}

TEST_F(alarm, installation_rebinds_and_a_disabled_copy_stops_at_once) {
    load(std::string("Occurrence host ") + A + " \"seen\" ON");
    frame(A, B, 60, 100);
    EXPECT_EQ(fired_in_cycle(), 1);
    List* working =
        list_map(alarm_list(), [](void* d) -> void* { return alarm_copy(static_cast<Alarm*>(d)); });
    Alarm* copy = static_cast<Alarm*>(working->head->data);
    EXPECT_EQ(copy->node_a, nullptr);
    EXPECT_EQ(copy->activations->count, 1);
    copy->disabled = 1;
    alarm_install(working);
    EXPECT_EQ(fired_in_cycle(), 0);
    EXPECT_EQ(alarm_pending_count(), 1);
    EXPECT_EQ(copy->activations->count, 1);
}

TEST_F(alarm, passes_are_skipped_while_an_installation_holds_them) {
    load("Threshold network low 1 pkts \"idle\" ON");
    std::thread installer;
    {
        // A pass that finds the hold raised returns at once instead of waiting.
        std::unique_lock<std::mutex> lock(alarm_mutex());
        installer = std::thread([] { alarm_install(list_create()); });
        while (!alarm_passes_held()) { // the installer has raised the hold, then waits for us
            std::this_thread::yield();
        }
        cycle();
        EXPECT_EQ(alarm_active_count(), 0);
    }
    installer.join();
    EXPECT_EQ(alarm_list()->count, 0);
    EXPECT_EQ(fired_in_cycle(), 0);
}

TEST_F(alarm, bound_alarms_rebind_to_the_new_network_after_an_adapter_switch) {
    load(std::string("Threshold host ") + A + " high 1 pkts \"a sends\" ON\n" +
         "Threshold network high 1 pkts \"traffic\" ON\n");
    frame(A, B, 60, 100);
    EXPECT_EQ(fired_in_cycle(), 2);
    Node* first = nth(0)->node_a;
    Network* before = network;

    Network* other = net_create("other adapter");
    net_set_current(other);
    network = other;
    EXPECT_EQ(fired_in_cycle(), 0); // A not seen on the new adapter yet
    EXPECT_EQ(nth(0)->node_a, nullptr);
    EXPECT_EQ(alarm_pending_count(), 1);
    frame(A, C, 60, 200);
    EXPECT_EQ(fired_in_cycle(), 2);
    EXPECT_NE(nth(0)->node_a, first);
    EXPECT_EQ(nth(0)->node_a, node_find(other, &first->address));
    // The ranking follows the current network; the previous one keeps no alarm.
    {
        std::lock_guard<std::mutex> g(alarm_mutex());
        EXPECT_EQ(other->alarm_ranking->count, 2);
        EXPECT_EQ(before->alarm_ranking->count, 0);
    }
    // An installation empties it again and fills the current network's ranking with the copies.
    net_set_current(before);
    alarm_install(list_map(alarm_list(),
                           [](void* d) -> void* { return alarm_copy(static_cast<Alarm*>(d)); }));
    std::lock_guard<std::mutex> g(alarm_mutex());
    EXPECT_EQ(other->alarm_ranking->count, 0);
    ASSERT_EQ(before->alarm_ranking->count, 2);
    EXPECT_EQ(before->alarm_ranking->slots[0], nth(0));
}

TEST_F(alarm, headless_row_is_the_time_a_tab_and_the_notify_on_one_line) {
    load("Threshold network low 1 pkts \"two\nlines\tand a tab\" ON");
    testing::internal::CaptureStdout();
    alarm_print_row(nth(0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    char when[32];
    alarm_time_text(0, when);
    EXPECT_EQ(std::strlen(when), 24u);
    EXPECT_EQ(out, std::string(when) + "\ttwo lines and a tab\n");
}

TEST(alarm_command, splitting_groups_quotes_and_involves_no_shell) {
    EXPECT_EQ(alarm_split_command("touch \"a b\" c;d $(x)"),
              (std::vector<std::string>{"touch", "a b", "c;d", "$(x)"}));
    EXPECT_EQ(alarm_split_command("  "), std::vector<std::string>{});
    EXPECT_FALSE(alarm_spawn({}));
    EXPECT_FALSE(alarm_spawn({"/nonexistent/program"}));
}
