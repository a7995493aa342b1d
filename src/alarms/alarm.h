// Alarms: the record, the alarm file's reader and writer, and the engine that binds, evaluates
// and fires alarms and carries out their actions in the alarm thread.
#pragma once

#include "core/list.h"
#include "core/netaddr.h"
#include "hosts/hostc.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct ProtocolNode;
struct Network;
struct Node;
struct Link;

enum AlarmObject : int32_t {
    ALARM_OBJECT_NONE = 0,
    ALARM_OBJECT_HOST = 1,
    ALARM_OBJECT_LINK = 2,
    ALARM_OBJECT_PROTOCOL = 3,
    ALARM_OBJECT_NETWORK = 4,
};
enum AlarmKind : int32_t { ALARM_OCCURRENCE = 0, ALARM_THRESHOLD = 1 };
enum AlarmLevel : int32_t { ALARM_HIGH = 0, ALARM_LOW = 1 };
enum AlarmUnit : int32_t { ALARM_PKTS = 0, ALARM_KBYTES = 1, ALARM_BANDWIDTH = 2 };

struct Alarm;

// One firing.
struct Activation {
    Alarm* alarm; // the record now holding this history (re-pointed by alarm_install)
    int32_t time; // calendar time, whole seconds since 1970
};

// The activations of an alarm, shared with every copy made of it; released with the last one.
// owner is the installed alarm that holds the history (null once none does); changed under the
// Alarm mutex.
struct ActivationHistory {
    List* list;
    std::atomic<int32_t> refs;
    Alarm* owner;
};

// One alarm definition with its run-time state. Reference counted: the alarm list, queued
// events and outstanding resolver requests each hold a reference, so a record released by
// alarm_install stays valid until the last of them lets go.
//
// Threads: host_a/host_b are written by resolver completions and read everywhere (atomic);
// node_a, node_b and bound_link belong to the capture thread; activations and rank_index are
// changed under the Alarm mutex; the other fields are set before the alarm is installed and
// only read afterwards.
struct Alarm {
    int32_t object_type = ALARM_OBJECT_NONE;
    int32_t kind = ALARM_OCCURRENCE;
    std::atomic<HostEntry*> host_a{nullptr};
    std::atomic<HostEntry*> host_b{nullptr};
    Node* node_a = nullptr;
    Node* node_b = nullptr;
    Link* bound_link = nullptr;
    ProtocolNode* protocol = nullptr;
    int32_t value = 0;
    int32_t level = ALARM_LOW;
    int32_t unit = ALARM_KBYTES;
    char* notify = nullptr;
    int32_t disabled = 1;
    char* wave_file = nullptr; // never null: the empty text by default
    int32_t play_wave = 0;
    char* command = nullptr;
    int32_t run_command = 0;
    List* activations = nullptr; // history->list
    int32_t rank_index = -1;

    // The station operands as written (kind HOSTSPEC_NONE when absent; names owned): written
    // back while unresolved, and resolved again after an installation.
    HostSpec operand_a{HOSTSPEC_NONE, {}, nullptr};
    HostSpec operand_b{HOSTSPEC_NONE, {}, nullptr};
    char* protocol_name = nullptr; // protocol as written (its node may be null)
    ActivationHistory* history = nullptr;
    std::atomic<int32_t> refs{1};
    std::atomic<bool> retired{false}; // replaced by an installation
};

// One queued firing; holds a reference to its alarm.
struct AlarmEvent {
    Alarm* alarm;
    int32_t time;
};

// Actions of a firing, installed by the shell (and by tests); null members are skipped.
struct AlarmActions {
    void (*beep)(); // the system's default beep
    // A row in the alarm output window (the row only: the engine sounds the window's beep).
    void (*add_row)(const Alarm* alarm, int32_t time);
    void (*play_sound)(const char* name);       // a sound file or sound-theme event id
    void (*start_command)(const char* command); // a command line, started detached
};
extern AlarmActions alarm_actions;
// The defaults: libcanberra beep and sounds, commands split and spawned without a shell, no row.
AlarmActions alarm_default_actions();
// The headless run's row: "time<TAB>notify" as one line on standard output.
void alarm_print_row(const Alarm* alarm, int32_t time);

// --- the record (alarm.cpp) ---

// A new alarm with the defaults; one reference, held by the caller.
Alarm* alarm_new();
// A copy for the Alarm Builder: same definition, own texts, shared activations, unbound.
Alarm* alarm_copy(const Alarm* alarm);
void alarm_retain(Alarm* alarm);
// Drops one reference; the record is freed with the last.
void alarm_release(Alarm* alarm);
// Sets the operand as written and looks it up at once, or queues it to the resolver, whose
// completion stores the entry into host_a (which 0) or host_b (which 1).
void alarm_set_operand(Alarm* alarm, int which, const HostSpec* operand);
void alarm_resolve_operand(Alarm* alarm, int which);
// Records a typed station text as the operand as written (a text with a colon as an Ethernet
// address, an empty text as none, any other text as a name) and clears host_a (which 0) or
// host_b (which 1); nothing is looked up. For the Alarm Builder's copies only.
void alarm_set_operand_text(Alarm* alarm, int which, const char* text);
// Sets every unresolved operand that the resolver's tables already answer (for example after the
// ethers file was read), so such alarms bind from the first frame instead of once the resolver
// thread has answered their requests. Queues nothing; the requests already queued still complete.
void alarm_lookup_operands();
// True while an installation holds the passes off or a pass runs; lets a caller wait for an
// installation to have begun.
bool alarm_passes_held();
// How a deferred operand is queued: hostc_resolve_rec_process unless a test or fuzzer replaces
// it. A result other than 1 means not queued.
extern int32_t (*alarm_queue_operand)(const HostSpec* spec, HostCallback callback, void* alarm,
                                      void* field);
