// Time from the Quit command to the end of the exit sequence and the stop of the worker
// threads, in the windowed program replaying a capture (offscreen). Each step is timed.
// Usage: exit_bench RUN_DIR CAPTURE [--fast] [--loop]
#include "app/startup.h"
#include "app/subsystems.h"
#include "gui/gui.h"
#include "gui/shell_context.h"
#include "gui/wnd.h"
#include "model/capture.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: exit_bench RUN_DIR CAPTURE [--fast] [--loop]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    Options options;
    options.settings_file = std::string(argv[1]) + "/exit_bench.ini";
    options.read_file = argv[2];
    for (int i = 3; i < argc; ++i) {
        options.fast |= std::strcmp(argv[i], "--fast") == 0;
        options.loop |= std::strcmp(argv[i], "--loop") == 0;
    }
    subsystems_install();
    static StartupState state;
    if (startup_engine(options, &state, gui_startup_steps) != 0) {
        return 1;
    }
    ShellContext context;
    gui_fill_context(&state, &context);
    double quit_ms = 0;
    {
        MainWindow window(&context);
        window.show();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 2000) { // let the replay run a while
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QElapsedTimer clock;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The moment of Quit on the system's monotonic clock, for a caller that times the end of
        // the whole process.
        std::printf("quit at %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
        std::fflush(stdout);
        clock.start();
        window.action(CMD_QUIT)->trigger();
        quit_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    QElapsedTimer clock;
    clock.start();
    subsystems_stop();
    const double stop_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("exit sequence %.1f ms, worker threads stopped %.1f ms after it\n", quit_ms,
                stop_ms);
    return 0;
}
