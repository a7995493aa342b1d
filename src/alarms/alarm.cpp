// The alarm engine: alarm records, the pending and active lists, the binding and evaluation
// passes of the capture thread, the event queue and the alarm thread that carries out firings.
#include "alarms/alarm.h"
#include "alarms/alarm_internal.h"

#include "core/event.h"
#include "core/hutil.h"
#include "core/q.h"
#include "model/net.h"
#include "model/netif.h"
#include "model/topn.h"
#include "protocols/pd.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

AlarmActions alarm_actions = alarm_default_actions();
int32_t (*alarm_queue_operand)(const HostSpec*, HostCallback, void*,
                               void*) = hostc_resolve_rec_process;

namespace {

struct Engine {
    List* alarms = nullptr;
    List* working = nullptr;
    List* pending = nullptr;
    List* active = nullptr;
    Queue* events = nullptr;
    Event wake{true};
    std::mutex mutex; // the "Alarm mutex"
    // Held by a running pass; alarm_install holds it as its hold. The passes only try it, so
    // testing the hold and setting the pass-running mark are one step and never wait.
    std::mutex pass;
    std::thread thread;
    std::atomic<bool> stopping{false};
    Network* bound_for = nullptr;  // capture thread: the network the bindings belong to
    Network* ranked_for = nullptr; // under mutex: the network whose ranking holds the alarms
    std::vector<std::string> kept; // lines written back unchanged
    AlarmFileState file;
};

Engine& engine() {
    static Engine e;
    return e;
}

void free_texts(HostSpec* spec) {
    hutil_free(spec->name);
    spec->name = nullptr;
}

void copy_spec(const HostSpec* from, HostSpec* to) {
    *to = *from;
    to->name = hutil_strdup(from->name);
}

void history_release(ActivationHistory* h) {
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    list_destroy(h->list, [](void* d) { delete static_cast<Activation*>(d); });
    delete h;
}

// Moves element (whose predecessor in from is prev, null at the head) to the head of to,
// without allocating.
void move_to_head(List* from, ListElement* prev, ListElement* element, List* to) {
    if (prev == nullptr) {
        from->head = element->next;
    } else {
        prev->next = element->next;
    }
    if (from->tail == element) {
        from->tail = prev;
    }
    --from->count;
    element->next = to->head;
    to->head = element;
    if (to->tail == nullptr) {
        to->tail = element;
    }
    ++to->count;
}

void unbind(Alarm* a) {
    a->node_a = nullptr;
    a->node_b = nullptr;
    a->bound_link = nullptr;
}

// Moves the alarm ranking to network (under the mutex), emptying the ranking that held the alarms
// before, so no ranking keeps released records and every rank_index refers to the one ranking in
// use. With all, every alarm of the list is entered (an installation); otherwise only the alarms
// the previous ranking held, so an alarm that never fired stays out until its first firing.
void rank_refill(Engine& e, Network* network, bool all) {
    if (e.ranked_for != nullptr && e.ranked_for->alarm_ranking != nullptr) {
        ranking_clear(e.ranked_for->alarm_ranking);
    }
    e.ranked_for = network;
    if (e.alarms == nullptr) {
        return;
    }
    std::vector<Alarm*> entered;
    list_each(e.alarms, [all, &entered](void* d) {
        auto* a = static_cast<Alarm*>(d);
        if (all || a->rank_index != -1) {
            entered.push_back(a);
        }
        a->rank_index = -1;
    });
    if (network == nullptr || network->alarm_ranking == nullptr) {
        return;
    }
    Ranking* r = network->alarm_ranking;
    ranking_clear(r);
    for (Alarm* a : entered) {
        ranking_insert(r, a);
    }
}

// A station's Ethernet address: the entry's own, or for an IP or name answer, the address of
// the ethers entry with the same name.
bool station_address(const HostEntry* entry, NetAddr* out) {
    if (entry == nullptr) {
        return false;
    }
    if (entry->address.type != nullptr && entry->address.type->id == netaddr_current_type) {
        *out = entry->address;
        return true;
    }
    auto by_name = [out](const char* name) {
        if (name == nullptr || *name == '\0' || std::strchr(name, ':') != nullptr) {
            return false;
        }
        const HostEntry* e = hostc_find_text(name);
        if (e != nullptr && e->address.type != nullptr &&
            e->address.type->id == netaddr_current_type) {
            *out = e->address;
            return true;
        }
        return false;
    };
    if (by_name(entry->name)) {
        return true;
    }
    if (entry->host != nullptr) {
        if (by_name(entry->host->name)) {
            return true;
        }
        for (char** alias = entry->host->aliases; alias != nullptr && *alias != nullptr; ++alias) {
            if (by_name(*alias)) {
                return true;
            }
        }
    }
    return false;
}

Node* station_node(Network* network, const std::atomic<HostEntry*>& host) {
    NetAddr address;
    if (!station_address(host.load(std::memory_order_acquire), &address)) {
        return nullptr;
    }
    return node_find(network, &address);
}

// Resolver completion of a deferred operand: stores the entry only into host_a or host_b of
// that alarm, then lets go of the reference the request held.
void operand_resolved(HostEntry* entry, void* argument1, void* argument2) {
    auto* alarm = static_cast<Alarm*>(argument1);
    if (argument2 == &alarm->host_a || argument2 == &alarm->host_b) {
        const HostSpec& spec = argument2 == &alarm->host_a ? alarm->operand_a : alarm->operand_b;
        if (entry == nullptr && spec.kind == HOSTSPEC_NAME && spec.name != nullptr &&
            std::strchr(spec.name, ':') == nullptr) {
            entry = hostc_find_text(spec.name); // a name from the ethers file
        }
        if (entry != nullptr) {
            static_cast<std::atomic<HostEntry*>*>(argument2)->store(entry,
                                                                    std::memory_order_release);
        }
    }
    alarm_release(alarm);
}

void alarm_thread_body() {
    Engine& e = engine();
    for (;;) {
        e.wake.wait();
        if (e.stopping.load()) {
            std::lock_guard<std::mutex> g(e.mutex);
            if (e.events->count == 0) {
                break;
            }
        }
        if (alarm_actions.beep != nullptr) {
            alarm_actions.beep();
        }
        e.wake.reset();
        alarm_drain();
        // Read again after the reset: a stop signalled just before it must not be missed.
        if (e.stopping.load()) {
            alarm_drain();
            break;
        }
        std::this_thread::yield();
    }
}

void release_all(List* list) {
    if (list != nullptr) {
        list_destroy(list, [](void* d) { alarm_release(static_cast<Alarm*>(d)); });
    }
}

} // namespace

