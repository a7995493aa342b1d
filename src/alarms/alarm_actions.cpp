// The default actions of a firing: beep and sounds through libcanberra, commands started
// without a shell, and the headless run's line on standard output.
#include "alarms/alarm.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <canberra.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// One libcanberra context for the program. The sound server is tried first; the default drivers
// (ALSA) only when this machine has sound devices. When neither opens, or a sound fails for
// another reason than a missing file or event, every later sound is skipped silently.
struct Sound {
    std::mutex lock;
    ca_context* context = nullptr;
    bool tried = false;
};

Sound& sound() {
    static Sound s;
    return s;
}

ca_context* open_context(const char* driver) {
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) {
        return nullptr;
    }
    if ((driver != nullptr && ca_context_set_driver(c, driver) != CA_SUCCESS) ||
        ca_context_open(c) != CA_SUCCESS) {
        ca_context_destroy(c);
        return nullptr;
    }
    return c;
}

ca_context* sound_context(Sound& s) {
    if (!s.tried) {
        s.tried = true;
        s.context = open_context("pulse");
        if (s.context == nullptr && access("/dev/snd", F_OK) == 0) {
            s.context = open_context(nullptr);
        }
    }
    return s.context;
}

// Sound names of the other platform's system sounds, as sound-theme event ids.
const char* theme_event(const char* name) {
    static const struct {
        const char* system;
        const char* event;
    } names[] = {
        {"SystemAsterisk", "dialog-information"},
        {"SystemExclamation", "dialog-warning"},
        {"SystemHand", "dialog-error"},
        {"SystemQuestion", "dialog-question"},
        {"SystemDefault", "bell"},
        {"SystemStart", "service-login"},
        {"SystemExit", "service-logout"},
    };
    for (const auto& n : names) {
        if (std::strcmp(n.system, name) == 0) {
            return n.event;
        }
    }
    return name;
}

void play(const char* property, const char* value) {
    Sound& s = sound();
    std::lock_guard<std::mutex> g(s.lock);
    if (ca_context* c = sound_context(s)) {
        int rc = ca_context_play(c, 0, property, value, nullptr);
        if (rc != CA_SUCCESS && rc != CA_ERROR_NOTFOUND) {
            ca_context_destroy(c);
            s.context = nullptr;
        }
    }
}

void default_beep() {
    play(CA_PROP_EVENT_ID, "bell");
}

// A readable file is played as a file; any other name as a sound-theme event.
void default_play_sound(const char* name) {
    if (access(name, R_OK) == 0) {
        play(CA_PROP_MEDIA_FILENAME, name);
    } else {
        play(CA_PROP_EVENT_ID, theme_event(name));
    }
}

void default_start_command(const char* command) {
    alarm_spawn(alarm_split_command(command));
}

} // namespace

AlarmActions alarm_default_actions() {
    return AlarmActions{.beep = default_beep,
                        .add_row = nullptr,
                        .play_sound = default_play_sound,
                        .start_command = default_start_command};
}

std::vector<std::string> alarm_split_command(const char* command) {
    std::vector<std::string> argv;
    const QStringList parts = QProcess::splitCommand(QString::fromLocal8Bit(command));
    for (const QString& part : parts) {
        argv.push_back(part.toLocal8Bit().toStdString());
    }
    return argv;
}

bool alarm_spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    // Detached: a session of its own, default signal handling, an empty signal mask, and no
    // descriptors of this process beyond the standard three.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
        sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &files, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) {
        return false;
    }
    // Reaped by a thread of its own, so the alarm thread never waits for the command.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void alarm_print_row(const Alarm* alarm, int32_t time) {
    char when[32];
    alarm_time_text(time, when);
    std::string line = when;
    line += '\t';
    // One line per firing: line ends and tabs inside the notify string become blanks.
    for (const char* p = alarm->notify != nullptr ? alarm->notify : ""; *p != '\0'; ++p) {
        line += (*p == '\n' || *p == '\r' || *p == '\t') ? ' ' : *p;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
