// Singly linked list of references; the list never owns its elements' data.
#pragma once

#include <cstdint>

struct ListElement {
    ListElement* next;
    void* data;
};

// Invariant: count elements from head to tail; head and tail are null exactly when count is 0.
struct List {
    int32_t count;
    ListElement* head;
    ListElement* tail;
};

List* list_create();
// Adds data at the tail / head; the result is the new element. Can't fail.
ListElement* list_append(List* list, void* data);
ListElement* list_prepend(List* list, void* data);
// order(new data, element data) < 0 while the new data belongs after that element; the new
// element goes before the first element where it is not, or at the tail.
ListElement* list_insert_sorted(List* list, void* data, int32_t (*order)(const void*, const void*));
// Adds data right after element, or at the head when element is null; the result is the new
// element. element must belong to list.
ListElement* list_insert_after(List* list, ListElement* element, void* data);
// The data of the first element for which predicate(key, data) is 0; null when none.
void* list_find(const List* list, const void* key, int32_t (*predicate)(const void*, const void*));
// Unlinks and frees the first element holding data; returns the element that followed it.
// Null, and nothing changed, when no element holds it.
ListElement* list_remove(List* list, void* data);
// callback(data, element) returns an element; the walk goes on after it, null ends it.
void list_visit(List* list, ListElement* (*callback)(void* data, ListElement* element));
List* list_map(const List* list, void* (*fn)(void* data));
// fn(data) for each element when fn is given, then frees the elements and the list.
void list_destroy(List* list, void (*fn)(void* data));

// f(data) head to tail; any callable.
template <class F> void list_each(const List* list, F&& f) {
    for (ListElement* e = list->head; e != nullptr; e = e->next) {
        f(e->data);
    }
}