void alarm_passes(Network* network) {
    alarm_bind_pass(network);
    alarm_eval_pass(network);
}

std::vector<std::string>& alarm_kept_lines() {
    return engine().kept;
}
AlarmFileState& alarm_file_state() {
    return engine().file;
}
std::mutex& alarm_mutex() {
    return engine().mutex;
}

// --- the record ---

Alarm* alarm_new() {
    auto* a = new Alarm{};
    a->wave_file = hutil_strdup("");
    a->history = new ActivationHistory{list_create(), {1}, a};
    a->activations = a->history->list;
    return a;
}

Alarm* alarm_copy(const Alarm* from) {
    Alarm* a = new Alarm{};
    a->object_type = from->object_type;
    a->kind = from->kind;
    a->host_a.store(from->host_a.load(std::memory_order_acquire), std::memory_order_relaxed);
    a->host_b.store(from->host_b.load(std::memory_order_acquire), std::memory_order_relaxed);
    a->protocol = from->protocol;
    a->value = from->value;
    a->level = from->level;
    a->unit = from->unit;
    a->notify = hutil_strdup(from->notify);
    a->disabled = from->disabled;
    a->wave_file = hutil_strdup(from->wave_file != nullptr ? from->wave_file : "");
    a->play_wave = from->play_wave;
    a->command = hutil_strdup(from->command);
    a->run_command = from->run_command;
    copy_spec(&from->operand_a, &a->operand_a);
    copy_spec(&from->operand_b, &a->operand_b);
    a->protocol_name = hutil_strdup(from->protocol_name);
    a->history = from->history;
    a->history->refs.fetch_add(1, std::memory_order_relaxed);
    a->activations = a->history->list;
    return a;
}

