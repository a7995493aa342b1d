// The resolver: four tables of known stations and the thread that serves look-up requests.
#include "hosts/hostc.h"

#include "core/addr_index.h"
#include "core/event.h"
#include "core/hutil.h"
#include "core/q.h"
#include "hosts/parse.h"
#include "model/net.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// The answer buffer starts at 1024 bytes and doubles up to 1048576, which is ten doublings. A
// service answer that does not fit even then counts as no answer.
enum : int32_t { LAST_FAILED_MAX = 256, ANSWER_BUFFER_INITIAL = 1024, ANSWER_BUFFER_MAX = 1 << 20 };

constexpr const char* kInvalidSpec =
    "hostc_resolve_rec_process: invalid                             request\n";
constexpr const char* kNullRequest =
    "hostc_resolve:                         NULL request received from queue\n";
constexpr const char* kInvalidKind =
    "hostc_resolve:                                     Request type invalid\n";

// Every member is made by hostc_init while no resolver thread runs.
struct Hostc {
    HashTable* ip_names;        // host name or alias -> HostEntry
    HashTable* ip_addresses;    // IP NetAddr -> HostEntry
    HashTable* ether_names;     // station name -> HostEntry
    HashTable* ether_addresses; // Ethernet NetAddr -> HostEntry
    Queue* queue;               // ResolveRequest, guarded by mutex
    Event* request_event;       // manual reset: set by every queueing call
    std::mutex* mutex;          // the "Hostc mutex"
};
// All members are null until hostc_init has run. find_in, enqueue, hostc_start and hostc_add_ether
// test for that, so calls made too early return without effect.
Hostc hostc{};

// The tables are read by the capture and user-interface threads while the resolver thread adds
// to them; lookups share this lock, insertions hold it alone, briefly.
std::shared_mutex tables_lock;

// A plain pointer that the resolver thread reads without a lock, so it may change only while that
// thread is not running.
const HostNameService* service = &hostc_system_service;
// Node creation's vendor look-up: the manufacturers table, and its Ethernet entries again in a
// flat index by their six bytes. The table's 256 chains hold tens of thousands of prefixes, so
// finding one there walks about a hundred entries, once for every new station.
struct Vendors {
    // Borrowed, not owned. It answers prefixes of other address types through manf_find.
    const HashTable* table;
    // The values point at the strings held by the table, so the table must live as long as this
    // index.
    std::unordered_map<uint64_t, const char*> ether;
};
// Null until the first hostc_set_manufacturers. A reader loads it once and works on that one
// index, so a replacement made meanwhile cannot mix two tables in one look-up.
std::atomic<const Vendors*> vendors{nullptr};
// Every index made, kept for the run: a look-up may still read the one it loaded.
std::mutex vendors_lock;
std::vector<std::unique_ptr<Vendors>> vendors_made;

// Left running at exit unless hostc_stop joined it, so it is never destroyed while joinable.
std::thread* resolver_thread = nullptr;
// Tested before each wait, after each wait and between requests, so a stop takes effect once the
// request in hand is finished.
std::atomic<bool> stop_requested{false};

void* text_copy(const void* text) {
    return hutil_strdup(static_cast<const char*>(text));
}

HashTable* name_table() {
    return hashtable_create_ops({.hash = hashtable_name_hash, .key_copy = text_copy});
}

HashTable* address_table() {
    return hashtable_create_ops(
        {.hash = netaddr_hash, .compare = netaddr_compare, .key_copy = netaddr_clone});
}

// The lock covers the search and not the use of the result. That is enough because an entry is
// complete before it is inserted and is neither changed nor freed afterwards.
HostEntry* find_in(const HashTable* table, const void* key) {
    if (table == nullptr || key == nullptr) {
        return nullptr;
    }
    std::shared_lock<std::shared_mutex> g(tables_lock);
    return static_cast<HostEntry*>(hashtable_get(table, key));
}

