// The one place that knows every subsystem's start-up and exit steps.
#include "shell/subsystems.h"

#include "hosts/hostc.h"
#include "shell/startup.h"

void subsystems_install() {
    startup_hooks.resolver_init = hostc_init;
    startup_hooks.ethers_read = hostc_read_ethers;
    startup_hooks.manufacturers_read = hostc_read_manufacturers;
    startup_hooks.resolver_start = hostc_start;
}

void subsystems_stop() {
    hostc_stop();
}