void alarm_retain(Alarm* alarm) {
    alarm->refs.fetch_add(1, std::memory_order_relaxed);
}

void alarm_release(Alarm* alarm) {
    if (alarm == nullptr || alarm->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(engine().mutex);
        if (alarm->history->owner == alarm) {
            alarm->history->owner = nullptr;
        }
    }
    history_release(alarm->history);
    hutil_free(alarm->notify);
    hutil_free(alarm->wave_file);
    hutil_free(alarm->command);
    hutil_free(alarm->protocol_name);
    free_texts(&alarm->operand_a);
    free_texts(&alarm->operand_b);
    delete alarm;
}

int32_t alarm_activation_count(const Alarm* alarm) {
    return alarm != nullptr && alarm->activations != nullptr ? alarm->activations->count : 0;
}

void alarm_set_operand(Alarm* alarm, int which, const HostSpec* operand) {
    HostSpec* spec = which == 0 ? &alarm->operand_a : &alarm->operand_b;
    free_texts(spec);
    copy_spec(operand, spec);
    (which == 0 ? alarm->host_a : alarm->host_b).store(nullptr, std::memory_order_release);
    alarm_resolve_operand(alarm, which);
}

namespace {
// The operand's station from the resolver's tables as they stand, or null.
HostEntry* operand_lookup(const HostSpec* spec) {
    switch (spec->kind) {
    case HOSTSPEC_ETHER:
        return hostc_find_ether(&spec->address);
    case HOSTSPEC_IP:
        return hostc_find_ip(&spec->address);
    case HOSTSPEC_NAME:
        if (spec->name != nullptr) {
            HostEntry* entry = hostc_find_name(spec->name);
            if (entry == nullptr && std::strchr(spec->name, ':') == nullptr) {
                entry = hostc_find_text(spec->name);
            }
            return entry;
        }
        return nullptr;
    default:
        return nullptr;
    }
}
} // namespace

void alarm_resolve_operand(Alarm* alarm, int which) {
    const HostSpec* spec = which == 0 ? &alarm->operand_a : &alarm->operand_b;
    std::atomic<HostEntry*>* field = which == 0 ? &alarm->host_a : &alarm->host_b;
    if (spec->kind == HOSTSPEC_NONE || field->load(std::memory_order_acquire) != nullptr) {
        return;
    }
    if (spec->kind != HOSTSPEC_ETHER && spec->kind != HOSTSPEC_IP && spec->kind != HOSTSPEC_NAME) {
        return;
    }
    if (HostEntry* entry = operand_lookup(spec)) {
        field->store(entry, std::memory_order_release);
        return;
    }
    alarm_retain(alarm); // held by the request until its completion
    if (alarm_queue_operand(spec, operand_resolved, alarm, field) != 1) {
        alarm_release(alarm);
    }
}

void alarm_set_operand_text(Alarm* alarm, int which, const char* text) {
    HostSpec* spec = which == 0 ? &alarm->operand_a : &alarm->operand_b;
    free_texts(spec);
    netaddr_init(&spec->address, ADDRTYPE_ETHER);
    if (text == nullptr || *text == '\0') {
        spec->kind = HOSTSPEC_NONE;
    } else if (std::strchr(text, ':') != nullptr) {
        spec->kind = HOSTSPEC_ETHER;
        netaddr_parse(&spec->address, text);
    } else {
        spec->kind = HOSTSPEC_NAME;
        spec->name = hutil_strdup(text);
    }
    (which == 0 ? alarm->host_a : alarm->host_b).store(nullptr, std::memory_order_release);
}

