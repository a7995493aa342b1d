// Chained hash table: one chain while small, then 256 buckets; entries prepended, never removed.
#include "core/hashtable.h"

#include "core/hutil.h"

#include <cstring>

namespace {

int32_t default_compare(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

uint32_t shl(uint32_t h, int n) {
    return h << n;
}

int32_t bucket_of(const HashTable* table, const void* key) {
    return table->ops.hash(key) & 0xFF;
}

HashEntry* find_entry(const HashTable* table, const void* key) {
    HashEntry* e = table->buckets != nullptr ? table->buckets[bucket_of(table, key)] : table->small;
    for (; e != nullptr; e = e->next) {
        if (table->ops.compare(e->key, key) == 0) {
            return e;
        }
    }
    return nullptr;
}

// Moves the small chain into the 256 buckets. The chain is in visit order, so appending each
// entry to its bucket keeps every bucket newest first.
void make_buckets(HashTable* table) {
    auto** buckets = static_cast<HashEntry**>(hutil_alloc(sizeof(HashEntry*) * HASHTABLE_BUCKETS));
    HashEntry* tails[HASHTABLE_BUCKETS] = {};
    for (HashEntry* e = table->small; e != nullptr;) {
        HashEntry* next = e->next;
        const int32_t b = bucket_of(table, e->key);
        e->next = nullptr;
        if (tails[b] == nullptr) {
            buckets[b] = e;
        } else {
            tails[b]->next = e;
        }
        tails[b] = e;
        table->occupied[b / 64] |= uint64_t{1} << (b % 64);
        e = next;
    }
    table->small = nullptr;
    table->buckets = buckets;
}

// Links a complete entry into its place: the front of its bucket, or in the small chain before
// the first entry of the same or a later bucket.
void link_entry(HashTable* table, HashEntry* entry, int32_t b) {
    if (table->buckets == nullptr && table->count >= HASHTABLE_SMALL) {
        make_buckets(table);
    }
    if (table->buckets != nullptr) {
        entry->next = table->buckets[b];
        table->buckets[b] = entry;
        table->occupied[b / 64] |= uint64_t{1} << (b % 64);
    } else {
        HashEntry** at = &table->small;
        while (*at != nullptr && bucket_of(table, (*at)->key) < b) {
            at = &(*at)->next;
        }
        entry->next = *at;
        *at = entry;
    }
    table->count++;
}

HashEntry* fill_entry(HashTable* table, HashEntry* entry, const void* key, void* value) {
    entry->key = table->ops.key_copy ? table->ops.key_copy(key) : const_cast<void*>(key);
    entry->value = value;
    return entry;
}

HashEntry* new_entry(HashTable* table, const void* key, void* value) {
    return fill_entry(table, static_cast<HashEntry*>(hutil_alloc(sizeof(HashEntry))), key, value);
}

int32_t insert(HashTable* table, const void* key, void* value, bool copy_value) {
    HashEntry* e = find_entry(table, key);
    if (e != nullptr) {
        if (copy_value) {
            void* old = e->value;
            e->value = table->ops.value_copy ? table->ops.value_copy(value) : value;
            if (table->ops.value_release != nullptr && old != nullptr) {
                table->ops.value_release(old);
            }
        } else {
            e->value = value;
        }
        return 1;
    }
    // Complete the entry before linking it, so a reader of the chain sees old or new.
    link_entry(
        table,
        new_entry(table, key,
                  (copy_value && table->ops.value_copy) ? table->ops.value_copy(value) : value),
        bucket_of(table, key));
    return 0;
}

} // namespace

HashTable* hashtable_create_ops(const HashTableOps& ops) {
    auto* t = static_cast<HashTable*>(hutil_alloc(sizeof(HashTable)));
    hashtable_init(t, ops);
    return t;
}

void hashtable_init(HashTable* t, const HashTableOps& ops) {
    *t = HashTable{};
    t->ops = ops;
    if (t->ops.hash == nullptr) {
        t->ops.hash = hashtable_string_hash;
    }
    if (t->ops.compare == nullptr) {
        t->ops.compare = default_compare;
    }
    if (t->ops.key_copy == nullptr) {
        t->ops.key_release = nullptr;
    } else if (t->ops.key_release == nullptr) {
        t->ops.key_release = hutil_free;
    }
    if (t->ops.value_copy == nullptr) {
        t->ops.value_release = nullptr;
    } else if (t->ops.value_release == nullptr) {
        t->ops.value_release = hutil_free;
    }
}

HashTable* hashtable_create(int32_t (*hash)(const void*),
                            int32_t (*compare)(const void*, const void*),
                            void* (*key_copy)(const void*), void* (*value_copy)(const void*)) {
    return hashtable_create_ops(
        {.hash = hash, .compare = compare, .key_copy = key_copy, .value_copy = value_copy});
}

int32_t hashtable_insert(HashTable* table, const void* key, void* value) {
    return insert(table, key, value, false);
}

int32_t hashtable_insert_copy(HashTable* table, const void* key, void* value) {
    return insert(table, key, value, true);
}

void hashtable_insert_new(HashTable* table, const void* key, void* value) {
    link_entry(table, new_entry(table, key, value), bucket_of(table, key));
}

void hashtable_insert_new_into(HashTable* table, HashEntry* entry, const void* key, void* value) {
    link_entry(table, fill_entry(table, entry, key, value), bucket_of(table, key));
}

void hashtable_prefetch(const HashTable* table, const void* key) {
    if (table->buckets != nullptr) {
        __builtin_prefetch(&table->buckets[bucket_of(table, key)], 1);
    }
}

void hashtable_destroy(HashTable* table) {
    if (table == nullptr) {
        return;
    }
    auto free_chain = [](HashEntry* e) {
        while (e != nullptr) {
            HashEntry* next = e->next;
            hutil_free(e);
            e = next;
        }
    };
    free_chain(table->small);
    if (table->buckets != nullptr) {
        for (int32_t b = 0; b < HASHTABLE_BUCKETS; ++b) {
            free_chain(table->buckets[b]);
        }
        hutil_free(table->buckets);
    }
    hutil_free(table);
}

int32_t hashtable_lookup(const HashTable* table, const void* key, void** value) {
    HashEntry* e = find_entry(table, key);
    if (e == nullptr) {
        if (value != nullptr) {
            *value = nullptr;
        }
        return 0;
    }
    if (value != nullptr) {
        *value = e->value;
    }
    return 1;
}

void* hashtable_get(const HashTable* table, const void* key) {
    HashEntry* e = find_entry(table, key);
    return e ? e->value : nullptr;
}

void* hashtable_find_key(const HashTable* table, const void* key) {
    HashEntry* e = find_entry(table, key);
    return e ? e->key : nullptr;
}

int32_t hashtable_string_hash(const void* text) {
    uint32_t h = 0;
    for (const char* c = static_cast<const char*>(text); *c != '\0'; ++c) {
        h = shl(h, 2) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    }
    return static_cast<int32_t>(h);
}

int32_t hashtable_name_hash(const void* text) {
    uint32_t h = 0;
    int k = 1;
    for (const char* c = static_cast<const char*>(text); *c != '\0'; ++c, ++k) {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
        if (k % 2 == 1) {
            h = shl(h, 1);
        }
    }
    return static_cast<int32_t>(h);
}

int32_t hashtable_reference_hash(const void* key) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(key));
}

int32_t hashtable_reference_compare(const void* a, const void* b) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a);
    uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x == y ? 0 : (x < y ? -1 : 1);
}
