// Chained hash table of 256 buckets whose hashing, comparison and copying are set per table.
#pragma once

#include <bit>
#include <cstdint>

// Behaviour of one table. Any member may be null: hash defaults to the string hash, compare to
// strcmp, and the copies to keeping the reference as given. A release runs only when the
// matching copy was given (it frees what the copy made).
struct HashTableOps {
    int32_t (*hash)(const void* key);
    int32_t (*compare)(const void* stored_key, const void* probe_key);
    void* (*key_copy)(const void* key);
    void* (*value_copy)(const void* value);
    void (*key_release)(void* stored_key);
    void (*value_release)(void* stored_value);
};

struct HashEntry {
    HashEntry* next;
    void* key;
    void* value;
};

enum : int32_t {
    HASHTABLE_BUCKETS = 256,
    HASHTABLE_SMALL = 8, // entries kept in one chain before the buckets are made
};

// Invariant: the visit order is bucket (hash(key) & 0xFF) ascending, each bucket newest first;
// count is the number of entries. Entries are never removed. A table of at most HASHTABLE_SMALL
// entries keeps them in one chain, small, already in visit order, and buckets is null; the next
// insert makes the 256 buckets (and the occupancy map) and moves the entries there, in order.
struct HashTable {
    int32_t count;
    HashTableOps ops;
    HashEntry* small;
    HashEntry** buckets; // HASHTABLE_BUCKETS chains, or null while the table is small
    // One bit per non-empty bucket, so that a walk over a sparse table skips the empty ones.
    uint64_t occupied[HASHTABLE_BUCKETS / 64];
};

// A new empty table with the given functions (null ones take the defaults). Can't fail.
HashTable* hashtable_create(int32_t (*hash)(const void*),
                            int32_t (*compare)(const void*, const void*),
                            void* (*key_copy)(const void*), void* (*value_copy)(const void*));
// The same from a full behaviour table (releases included).
HashTable* hashtable_create_ops(const HashTableOps& ops);

// Stores value under key. An existing equal key gets the new value reference (the old one is not
// released) and the result is 1; otherwise a new entry with key_copy(key) goes to the front of
// its bucket and the result is 0.
int32_t hashtable_insert(HashTable* table, const void* key, void* value);

// As hashtable_insert, but stores value_copy(value) and releases a replaced value.
int32_t hashtable_insert_copy(HashTable* table, const void* key, void* value);

// As hashtable_insert for a key the caller knows is not in the table yet: skips the search.
void hashtable_insert_new(HashTable* table, const void* key, void* value);

// A table and its entries in memory the caller keeps for the table's lifetime (records made by
// the hundred thousand): hashtable_init makes an empty table in table (behaviour as
// hashtable_create_ops) and hashtable_insert_new_into links entry as hashtable_insert_new would
// link a new one. Such a table is never given to hashtable_destroy.
void hashtable_init(HashTable* table, const HashTableOps& ops);
void hashtable_insert_new_into(HashTable* table, HashEntry* entry, const void* key, void* value);

// Starts loading the chain head an insert of key will read (a cache miss in a large table), so
// that the caller's other work overlaps with it.
void hashtable_prefetch(const HashTable* table, const void* key);

// Frees the entries, the buckets and the table itself; keys and values are left alone.
void hashtable_destroy(HashTable* table);

// 1 and the stored value of the first equal key in its bucket; 0 and null otherwise.
int32_t hashtable_lookup(const HashTable* table, const void* key, void** value);

// The stored value for key, or null. Same search as hashtable_lookup.
void* hashtable_get(const HashTable* table, const void* key);

// The stored key equal to key, or null.
void* hashtable_find_key(const HashTable* table, const void* key);

// Calls f(stored key, stored value) for every entry, bucket 0 to 255, each bucket newest first;
// f is any callable.
template <class F> void hashtable_each(const HashTable* table, F&& f) {
    if (table->buckets == nullptr) {
        for (HashEntry* e = table->small; e != nullptr; e = e->next) {
            f(e->key, e->value);
        }
        return;
    }
    for (int32_t word = 0; word < HASHTABLE_BUCKETS / 64; ++word) {
        for (uint64_t bits = table->occupied[word]; bits != 0; bits &= bits - 1) {
            const int32_t b = word * 64 + std::countr_zero(bits);
            for (HashEntry* e = table->buckets[b]; e != nullptr; e = e->next) {
                f(e->key, e->value);
            }
        }
    }
}

// Hash functions of the system (signed 32-bit, left shifts drop the high bits, characters
// sign-extended before the exclusive-or).
int32_t hashtable_string_hash(const void* text);
int32_t hashtable_name_hash(const void* text);
int32_t hashtable_reference_hash(const void* key);
int32_t hashtable_reference_compare(const void* a, const void* b);