void alarm_lookup_operands() {
    List* alarms = engine().alarms;
    if (alarms == nullptr) {
        return;
    }
    list_each(alarms, [](void* d) {
        auto* a = static_cast<Alarm*>(d);
        for (int which = 0; which < 2; ++which) {
            const HostSpec* spec = which == 0 ? &a->operand_a : &a->operand_b;
            std::atomic<HostEntry*>* field = which == 0 ? &a->host_a : &a->host_b;
            if (spec->kind == HOSTSPEC_NONE || field->load(std::memory_order_acquire) != nullptr) {
                continue;
            }
            if (HostEntry* entry = operand_lookup(spec)) {
                field->store(entry, std::memory_order_release);
            }
        }
    });
}

// --- the engine ---

void alarm_init() {
    Engine& e = engine();
    alarm_stop();
    List* old_alarms;
    List* old_working;
    std::vector<AlarmEvent*> dropped;
    {
        std::lock_guard<std::mutex> hold(e.pass);
        std::lock_guard<std::mutex> g(e.mutex);
        if (e.pending != nullptr) {
            list_destroy(e.pending, nullptr);
            list_destroy(e.active, nullptr);
        }
        if (e.events != nullptr) {
            void* data;
            while (q_get(e.events, &data) != 0) {
                dropped.push_back(static_cast<AlarmEvent*>(data));
            }
        } else {
            e.events = q_create();
        }
        if (List* networks = net_list()) {
            list_each(networks, [](void* d) {
                auto* n = static_cast<Network*>(d);
                if (n->alarm_ranking != nullptr) {
                    ranking_clear(n->alarm_ranking);
                }
            });
        }
        old_alarms = e.alarms;
        old_working = e.working;
        e.alarms = list_create();
        e.working = nullptr;
        e.pending = list_create();
        e.active = list_create();
        e.bound_for = nullptr;
        e.ranked_for = nullptr;
        e.kept.clear();
        e.file = AlarmFileState{};
        e.wake.reset();
    }
    for (AlarmEvent* event : dropped) {
        if (event != nullptr) {
            alarm_release(event->alarm);
            delete event;
        }
    }
    release_all(old_alarms);
    release_all(old_working);
}

List* alarm_list() {
    return engine().alarms;
}

void alarm_arm_all() {
    Engine& e = engine();
    list_each(e.alarms, [&e](void* d) { list_prepend(e.pending, d); });
}

void alarm_bind_pass(Network* network) {
    Engine& e = engine();
    if (!e.pass.try_lock()) {
        return; // held by alarm_install: skipped, not delayed
    }
    std::lock_guard<std::mutex> mark(e.pass, std::adopt_lock);
    if (network == nullptr) {
        return;
    }
    if (network != e.bound_for) {
        // Another adapter's network: bindings to the old network's records are dropped and made
        // again against the new one.
        if (e.bound_for != nullptr) {
            list_destroy(e.pending, nullptr);
            list_destroy(e.active, nullptr);
            e.pending = list_create();
            e.active = list_create();
            list_each(e.alarms, [](void* d) { unbind(static_cast<Alarm*>(d)); });
            alarm_arm_all();
        }
        e.bound_for = network;
    }
    ListElement* prev = nullptr;
    ListElement* element = e.pending->head;
    while (element != nullptr) {
        ListElement* next = element->next;
        auto* a = static_cast<Alarm*>(element->data);
        bool move = false;
        if (a->disabled == 0) {
            switch (a->object_type) {
            case ALARM_OBJECT_HOST:
                if (a->host_a.load(std::memory_order_acquire) != nullptr) {
                    a->node_a = station_node(network, a->host_a);
                    move = a->node_a != nullptr;
                }
                break;
            case ALARM_OBJECT_LINK:
                if (a->host_a.load(std::memory_order_acquire) != nullptr &&
                    a->host_b.load(std::memory_order_acquire) != nullptr) {
                    Node* na = station_node(network, a->host_a);
                    Node* nb = station_node(network, a->host_b);
                    if (na != nullptr && nb != nullptr) {
                        a->node_a = na;
                        a->node_b = nb;
                        a->bound_link = link_find(na, &nb->address);
                        move = a->bound_link != nullptr;
                    }
                }
                break;
            case ALARM_OBJECT_PROTOCOL:
                move = a->protocol != nullptr;
                break;
            case ALARM_OBJECT_NETWORK:
                move = true;
                break;
            default:
                break;
            }
        }
        if (move) {
            move_to_head(e.pending, prev, element, e.active);
        } else {
            prev = element;
        }
        element = next;
    }
}

