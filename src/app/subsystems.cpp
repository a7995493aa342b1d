// The one place that knows every subsystem's start-up and exit steps.
#include "app/subsystems.h"

#include "alarms/alarm.h"
#include "app/startup.h"
#include "hosts/hostc.h"
#include "map/cfocus.h"
#include "map/display.h"

void subsystems_install() {
    startup_hooks.resolver_init = hostc_init;
    startup_hooks.ethers_read = hostc_read_ethers;
    startup_hooks.manufacturers_read = hostc_read_manufacturers;
    startup_hooks.resolver_start = hostc_start;
    startup_hooks.alarm_init = alarm_init;
    startup_hooks.alarm_load = alarm_load;
    startup_hooks.alarm_start = alarm_start;
    // Stops the alarm thread once every queued firing is handled, then writes the file.
    startup_hooks.alarm_dump = alarm_exit;
    startup_hooks.font_load = display_setup;
    startup_hooks.focus_load = cfocus_load;
    startup_hooks.focus_dump = cfocus_dump_at_exit;
}

void subsystems_stop() {
    alarm_stop();
    hostc_stop();
}
