// libFuzzer target: any text given to the alarm file reader. Whatever it accepts, the writer's
// text of it must read back completely into as many alarms and write back byte for byte.
#include "alarms/alarm.h"
#include "core/netaddr.h"
#include "hosts/hostc.h"
#include "protocols/pdl.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string written() {
    std::string text;
    std::string line;
    list_each(alarm_list(), [&](void* d) {
        line.clear();
        alarm_line(static_cast<const Alarm*>(d), &line);
        text += line;
    });
    return text;
}

bool prepared = false;

void prepare() {
    netaddr_register_builtin_types();
    hostc_init();
    pdl_parse(TRIVALON_SOURCE_DIR "/data/protocol.pdl");
    // Operands stay unresolved: nothing is queued to a resolver that never runs.
    alarm_queue_operand = [](const HostSpec*, HostCallback, void*, void*) { return 0; };
    prepared = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!prepared) {
        prepare();
    }
    alarm_init();
    adl_parse_buffer(reinterpret_cast<const char*>(data), size);
    const int32_t count = alarm_list()->count;
    const std::string first = written();

    alarm_init();
    adl_parse_buffer(first.data(), first.size());
    if (!adl_read_complete() || alarm_list()->count != count || written() != first) {
        __builtin_trap();
    }
    return 0;
}
