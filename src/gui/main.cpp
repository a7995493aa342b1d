// Entry point: parse the command line and start the program.
#include "app/headless.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/subsystems.h"
#include "gui/gui.h"

#include <cstdio>

// Parses the options, answers a help or version request without starting anything, and otherwise
// runs the program headless or with windows. A parse error prints the usage and exits with 2; the
// subsystems are installed before either run and stopped once it returns.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!options_parse(argc, argv, &options, &error)) {
        std::fprintf(stderr, "trivalon: %s\n%s", error.c_str(), options_usage());
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? options_help().c_str() : options_version(), stdout);
        if (!options.help) {
            std::fputc('\n', stdout);
        }
        return 0;
    }
    startup_install_exception_guard();
    subsystems_install();
    const int status = options.no_gui ? headless_run(options) : gui_run(argc, argv, options);
    subsystems_stop();
    return status;
}
