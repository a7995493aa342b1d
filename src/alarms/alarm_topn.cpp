// The alarm ranking: alarms by their number of activations. Used under the Alarm mutex.
#include "model/topn.h"

#include "alarms/alarm.h"
#include "core/hutil.h"

namespace {
uint64_t activations(const Alarm* alarm) {
    return static_cast<uint64_t>(alarm_activation_count(alarm));
}
char* label(const Alarm* alarm) {
    return hutil_strdup(alarm->notify != nullptr ? alarm->notify : "");
}
} // namespace

Ranking* alarm_topn_create() {
    return topn_create_for<Alarm, activations, label>();
}
