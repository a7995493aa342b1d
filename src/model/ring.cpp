// The one-second window behind every per-second figure.
#include "model/ring.h"

#include "core/hutil.h"

namespace {

uint32_t capacity(const FrameRing& r) {
    return static_cast<uint32_t>(r.entries.size());
}

// Doubles the ring when it is full, keeping the entries in order from tail.
void grow(FrameRing& r) {
    const uint32_t n = capacity(r);
    std::vector<FrameEntry> bigger(static_cast<size_t>(n) * 2);
    uint32_t count = 0;
    for (uint32_t i = r.tail; i != r.head; i = (i + 1) % n) {
        bigger[count++] = r.entries[i];
    }
    r.entries.swap(bigger);
    r.tail = 0;
    r.head = count;
}

} // namespace

uint32_t ring_size(const Network* network) {
    const FrameRing& r = network->ring;
    return (r.head + capacity(r) - r.tail) % capacity(r);
}

void ring_add(Network* network, Node* source, Link* link, uint32_t length, Timestamp time) {
    FrameRing& r = network->ring;
    // Capture time that went back more than a second (a file replayed again, a clock stepped
    // back) would count every later frame as age 0 against the old ones for as long as the
    // gap: the old second is taken back first, so the figures restart from this frame.
    if (r.head != r.tail) {
        const Timestamp newest = r.entries[(r.head + capacity(r) - 1) % capacity(r)].time;
        if (timer_usec_between(time, newest) > 1000000u) {
            ring_expire(network, newest, true);
        }
    }
    if ((r.head + 1) % capacity(r) == r.tail) {
        grow(r);
    }
    r.entries[r.head] = FrameEntry{.source = source, .link = link, .length = length, .time = time};
    current_capture_time = time;
    net_sample_node(network, source);
    net_sample_link(network, link);
    network->frames_second.add(1);
    network->bytes_second.add(length);
    traffic_second_add(source, length);
    source->last_seen = time;
    traffic_second_add(link, length);
    link->last_seen = time;
    r.head = (r.head + 1) % capacity(r);
    ring_expire(network, time);
}

void ring_expire(Network* network, Timestamp now, bool all) {
    FrameRing& r = network->ring;
    const uint32_t n = capacity(r);
    uint32_t i = r.tail;
    while (i != r.head && (all || timer_usec_between(r.entries[i].time, now) > 1000000u)) {
        const FrameEntry& e = r.entries[i];
        net_sample_node(network, e.source);
        net_sample_link(network, e.link);
        network->frames_second.sub(1);
        network->bytes_second.sub(e.length);
        traffic_second_sub(e.source, e.length);
        traffic_second_sub(e.link, e.length);
        i = (i + 1) % n;
    }
    r.tail = i;
}