bool alarm_threshold_met(int32_t level, int32_t unit, int32_t value, uint64_t frames,
                         uint64_t bytes) {
    const uint64_t v = static_cast<uint32_t>(value);
    uint64_t x;
    uint64_t limit;
    switch (unit) {
    case ALARM_PKTS:
        x = frames;
        limit = v;
        break;
    case ALARM_KBYTES:
        x = bytes;
        limit = v << 10;
        break;
    case ALARM_BANDWIDTH:
        x = (frames * 192 + bytes * 8) * 100 / 10000000;
        limit = v;
        break;
    default:
        return false;
    }
    if (level == ALARM_HIGH) {
        return x >= limit;
    }
    if (level == ALARM_LOW) {
        return x < limit;
    }
    return false;
}

void alarm_eval_pass(Network* network) {
    Engine& e = engine();
    if (!e.pass.try_lock()) {
        return;
    }
    std::lock_guard<std::mutex> mark(e.pass, std::adopt_lock);
    for (ListElement* element = e.active->head; element != nullptr; element = element->next) {
        auto* a = static_cast<Alarm*>(element->data);
        if (a->disabled != 0) {
            continue;
        }
        bool fire = false;
        switch (a->object_type) {
        case ALARM_OBJECT_HOST:
            if (a->node_a == nullptr) {
                break;
            }
            if (a->kind == ALARM_OCCURRENCE) {
                fire = node_named_this_cycle(a->node_a);
            } else if (a->kind == ALARM_THRESHOLD) {
                fire = alarm_threshold_met(a->level, a->unit, a->value, a->node_a->frames_second,
                                           a->node_a->bytes_second);
            }
            break;
        case ALARM_OBJECT_LINK:
            if (a->bound_link == nullptr) {
                break;
            }
            if (a->kind == ALARM_OCCURRENCE) {
                fire = link_active_this_cycle(a->bound_link);
            } else if (a->kind == ALARM_THRESHOLD) {
                fire =
                    alarm_threshold_met(a->level, a->unit, a->value, a->bound_link->frames_second,
                                        a->bound_link->bytes_second);
            }
            break;
        case ALARM_OBJECT_PROTOCOL:
            if (a->kind == ALARM_OCCURRENCE && a->protocol != nullptr) {
                fire = pd_stat_frames(a->protocol) > 0;
                pd_stat_reset(a->protocol->counters);
            }
            break;
        case ALARM_OBJECT_NETWORK:
            if (a->kind == ALARM_THRESHOLD && network != nullptr) {
                fire = alarm_threshold_met(a->level, a->unit, a->value, network->frames_second,
                                           network->bytes_second);
            }
            break;
        default:
            break;
        }
        if (fire) {
            alarm_fire(a);
        }
    }
}

void alarm_fire(Alarm* alarm) {
    Engine& e = engine();
    alarm_retain(alarm);
    auto* event = new AlarmEvent{alarm, static_cast<int32_t>(std::time(nullptr))};
    {
        std::lock_guard<std::mutex> g(e.mutex);
        q_put(e.events, event);
    }
    e.wake.set();
}

