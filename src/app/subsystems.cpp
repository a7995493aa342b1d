// The one place that connects the subsystems: every engine hook table is filled here.
#include "app/subsystems.h"

#include "alarms/alarm.h"
#include "app/startup.h"
#include "hosts/hostc.h"
#include "map/cfocus.h"
#include "map/display.h"
#include "model/netif.h"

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
    subsystems_install_resolver();
    subsystems_install_alarms();
}

void subsystems_install_resolver() {
    model_hooks.find_host = hostc_find_ether;
    model_hooks.host_name = hostc_host_name;
    model_hooks.find_vendor = hostc_find_vendor;
}

void subsystems_install_alarms() {
    model_hooks.alarm_ranking_create = alarm_topn_create;
    cycle_hooks.alarm_passes = alarm_passes;
}

void subsystems_install_map() {
    model_hooks.text_width = display_label_width;
    model_hooks.link_colour = cfocus_link_colour;
    cycle_hooks.draw_map = display_draw_locked;
}

void subsystems_stop() {
    alarm_stop();
    hostc_stop();
}
