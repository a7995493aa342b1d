// State shared by the alarm modules (reader, writer, engine); not for other modules.
#pragma once

#include "alarms/alarm.h"

#include <string>
#include <vector>

// Lines of the alarm file that made no alarm but are written back (the "URL" form).
std::vector<std::string>& alarm_kept_lines();

// What the last adl_parse saw: its path, whether the file opened, whether it was read to its end.
struct AlarmFileState {
    std::string path;
    bool opened = false;
    bool complete = true;
    bool cut = false; // a string of the file held a NUL byte
};
AlarmFileState& alarm_file_state();
