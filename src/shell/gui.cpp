// Windowed run: start-up through the seam shared with the headless run, then the main window
// at the work area's size, its check marks and title, and the event loop.
#include "shell/gui.h"

#include "map/display.h"
#include "map/logpal.h"
#include "model/net.h"
#include "shell/estat.h"
#include "shell/message_box.h"
#include "shell/startup.h"
#include "shell/wnd.h"

#include <QApplication>
#include <QScreen>

namespace {

// The logical palette, and the hooks the capture thread calls into the windows; before the
// threads start.
void install_window_hooks(StartupState*) {
    logpal_create();
    display_install_hooks();
    estat_install_hook();
}

} // namespace

int gui_run(int argc, char** argv, const Options& options) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trivalon"));
    Q_INIT_RESOURCE(trivalon);
    message_box_install();

    // Lives until the process ends: the worker threads use it to the last moment.
    static StartupState state;
    const int rc = startup_engine(options, &state, install_window_hooks);
    if (rc != 0) {
        return rc;
    }

    ShellContext context;
    context.adapters = state.adapters;
    context.replay = state.replay;
    context.capture = &state.control;
    context.open_adapter = [](int index) { return startup_open_adapter(&state, index); };
    context.exit_sequence = [](const std::function<void()>& destroy_windows) {
        static const std::function<void()>* pending = nullptr;
        pending = &destroy_windows;
        startup_exit_sequence(&state, [] {
            if (pending != nullptr && *pending) {
                (*pending)();
            }
            logpal_free();
        });
        pending = nullptr;
    };

    MainWindow window(&context);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(0, 0, work.right() + 1, work.bottom() + 1);
    window.setMenuCheckMarks();
    window.setTitleForAdapter(state.adapter);
    window.show();

    startup_install_exception_guard();
    return QApplication::exec();
}