// Repeats the call with a doubled buffer for as long as the library reports ERANGE. The strings
// and addresses of the answer lie in the buffer, so they must be copied out (record_copy) before
// the next call reuses it. A grown buffer stays grown for later requests.
const hostent* system_by_name(const char* name, hostent* result, HostNameBuffer* buffer) {
    if (buffer->size() < ANSWER_BUFFER_INITIAL) {
        buffer->resize(ANSWER_BUFFER_INITIAL);
    }
    for (;;) {
        hostent* answer = nullptr;
        int h_error = 0;
        int rc = gethostbyname_r(name, result, buffer->data(), buffer->size(), &answer, &h_error);
        if (rc == ERANGE && buffer->size() < ANSWER_BUFFER_MAX) {
            buffer->resize(buffer->size() * 2);
            continue;
        }
        // An unknown name can come back as rc 0 with a null answer, so both cases end as null.
        // h_error is not consulted: a temporary failure looks the same to the caller as a name
        // that does not exist.
        return rc == 0 ? answer : nullptr;
    }
}

// The same grow-and-retry scheme as system_by_name. The length is in bytes and must suit the
// family, which is 4 for AF_INET.
const hostent* system_by_address(const void* bytes, int32_t length, int32_t family, hostent* result,
                                 HostNameBuffer* buffer) {
    if (buffer->size() < ANSWER_BUFFER_INITIAL) {
        buffer->resize(ANSWER_BUFFER_INITIAL);
    }
    for (;;) {
        hostent* answer = nullptr;
        int h_error = 0;
        int rc = gethostbyaddr_r(bytes, static_cast<socklen_t>(length), family, result,
                                 buffer->data(), buffer->size(), &answer, &h_error);
        if (rc == ERANGE && buffer->size() < ANSWER_BUFFER_MAX) {
            buffer->resize(buffer->size() * 2);
            continue;
        }
        return rc == 0 ? answer : nullptr;
    }
}

// A copy of text up to its first space.
char* dup_word(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    size_t n = std::strcspn(text, " ");
    // No terminator is written here: the code counts on hutil_alloc returning zeroed memory. For
    // "gate way", n is 4, and the fifth byte ends the copy.
    auto* copy = static_cast<char*>(hutil_alloc(n + 1));
    std::memcpy(copy, text, n);
    return copy;
}

// Deep-copies the answer, since the original lives in the scratch buffer. Both pointer arrays get
// one slot more than they have items, and that slot is left as hutil_alloc made it to serve as the
// null end mark.
HostRecord* record_copy(const hostent* answer) {
    auto* record = static_cast<HostRecord*>(hutil_alloc(sizeof(HostRecord)));
    record->name = dup_word(answer->h_name);
    size_t aliases = 0;
    while (answer->h_aliases != nullptr && answer->h_aliases[aliases] != nullptr) {
        ++aliases;
    }
    record->aliases = static_cast<char**>(hutil_alloc((aliases + 1) * sizeof(char*)));
    for (size_t i = 0; i < aliases; ++i) {
        record->aliases[i] = dup_word(answer->h_aliases[i]);
    }
    record->address_type = static_cast<int16_t>(answer->h_addrtype);
    record->address_length = static_cast<int16_t>(answer->h_length);
    size_t addresses = 0;
    while (answer->h_addr_list != nullptr && answer->h_addr_list[addresses] != nullptr) {
        ++addresses;
    }
    // With three addresses, first is 1, so three slots are made: the second and third address and
    // the end mark. A single address is kept, with first at 0. With none, the array holds the end
    // mark alone.
    size_t first = addresses >= 2 ? 1 : 0;
    record->addresses =
        static_cast<uint8_t**>(hutil_alloc((addresses - first + 1) * sizeof(uint8_t*)));
    size_t length = answer->h_length > 0 ? static_cast<size_t>(answer->h_length) : 0;
    for (size_t i = first; i < addresses; ++i) {
        // Asks for at least one byte, so that an answer with a zero length still gets a non-null
        // pointer and does not look like the end of the list.
        auto* copy = static_cast<uint8_t*>(hutil_alloc(length > 0 ? length : 1));
        std::memcpy(copy, answer->h_addr_list[i], length);
        record->addresses[i - first] = copy;
    }
    return record;
}

// Leaves host and name for the caller to fill in before entry_enter makes the entry visible to
// other threads. Without an address the entry takes the current type, which resolve_name then
// replaces.
HostEntry* entry_create(const NetAddr* address) {
    auto* entry = static_cast<HostEntry*>(hutil_alloc(sizeof(HostEntry)));
    if (address != nullptr) {
        netaddr_copy(address, &entry->address);
    } else {
        netaddr_init(&entry->address, netaddr_current_type);
    }
    return entry;
}

