// First-in first-out queue of references. No locking: callers guard a shared queue.
#pragma once

#include <cstdint>

struct QueueElement {
    QueueElement* next;
    void* data;
};

struct Queue {
    int32_t count;
    QueueElement* head;
    QueueElement* tail;
};

Queue* q_create();
// Appends data; result 1.
int32_t q_put(Queue* queue, void* data);
// Removes the head and gives its data: result 1. Empty queue: result 0, data untouched.
int32_t q_get(Queue* queue, void** data);
