// The one place that knows every subsystem's start-up and exit steps.
#include "shell/subsystems.h"

#include "alarms/alarm.h"
#include "hosts/hostc.h"
#include "map/cfocus.h"
#include "map/display.h"
#include "shell/startup.h"

void subsystems_install() {
    startup_hooks.resolver_init = hostc_init;
    startup_hooks.ethers_read = [](const char* path) {
        hostc_read_ethers(path);
        // The alarm file was read first: alarms naming stations of the ethers file bind at once.
        alarm_lookup_operands();
    };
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
