// The grammar's actions on the alarm being read; not for other modules. Every function takes
// ownership of the texts and operands it is given.
#pragma once

#include "alarms/alarm.h"
#include "core/hutil.h"

// Operands: an Ethernet address text, four numbers of an IP address (low 8 bits each), a name.
HostSpec* adl_operand_ether(char* text);
HostSpec* adl_operand_ip(int32_t a, int32_t b, int32_t c, int32_t d);
HostSpec* adl_operand_name(char* name);
void adl_operand_free(HostSpec* operand);

// A new alarm of that kind and object with its operands (either may be null).
Alarm* adl_object(int32_t kind, int32_t object_type, HostSpec* a, HostSpec* b);
void adl_set_threshold(Alarm* alarm, int32_t level, int32_t value, int32_t unit);
void adl_set_protocol(Alarm* alarm, char* name);
// The state has been read: notify and disabled are set, operands are looked up or queued, and
// the alarm joins the alarm list.
void adl_complete(Alarm* alarm, char* notify, int32_t disabled);
// An "Occurrence URL" line: no alarm is made; its text is kept and written back unchanged.
void adl_keep_url(char* url, char* notify, int32_t disabled);