void alarm_handle_event(AlarmEvent* event) {
    Alarm* a = event->alarm;
    if (a == nullptr) {
        return;
    }
    Engine& e = engine();
    // The output window's part: its beep, then the row.
    if (alarm_actions.beep != nullptr) {
        alarm_actions.beep();
    }
    if (alarm_actions.add_row != nullptr) {
        alarm_actions.add_row(a, event->time);
    }
    {
        std::lock_guard<std::mutex> g(e.mutex);
        Alarm* owner = a->history->owner;
        list_append(a->activations, new Activation{owner != nullptr ? owner : a, event->time});
    }
    if (a->play_wave == 1 && a->wave_file != nullptr && a->wave_file[0] != '\0' &&
        alarm_actions.play_sound != nullptr) {
        alarm_actions.play_sound(a->wave_file);
    }
    if (a->run_command == 1 && a->command != nullptr && a->command[0] != '\0' &&
        alarm_actions.start_command != nullptr) {
        alarm_actions.start_command(a->command);
    }
    std::lock_guard<std::mutex> g(e.mutex);
    Network* network = net_current();
    if (network != e.ranked_for) {
        rank_refill(e, network, false);
    }
    // An alarm replaced by an installation ranks through the record that now holds its history.
    Alarm* ranked = a->history->owner;
    if (network == nullptr || network->alarm_ranking == nullptr || ranked == nullptr ||
        ranked->retired.load(std::memory_order_relaxed)) {
        return;
    }
    if (ranked->rank_index == -1) {
        ranking_insert(network->alarm_ranking, ranked);
    } else {
        ranking_raise(network->alarm_ranking, ranked);
    }
}

void alarm_install(List* list) {
    Engine& e = engine();
    List* old;
    {
        std::lock_guard<std::mutex> hold(e.pass); // waits for a running pass; no new one starts
        std::lock_guard<std::mutex> g(e.mutex);
        list_destroy(e.pending, nullptr);
        list_destroy(e.active, nullptr);
        e.pending = list_create();
        e.active = list_create();
        old = e.alarms;
        list_each(old, [](void* d) { static_cast<Alarm*>(d)->retired.store(true); });
        e.alarms = list;
        e.working = nullptr;
        list_each(list, [](void* d) {
            auto* a = static_cast<Alarm*>(d);
            unbind(a);
            a->history->owner = a;
            list_each(a->activations, [a](void* v) { static_cast<Activation*>(v)->alarm = a; });
        });
        rank_refill(e, net_current(), true);
        alarm_arm_all();
    }
    release_all(old);
    // Operands still unresolved (a copy does not see answers that arrive for its original).
    list_each(list, [](void* d) {
        alarm_resolve_operand(static_cast<Alarm*>(d), 0);
        alarm_resolve_operand(static_cast<Alarm*>(d), 1);
    });
}

List* alarm_edit_begin() {
    Engine& e = engine();
    release_all(e.working);
    auto copy = [](void* d) -> void* { return alarm_copy(static_cast<const Alarm*>(d)); };
    e.working = e.alarms != nullptr ? list_map(e.alarms, copy) : list_create();
    return e.working;
}

void alarm_edit_cancel() {
    Engine& e = engine();
    release_all(e.working);
    e.working = nullptr;
}

void alarm_start() {
    Engine& e = engine();
    if (e.thread.joinable()) {
        return;
    }
    e.stopping = false;
    e.thread = std::thread(alarm_thread_body);
}

void alarm_stop() {
    Engine& e = engine();
    if (!e.thread.joinable()) {
        return;
    }
    e.stopping = true;
    e.wake.set();
    e.thread.join();
    e.stopping = false;
}

int32_t alarm_drain() {
    Engine& e = engine();
    int32_t handled = 0;
    for (;;) {
        void* data = nullptr;
        {
            std::lock_guard<std::mutex> g(e.mutex);
            if (q_get(e.events, &data) == 0) {
                return handled;
            }
        }
        auto* event = static_cast<AlarmEvent*>(data);
        if (event != nullptr && event->alarm != nullptr) {
            alarm_handle_event(event);
            alarm_release(event->alarm);
            ++handled;
        }
        delete event;
    }
}

bool alarm_passes_held() {
    Engine& e = engine();
    if (!e.pass.try_lock()) {
        return true;
    }
    e.pass.unlock();
    return false;
}

int32_t alarm_pending_count() {
    return engine().pending ? engine().pending->count : 0;
}
int32_t alarm_active_count() {
    return engine().active ? engine().active->count : 0;
}

void alarm_time_text(int32_t time, char* buffer) {
    // English names whatever the locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = time;
    tm local{};
    localtime_r(&t, &local);
    std::snprintf(buffer, 32, "%s %s %02d %02d:%02d:%02d %04d", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
}
