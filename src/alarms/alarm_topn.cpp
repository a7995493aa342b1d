// The alarm ranking: alarms by their number of activations. Used under the Alarm mutex.
#include "model/topn.h"

#include "alarms/alarm.h"
#include "core/hutil.h"

namespace {
uint64_t value(const void* e) {
    return static_cast<uint64_t>(alarm_activation_count(static_cast<const Alarm*>(e)));
}
int32_t compare(const void* a, const void* b) {
    return topn_compare_values(value(a), value(b));
}
int32_t get_index(const void* e) {
    return e ? static_cast<const Alarm*>(e)->rank_index : -1;
}
void set_index(void* e, int32_t p) {
    if (e) {
        static_cast<Alarm*>(e)->rank_index = p;
    }
}
char* label(const void* e) {
    const char* notify = static_cast<const Alarm*>(e)->notify;
    return hutil_strdup(notify != nullptr ? notify : "");
}
} // namespace

Ranking* alarm_topn_create() {
    return ranking_create(compare, get_index, set_index, label, value);
}