char* address_text(const NetAddr* address) {
    char text[NETADDR_TEXT_MAX] = "";
    netaddr_format(address, text);
    return hutil_strdup(text);
}

// Completes a new entry and enters it in the tables of its address type.
void entry_enter(HostEntry* entry) {
    const AddrType* type = entry->address.type;
    if (type != nullptr && type->id == ADDRTYPE_ETHER) {
        // Both insertions happen under one hold of the lock, so a reader never finds the station
        // by address while its name is still absent.
        std::unique_lock<std::shared_mutex> g(tables_lock);
        hashtable_insert(hostc.ether_addresses, &entry->address, entry);
        if (entry->name != nullptr) {
            hashtable_insert(hostc.ether_names, entry->name, entry);
        }
        return;
    }
    HostRecord* record = entry->host;
    // An IP request without an answer: the entry is entered by address only. Its name is just the
    // address as text and does not go into the name table.
    if (record == nullptr) {
        std::unique_lock<std::shared_mutex> g(tables_lock);
        hashtable_insert(hostc.ip_addresses, &entry->address, entry);
        return;
    }
    // The first kept address of the answer becomes the entry's address, provided its length fits
    // the type. This must come before the insertions, because the address is a table key and
    // readers may see the entry from then on.
    if (record->addresses[0] != nullptr && type != nullptr &&
        record->address_length == type->length) {
        std::memcpy(entry->address.bytes, record->addresses[0], static_cast<size_t>(type->length));
    }
    // Shares the record's string instead of copying it, so neither may be freed on its own.
    entry->name = record->name;
    std::unique_lock<std::shared_mutex> g(tables_lock);
    hashtable_insert(hostc.ip_names, entry->name, entry);
    for (char** alias = record->aliases; *alias != nullptr; ++alias) {
        // An alias is entered only when the name is still free, so it cannot take a name away from
        // a host already known.
        if (hashtable_find_key(hostc.ip_names, *alias) == nullptr) {
            hashtable_insert(hostc.ip_names, *alias, entry);
        }
    }
    // The first entry for an address keeps it. A second host name that resolves to the same
    // address is reachable by name, while look-ups by address go on returning the earlier entry.
    if (hashtable_find_key(hostc.ip_addresses, &entry->address) == nullptr) {
        hashtable_insert(hostc.ip_addresses, &entry->address, entry);
    }
}

// Needs no service: an unknown station is named by its own address text. Look-up and insertion
// take the lock separately, which creates no duplicates as long as the resolver thread is the one
// place where requests are turned into entries.
HostEntry* resolve_ether(const NetAddr* address) {
    if (HostEntry* known = hostc_find_ether(address)) {
        return known;
    }
    HostEntry* entry = entry_create(address);
    entry->name = address_text(&entry->address);
    entry_enter(entry);
    return entry;
}

HostEntry* resolve_name(const char* name, char* last_failed, HostNameBuffer* buffer) {
    if (name == nullptr) {
        return nullptr;
    }
    if (HostEntry* known = hostc_find_name(name)) {
        return known;
    }
    // Remembers just one failed name, and a success in between does not clear it. Asking for x, x
    // sends one query to the service; if y fails too, x, y, x sends three.
    if (std::strcmp(name, last_failed) == 0) {
        return nullptr;
    }
    hostent result{};
    const hostent* answer = service->by_name(name, &result, buffer);
    if (answer == nullptr) {
        hutil_copy_text(last_failed, name, LAST_FAILED_MAX);
        return nullptr;
    }
    HostEntry* entry = entry_create(nullptr);
    // The type must be IP whatever the current type is: entry_enter chooses the tables by it and
    // compares its length with that of the answer.
    netaddr_init(&entry->address, ADDRTYPE_IP);
    entry->host = record_copy(answer);
    entry_enter(entry);
    return entry;
}

