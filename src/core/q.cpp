// FIFO queue for the worker threads' requests.
#include "core/q.h"

#include "core/hutil.h"

Queue* q_create() {
    return static_cast<Queue*>(hutil_alloc(sizeof(Queue)));
}

int32_t q_put(Queue* queue, void* data) {
    auto* e = static_cast<QueueElement*>(hutil_alloc(sizeof(QueueElement)));
    e->data = data;
    if (queue->tail == nullptr) {
        queue->head = e;
    } else {
        queue->tail->next = e;
    }
    queue->tail = e;
    queue->count++;
    return 1;
}

int32_t q_get(Queue* queue, void** data) {
    QueueElement* e = queue->head;
    if (e == nullptr) {
        return 0;
    }
    queue->head = e->next;
    if (queue->head == nullptr) {
        queue->tail = nullptr;
    }
    queue->count--;
    *data = e->data;
    hutil_free(e);
    return 1;
}
