// Singly linked list: elements are complete before they become reachable.
#include "core/list.h"

#include "core/hutil.h"

namespace {
ListElement* make_element(void* data, ListElement* next) {
    auto* e = static_cast<ListElement*>(hutil_alloc(sizeof(ListElement)));
    e->data = data;
    e->next = next;
    return e;
}
} // namespace

List* list_create() {
    return static_cast<List*>(hutil_alloc(sizeof(List)));
}

ListElement* list_append(List* list, void* data) {
    ListElement* e = make_element(data, nullptr);
    if (list->tail == nullptr) {
        list->head = e;
    } else {
        list->tail->next = e;
    }
    list->tail = e;
    list->count++;
    return e;
}

ListElement* list_prepend(List* list, void* data) {
    ListElement* e = make_element(data, list->head);
    list->head = e;
    if (list->tail == nullptr) {
        list->tail = e;
    }
    list->count++;
    return e;
}

ListElement* list_insert_sorted(List* list, void* data,
                                int32_t (*order)(const void*, const void*)) {
    ListElement* prev = nullptr;
    ListElement* cur = list->head;
    while (cur != nullptr && order(data, cur->data) < 0) {
        prev = cur;
        cur = cur->next;
    }
    if (cur == nullptr) {
        return list_append(list, data);
    }
    if (prev == nullptr) {
        return list_prepend(list, data);
    }
    ListElement* e = make_element(data, cur);
    prev->next = e;
    list->count++;
    return e;
}

ListElement* list_insert_after(List* list, ListElement* element, void* data) {
    if (element == nullptr) {
        return list_prepend(list, data);
    }
    if (element == list->tail) {
        return list_append(list, data);
    }
    ListElement* e = make_element(data, element->next);
    element->next = e;
    list->count++;
    return e;
}

void* list_find(const List* list, const void* key, int32_t (*predicate)(const void*, const void*)) {
    for (ListElement* e = list->head; e != nullptr; e = e->next) {
        if (predicate(key, e->data) == 0) {
            return e->data;
        }
    }
    return nullptr;
}

ListElement* list_remove(List* list, void* data) {
    ListElement* prev = nullptr;
    for (ListElement* e = list->head; e != nullptr; prev = e, e = e->next) {
        if (e->data != data) {
            continue;
        }
        ListElement* next = e->next;
        if (prev == nullptr) {
            list->head = next;
        } else {
            prev->next = next;
        }
        if (list->tail == e) {
            list->tail = prev;
        }
        list->count--;
        hutil_free(e);
        return next;
    }
    return nullptr;
}

void list_visit(List* list, ListElement* (*callback)(void* data, ListElement* element)) {
    ListElement* e = list->head;
    while (e != nullptr) {
        ListElement* r = callback(e->data, e);
        if (r == nullptr) {
            return;
        }
        e = r->next;
    }
}

List* list_map(const List* list, void* (*fn)(void* data)) {
    List* out = list_create();
    for (ListElement* e = list->head; e != nullptr; e = e->next) {
        list_append(out, fn(e->data));
    }
    return out;
}

void list_destroy(List* list, void (*fn)(void* data)) {
    ListElement* e = list->head;
    while (e != nullptr) {
        ListElement* next = e->next;
        if (fn != nullptr) {
            fn(e->data);
        }
        hutil_free(e);
        e = next;
    }
    hutil_free(list);
}