// Unlike a failed name, an address without an answer still yields an entry, named by its text.
// Being in the table, it also keeps the service from being asked about that address again.
HostEntry* resolve_address(const NetAddr* address, HostNameBuffer* buffer) {
    if (HostEntry* known = hostc_find_ip(address)) {
        return known;
    }
    HostEntry* entry = entry_create(address);
    hostent result{};
    const int32_t length = address->type ? address->type->length : 0;
    const hostent* answer =
        service->by_address(netaddr_bytes(address), length, AF_INET, &result, buffer);
    if (answer != nullptr) {
        entry->host = record_copy(answer);
    } else {
        entry->name = address_text(&entry->address);
    }
    entry_enter(entry);
    return entry;
}

// Runs in the resolver thread with neither the request mutex nor the table lock held, so a slow
// service call does not hold up queueing or look-ups.
HostEntry* resolve_request(const ResolveRequest* request, char* last_failed,
                           HostNameBuffer* buffer) {
    switch (request->kind) {
    case HOSTSPEC_NAME:
        return resolve_name(request->name, last_failed, buffer);
    case HOSTSPEC_IP:
        // An Ethernet address cannot be asked of the host-name service: name it as kind 2 does.
        if (netaddr_is_ether(&request->address)) {
            return resolve_ether(&request->address);
        }
        return resolve_address(&request->address, buffer);
    case HOSTSPEC_ETHER:
        return resolve_ether(&request->address);
    default:
        std::fputs(kInvalidKind, stderr);
        return nullptr;
    }
}

// Leaves argument1 and argument2 alone: they belong to whoever queued the request.
void request_free(ResolveRequest* request) {
    hutil_free(request->name);
    hutil_free(request);
}

// Takes over the request. Before hostc_init there is no queue to put it in, so it is freed and 0
// is returned.
int32_t enqueue(ResolveRequest* request) {
    int32_t queued = 0;
    if (hostc.mutex == nullptr) {
        request_free(request);
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(*hostc.mutex);
        queued = q_put(hostc.queue, request) == 1 ? 1 : 0;
    }
    // Set after the request is in the queue. The resolver resets the event before it drains, so
    // either the running drain finds the request or the event is still set for the next wait; the
    // other order could leave a request waiting.
    hostc.request_event->set();
    return queued;
}

// Copies the address and the name, so the caller may reuse or release its own as soon as the
// queueing call returns. The two arguments are passed on as bare pointers and must stay valid
// until the callback.
ResolveRequest* request_create(int32_t kind, const NetAddr* address, const char* name,
                               HostCallback callback, void* argument1, void* argument2) {
    auto* r = static_cast<ResolveRequest*>(hutil_alloc(sizeof(ResolveRequest)));
    r->kind = kind;
    if (address != nullptr) {
        netaddr_copy(address, &r->address);
    }
    r->name = hutil_strdup(name);
    r->callback = callback;
    r->argument1 = argument1;
    r->argument2 = argument2;
    return r;
}

// Takes the next request under the mutex; false when the queue is empty.
bool take_request(void** data) {
    // The mutex is held for the removal alone and released before the request is served.
    std::lock_guard<std::mutex> g(*hostc.mutex);
    return q_get(hostc.queue, data) == 1;
}

} // namespace

const HostNameService hostc_system_service = {.by_name = system_by_name,
                                              .by_address = system_by_address};

void hostc_init() {
    hostc.ip_names = name_table();
    hostc.ip_addresses = address_table();
    hostc.ether_names = name_table();
    hostc.ether_addresses = address_table();
    hostc.queue = q_create();
    hostc.request_event = new Event(true, false);
    // enqueue takes a non-null mutex as the sign that the queue and the event exist too, so it is
    // made after them.
    hostc.mutex = new std::mutex; // "Hostc mutex"
}

// ethers_read enters its stations through hostc_add_ether, so hostc_init must come first. Its
// result is dropped: a file that cannot be opened adds no stations and raises no error.
void hostc_read_ethers(const char* path) {
    ethers_read(path);
}

// manf_read returns a table even when the file cannot be opened. The table is then empty and
// vendor look-ups give null.
void hostc_read_manufacturers(const char* path) {
    hostc_set_manufacturers(manf_read(path));
}

void hostc_set_service(const HostNameService* s) {
    service = s ? s : &hostc_system_service;
}

