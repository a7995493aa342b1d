// The resolver: every known station as a HostEntry in four tables, and a thread that answers
// name, IP address and Ethernet address requests through the host-name service.
#pragma once

#include "core/hashtable.h"
#include "core/netaddr.h"

#include <cstddef>
#include <cstdint>
#include <netdb.h>
#include <vector>

// A private copy of one host-name-service answer. Names and aliases are cut at their first
// space; when the answer lists two or more addresses, the first is left out. Never freed.
struct HostRecord {
    char* name;
    char** aliases; // null-terminated
    int16_t address_type;
    int16_t address_length;
    uint8_t** addresses; // null-terminated, address_length bytes each
};

// A known station. Complete before it is entered in a table and never changed or freed after.
// host is null for ethers entries and for Ethernet and unanswered address requests.
struct HostEntry {
    HostRecord* host;
    char* name;
    NetAddr address;
};

enum : int32_t {
    HOSTSPEC_NAME = 0,
    HOSTSPEC_IP = 1,
    HOSTSPEC_ETHER = 2,
    HOSTSPEC_NONE = 3,
};

// A station operand as written in an alarm definition.
struct HostSpec {
    int32_t kind; // HOSTSPEC_*
    NetAddr address;
    char* name;
};

// Receives the result of a request in the resolver thread: the entry, or null when the station
// could not be identified, and the request's two arguments unchanged.
using HostCallback = void (*)(HostEntry* entry, void* argument1, void* argument2);

// One queued request; made by the queueing functions, freed by the resolver after its callback.
struct ResolveRequest {
    int32_t kind; // 0 name, 1 IP address, 2 Ethernet address
    NetAddr address;
    char* name;
    HostCallback callback;
    void* argument1;
    void* argument2;
};

// Growable scratch memory for one host-name-service answer.
using HostNameBuffer = std::vector<char>;

// The host-name service. Each call fills *result (pointing into *buffer, which it may grow) and
// returns result, or returns null when there is no answer. Only the resolver thread calls it.
struct HostNameService {
    const hostent* (*by_name)(const char* name, hostent* result, HostNameBuffer* buffer);
    const hostent* (*by_address)(const void* bytes, int32_t length, int32_t family, hostent* result,
                                 HostNameBuffer* buffer);
};

// The system's service (gethostbyname_r, gethostbyaddr_r).
extern const HostNameService hostc_system_service;

// Makes the four tables, the request queue, the request event and the "Hostc mutex", and installs
// the model's known-station and vendor look-ups. Call with no resolver thread running; calling
// again starts from empty tables (the old ones are kept, never freed).
void hostc_init();

// Start-up steps in the form of the start-up hooks: ethers_read into the Ethernet tables, and
// manf_read kept for the whole run as node creation's vendor table.
void hostc_read_ethers(const char* path);
void hostc_read_manufacturers(const char* path);

// Selects the host-name service (null: the system's). Call while no resolver thread runs.
void hostc_set_service(const HostNameService* service);

// Makes the vendor look-up of node creation use this manufacturers table (from manf_read).
void hostc_set_manufacturers(const HashTable* manufacturers);

// The resolver thread's body: serves the queue until hostc_stop. Requests queued earlier are
// served as soon as it runs.
void hostc_resolve();

// Starts the resolver thread once; later calls do nothing while it runs.
void hostc_start();
// Asks the resolver thread to end after the request it is serving, and joins it. Requests still
// queued are dropped without their callbacks. Does nothing when no thread runs.
void hostc_stop();

// Queues a request for a HostSpec by its kind. 1 when queued, 0 for a null spec; -1 for any other
// kind, after writing a diagnostic on standard error.
int32_t hostc_resolve_rec_process(const HostSpec* spec, HostCallback callback, void* argument1,
                                  void* argument2);
// Queues a request for a typed text: one with a colon is an Ethernet address (kind 2), any other
// a host name (kind 0). 1 when queued.
int32_t hostc_resolve_text(const char* text, HostCallback callback, void* argument1,
                           void* argument2);
// Queue a request of kind 1 (IP) or 2 (Ethernet) with a copy of the address. 1 when queued.
int32_t hostc_resolve_addr(const NetAddr* address, HostCallback callback, void* argument1,
                           void* argument2);
int32_t hostc_resolve_ether(const NetAddr* address, HostCallback callback, void* argument1,
                            void* argument2);

// Look-ups, from any thread; each returns the entry or null.
HostEntry* hostc_find_ether(const NetAddr* address);
HostEntry* hostc_find_ip(const NetAddr* address);
HostEntry* hostc_find_name(const char* name);
// A text with a colon is parsed as an Ethernet address and looked up by address; any other text
// is looked up in the Ethernet names.
HostEntry* hostc_find_text(const char* text);
// The station name of an entry (null for none), and the manufacturer word of a 3-byte prefix
// (null when unknown): how the model names new nodes.
const char* hostc_host_name(const HostEntry* host);
const char* hostc_find_vendor(const NetAddr* prefix);

// Every entry of the Ethernet name table, bucket 0 to 255 and each bucket's chain in order.
std::vector<HostEntry*> hostc_ether_names();

// Enters an entry made from the ethers file into both Ethernet tables (start-up, main thread).
void hostc_add_ether(HostEntry* entry);

// A new HostSpec of kind HOSTSPEC_NONE with a zero address of the current type and no name.
HostSpec* hostspec_create();
