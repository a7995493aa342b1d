// Windowed run: start-up through the seam shared with the headless run, then the main window
// at the work area's size, its check marks and title, and the event loop.
#include "gui/gui.h"

#include "alarms/alarm.h"
#include "app/startup.h"
#include "app/subsystems.h"
#include "gui/estat.h"
#include "gui/message_box.h"
#include "gui/output.h"
#include "gui/wnd.h"
#include "map/display.h"
#include "map/logpal.h"
#include "model/net.h"

#include <QApplication>
#include <QScreen>

namespace {
// The windows' part of the exit sequence while it runs (start-up takes a plain function).
const std::function<void()>* g_destroy_windows = nullptr;

// The alarm thread's row in the alarm output window.
void add_alarm_row(const Alarm* alarm, int32_t time) {
    output_add(alarm->notify, time);
}

// From the capture thread: the status bar shows the read error once the event loop gets to it.
void show_read_error(const char*) {
    QMetaObject::invokeMethod(qApp, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<MainWindow*>(w)) {
                window->showCaptureError();
            }
        }
    });
}

void destroy_windows() {
    if (g_destroy_windows != nullptr && *g_destroy_windows) {
        (*g_destroy_windows)();
    }
    logpal_free();
}
} // namespace

void gui_startup_steps(StartupState*) {
    logpal_create();
    subsystems_install_map();
    estat_install_hook();
    alarm_actions.add_row = add_alarm_row;
    cycle_hooks.read_failed = show_read_error;
}

void gui_fill_context(StartupState* state, ShellContext* context) {
    context->adapters = state->adapters;
    context->replay = state->replay;
    context->capture = &state->control;
    // The chooser reopens a replayed file where the replay's clock stands.
    context->open_adapter = [state](int index) {
        return startup_open_adapter(state, index, current_capture_time);
    };
    context->open_error = [state] {
        if (!state->open_error.empty()) {
            return state->open_error;
        }
        const std::string read_error = capture_read_error(&state->control);
        return read_error.empty() ? read_error : "Cannot read " + read_error;
    };
    context->open_file = [state](const std::string& path, std::string* error) {
        std::unique_ptr<CaptureSource> source =
            CaptureSource::open_file(path.c_str(), state->replay_options, error);
        if (source != nullptr && !state->filter.empty() &&
            !source->set_filter(state->filter, error)) {
            source.reset();
        }
        if (source != nullptr) {
            // The file replaces whatever failed to open before, and holds no adapter.
            state->open_error.clear();
            startup_guard_set_capture_fd(-1);
        }
        return source;
    };
    context->exit_sequence = [state](const std::function<void()>& windows) {
        g_destroy_windows = &windows;
        startup_exit_sequence(state, destroy_windows);
        g_destroy_windows = nullptr;
    };
}

int gui_run(int argc, char** argv, const Options& options) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trivalon"));
    Q_INIT_RESOURCE(trivalon);
    message_box_install();

    // Lives until the process ends: the worker threads use it to the last moment.
    static StartupState state;
    const int rc = startup_engine(options, &state, gui_startup_steps);
    if (rc != 0) {
        return rc;
    }
    ShellContext context;
    gui_fill_context(&state, &context);

    MainWindow window(&context);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(0, 0, work.right() + 1, work.bottom() + 1);
    window.setMenuCheckMarks();
    window.setTitleForAdapter(state.adapter);
    window.showCaptureError();
    window.show();
    return QApplication::exec();
}