// Builds the complete index before publishing it, so node creation can go on looking up vendors in
// the old one meanwhile. A null table is accepted and makes later look-ups return null.
void hostc_set_manufacturers(const HashTable* table) {
    auto made = std::make_unique<Vendors>(Vendors{table, {}});
    if (table != nullptr) {
        made->ether.reserve(static_cast<size_t>(table->count));
        hashtable_each(table, [&](const void* key, void* value) {
            const auto* address = static_cast<const NetAddr*>(key);
            if (netaddr_is_ether(address)) {
                made->ether.emplace(AddrIndex::key6(address->bytes),
                                    static_cast<const char*>(value));
            }
        });
    }
    std::lock_guard<std::mutex> g(vendors_lock);
    // The release store pairs with the acquire load in hostc_find_vendor: a reader that sees the
    // new pointer also sees the filled index.
    vendors.store(made.get(), std::memory_order_release);
    // Moving the unique_ptr hands over ownership without moving the Vendors object, so the pointer
    // just published stays valid.
    vendors_made.push_back(std::move(made));
}

// last_failed and buffer are locals of this one thread and need no lock. They last as long as the
// run, so a restarted resolver has forgotten the last failed name.
void hostc_resolve() {
    char last_failed[LAST_FAILED_MAX] = "";
    HostNameBuffer buffer;
    while (!stop_requested.load()) {
        hostc.request_event->wait();
        // hostc_stop sets the event merely to end the wait, so the flag is tested again before any
        // request is taken.
        if (stop_requested.load()) {
            break;
        }
        // Reset before draining: a request queued meanwhile sets the event for the next pass.
        hostc.request_event->reset();
        void* data = nullptr;
        while (!stop_requested.load() && take_request(&data)) {
            if (data == nullptr) {
                std::fputs(kNullRequest, stderr);
                continue;
            }
            auto* request = static_cast<ResolveRequest*>(data);
            HostEntry* entry = resolve_request(request, last_failed, &buffer);
            // The callback runs before the request is freed and with no lock held, so it may look
            // up stations or queue further requests itself. While it runs, no other request is
            // served.
            if (request->callback != nullptr) {
                request->callback(entry, request->argument1, request->argument2);
            }
            request_free(request);
            data = nullptr;
        }
        std::this_thread::yield();
    }
}

// Does nothing before hostc_init, when there is no event to wait on. resolver_thread is a plain
// pointer, so calls to start and stop must not overlap.
void hostc_start() {
    if (resolver_thread != nullptr || hostc.request_event == nullptr) {
        return;
    }
    stop_requested.store(false);
    resolver_thread = new std::thread(hostc_resolve);
}

void hostc_stop() {
    if (resolver_thread == nullptr) {
        return;
    }
    // The flag goes first and the event second, so a waiting thread wakes to find the flag set.
    // Should the thread reset the event just after this set, it still tests the flag before it
    // waits again, and the join does not hang.
    stop_requested.store(true);
    hostc.request_event->set();
    resolver_thread->join();
    delete resolver_thread;
    resolver_thread = nullptr;
    void* data = nullptr;
    // With the thread joined, nothing else takes requests, so what is left can be freed here.
    while (take_request(&data)) {
        if (data != nullptr) {
            request_free(static_cast<ResolveRequest*>(data));
        }
    }
    // Lets hostc_resolve run again, even when called directly instead of through hostc_start. The
    // event may still be set; the next run then starts with a pass over whatever the queue holds.
    stop_requested.store(false);
}

int32_t hostc_resolve_rec_process(const HostSpec* spec, HostCallback callback, void* argument1,
                                  void* argument2) {
    if (spec == nullptr) {
        return 0;
    }
    // A spec fresh from hostspec_create has kind HOSTSPEC_NONE and ends in the default branch with
    // -1. A name spec without a name gets 0 from hostc_resolve_text.
    switch (spec->kind) {
    case HOSTSPEC_NAME:
        return hostc_resolve_text(spec->name, callback, argument1, argument2);
    case HOSTSPEC_IP:
        return hostc_resolve_addr(&spec->address, callback, argument1, argument2);
    case HOSTSPEC_ETHER:
        return hostc_resolve_ether(&spec->address, callback, argument1, argument2);
    default:
        std::fputs(kInvalidSpec, stderr);
        return -1;
    }
}