// The number of activations (under the Alarm mutex, or from the alarm thread).
int32_t alarm_activation_count(const Alarm* alarm);

// --- the alarm file (adl.y, alarm_file.cpp) ---

// Reads the file at path, appending each alarm as it completes to the alarm list, and returns
// the alarm list. A missing file shows a warning box and a line on standard output; a syntax
// error stops the reading silently, keeping the alarms before it.
List* adl_parse(const char* path);
// The same for a file's text held in memory (size bytes; NUL bytes are characters like others).
List* adl_parse_buffer(const char* data, size_t size);
// Writes every alarm of the list, one line each, then the lines kept from the file that made
// no alarm. Written atomically: temporary file, fsync, rename. 1 when written, -1 when not.
int32_t alarm_dump(const char* path, const List* list);
// Appends the writer's line of one alarm to buffer; nothing for null.
void alarm_line(const Alarm* alarm, std::string* buffer);
// The exit sequence's write of the alarm list to path. When the last adl_parse of this path
// stopped at a syntax error, the original file is first kept as path.bak (or the first free
// path.bak.N) and a warning names both files. Result as alarm_dump.
int32_t alarm_save(const char* path);
// True when the last adl_parse read its file to the end (or the file did not exist).
bool adl_read_complete();
// How many reads of its file the scanner has made in this process; a long token costs a few, so
// reading stays linear in the file's size.
uint64_t adl_scan_reads();
// Start-up: adl_parse, then alarm_arm_all.
void alarm_load(const char* path);
// Exit: alarm_stop (every queued firing is still handled), then alarm_save.
void alarm_exit(const char* path);

// --- the engine (alarm.cpp) ---

// Makes the empty lists, event queue, wake event and Alarm mutex (again: releases the old
// alarms after stopping the thread).
void alarm_init();
// The capture cycle's alarm step: the binding pass, then the evaluation pass, over network.
struct Network;
void alarm_passes(Network* network);
// The alarm list. Threads other than the one that installs read it under the Alarm mutex
// (alarm_install swaps it under that mutex).
List* alarm_list();
// A new, empty alarm ranking: alarms by their number of activations, used under the Alarm mutex.
struct Ranking;
Ranking* alarm_topn_create();
// Puts every alarm of the alarm list at the head of the pending list.
void alarm_arm_all();
void alarm_bind_pass(Network* network);
void alarm_eval_pass(Network* network);
// The threshold test: the measured figure from frames and bytes of the last second (in 64 bits,
// so the bandwidth figure does not wrap at high rates) against value read as unsigned.
bool alarm_threshold_met(int32_t level, int32_t unit, int32_t value, uint64_t frames,
                         uint64_t bytes);
// Queues a firing for the alarm thread and wakes it.
void alarm_fire(Alarm* alarm);
// The actions of one firing (alarm thread).
void alarm_handle_event(AlarmEvent* event);
// Makes list the alarm list (the Alarm Builder's OK); the list's references pass to the engine.
void alarm_install(List* list);
// The Alarm Builder's working list: a copy (alarm_copy) of every alarm, in list order. It is the
// engine's working list until alarm_install takes it or alarm_edit_cancel releases it. GUI thread.
List* alarm_edit_begin();
// Releases the working list together with its copies (the Alarm Builder's Cancel).
void alarm_edit_cancel();
// The Alarm mutex: guards the event queue, the alarm rankings and the activations lists.
std::mutex& alarm_mutex();
// Starts the alarm thread / handles what is queued and ends it.
void alarm_start();
void alarm_stop();
// Handles every queued event in the calling thread, as the alarm thread's drain does (without
// its wake-up beep); for runs and tests without the thread. The number handled.
int32_t alarm_drain();
// Number of alarms in the pending and active lists (for tests and reports).
int32_t alarm_pending_count();
int32_t alarm_active_count();

// --- helpers ---

// The time as "Tue Mar 04 09:15:07 1997" (local time, 24 characters) into buffer (>= 32 bytes).
void alarm_time_text(int32_t time, char* buffer);
// Splits a command line into arguments: blanks separate, double quotes group, and inside
// quotes a doubled quote stands for one quote. No shell is involved.
std::vector<std::string> alarm_split_command(const char* command);
// Starts argv[0] (searched in PATH) detached from this process, with its environment and
// current directory; the child is reaped. False when it could not be started.
bool alarm_spawn(const std::vector<std::string>& argv);