int32_t hostc_resolve_text(const char* text, HostCallback callback, void* argument1,
                           void* argument2) {
    if (text == nullptr) {
        return 0;
    }
    if (std::strchr(text, ':') != nullptr) {
        // A colon marks a station address typed in its text form.
        NetAddr address{};
        netaddr_init(&address, ADDRTYPE_ETHER);
        netaddr_parse(&address, text);
        // The address is a local variable, which is fine here because request_create copies it.
        return enqueue(
            request_create(HOSTSPEC_ETHER, &address, nullptr, callback, argument1, argument2));
    }
    return enqueue(request_create(HOSTSPEC_NAME, nullptr, text, callback, argument1, argument2));
}

int32_t hostc_resolve_addr(const NetAddr* address, HostCallback callback, void* argument1,
                           void* argument2) {
    if (address == nullptr) {
        return 0;
    }
    return enqueue(request_create(HOSTSPEC_IP, address, nullptr, callback, argument1, argument2));
}

int32_t hostc_resolve_ether(const NetAddr* address, HostCallback callback, void* argument1,
                            void* argument2) {
    if (address == nullptr) {
        return 0;
    }
    return enqueue(
        request_create(HOSTSPEC_ETHER, address, nullptr, callback, argument1, argument2));
}

HostEntry* hostc_find_ether(const NetAddr* address) {
    return find_in(hostc.ether_addresses, address);
}

HostEntry* hostc_find_ip(const NetAddr* address) {
    return find_in(hostc.ip_addresses, address);
}

// Searches the IP host names and aliases only; station names from the ethers file are found
// through hostc_find_text.
HostEntry* hostc_find_name(const char* name) {
    return find_in(hostc.ip_names, name);
}

HostEntry* hostc_find_text(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    if (std::strchr(text, ':') != nullptr) {
        NetAddr address{};
        netaddr_init(&address, ADDRTYPE_ETHER);
        netaddr_parse(&address, text);
        return hostc_find_ether(&address);
    }
    return find_in(hostc.ether_names, text);
}

std::vector<HostEntry*> hostc_ether_names() {
    std::vector<HostEntry*> out;
    if (hostc.ether_names == nullptr) {
        return out;
    }
    // The caller gets a snapshot of pointers that it can use without the lock. Stations entered
    // later are not in it.
    std::shared_lock<std::shared_mutex> g(tables_lock);
    out.reserve(static_cast<size_t>(hostc.ether_names->count));
    hashtable_each(hostc.ether_names,
                   [&out](void*, void* value) { out.push_back(static_cast<HostEntry*>(value)); });
    return out;
}

// The tables keep the entry itself, so the caller must neither change nor free it afterwards.
// Before hostc_init the call does nothing.
void hostc_add_ether(HostEntry* entry) {
    if (entry == nullptr || hostc.ether_addresses == nullptr) {
        return;
    }
    std::unique_lock<std::shared_mutex> g(tables_lock);
    hashtable_insert(hostc.ether_addresses, &entry->address, entry);
    if (entry->name != nullptr) {
        hashtable_insert(hostc.ether_names, entry->name, entry);
    }
}

HostSpec* hostspec_create() {
    auto* spec = static_cast<HostSpec*>(hutil_alloc(sizeof(HostSpec)));
    spec->kind = HOSTSPEC_NONE;
    netaddr_init(&spec->address, netaddr_current_type);
    return spec;
}

const char* hostc_host_name(const HostEntry* host) {
    return host ? host->name : nullptr;
}

const char* hostc_find_vendor(const NetAddr* prefix) {
    const Vendors* v = vendors.load(std::memory_order_acquire);
    if (v == nullptr || prefix == nullptr || prefix->type == nullptr) {
        return nullptr;
    }
    if (v->table != nullptr && netaddr_is_ether(prefix)) {
        // All six bytes form the key, not just the first three, so the remaining bytes of the
        // prefix must equal those of the table's entry. A miss is final and does not fall through
        // to the slower chain walk.
        const auto found = v->ether.find(AddrIndex::key6(prefix->bytes));
        return found == v->ether.end() ? nullptr : found->second;
    }
    return manf_find(v->table, prefix);
}
