// Start-up in its fixed order, the adapter list, the exit sequence and the signal guards.
#include "app/startup.h"

#include "app/datafiles.h"
#include "app/default.h"
#include "core/file.h"
#include "core/netaddr.h"
#include "core/ui_hooks.h"
#include "protocols/pdl.h"

#include <algorithm>
#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

AdapterHooks adapter_hooks{
    .enumerate = adapter_enumerate_pcap,
    .open = adapter_open_pcap,
};

StartupHooks startup_hooks{};

namespace {

const char* const ERROR_TITLE = "Trivalon Error";

// The hardware type of a network interface (ARPHRD_*), or -1 when name is not one (pseudo
// devices of the capture library such as "any", "nflog" or "usbmon0").
int hardware_type(int sock, const char* name) {
    ifreq req{};
    if (sock < 0 || std::strlen(name) >= sizeof req.ifr_name) {
        return -1;
    }
    std::memcpy(req.ifr_name, name, std::strlen(name) + 1);
    if (ioctl(sock, SIOCGIFHWADDR, &req) != 0) {
        return -1;
    }
    return req.ifr_hwaddr.sa_family;
}

} // namespace

// Lists the network interfaces libpcap reports, leaving out loopback and the library's pseudo
// devices. The type verdict comes from the interface itself, so it needs no capture permission:
// an interface that is down is invalid; one whose hardware type is Ethernet is supported; any
// other hardware type is unsupported (its ARPHRD code, at least 1).
bool adapter_enumerate_pcap(std::vector<Adapter>* adapters, std::string* error) {
    static bool initialised = false;
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    if (!initialised) {
        pcap_init(PCAP_CHAR_ENC_LOCAL, errbuf);
        initialised = true;
    }
    pcap_if_t* devices = nullptr;
    if (pcap_findalldevs(&devices, errbuf) != 0) {
        *error = errbuf;
        return false;
    }
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (pcap_if_t* d = devices; d != nullptr; d = d->next) {
        if ((d->flags & PCAP_IF_LOOPBACK) != 0) {
            continue;
        }
        const int hw = hardware_type(sock, d->name);
        if (hw < 0 || hw == ARPHRD_LOOPBACK) {
            continue;
        }
        Adapter a;
        a.name = d->name;
        if (d->description != nullptr && d->description[0] != '\0') {
            a.description = d->description;
        } else {
            a.description = hw == ARPHRD_ETHER ? "Ethernet adapter" : "network adapter";
        }
        if ((d->flags & PCAP_IF_UP) == 0) {
            a.type = ADAPTER_INVALID;
        } else if (hw == ARPHRD_ETHER) {
            a.type = ADAPTER_ETHERNET;
        } else {
            a.type = std::max(hw, static_cast<int>(ADAPTER_UNSUPPORTED));
        }
        adapters->push_back(std::move(a));
    }
    if (sock >= 0) {
        close(sock);
    }
    pcap_freealldevs(devices);
    return true;
}

std::unique_ptr<CaptureSource> adapter_open_pcap(const char* name, int32_t snaplen,
                                                 std::string* error) {
    const int64_t mib = std::clamp<int64_t>(g_settings.capture_buffer, 0, 2047);
    return CaptureSource::open_live(name, snaplen, error, static_cast<int>(mib << 20));
}

std::unique_ptr<CaptureSource> startup_open_adapter(StartupState* state, int32_t index,
                                                    Timestamp continue_after) {
    std::unique_ptr<CaptureSource> source;
    std::string error;
    if (index < 0 || static_cast<size_t>(index) >= state->adapters.size()) {
        error = "no such adapter";
    } else if (state->replay) {
        ReplayOptions options = state->replay_options;
        options.continue_after_us =
            static_cast<int64_t>(continue_after.sec) * 1000000 + continue_after.usec;
        source = CaptureSource::open_file(state->adapters[index].name.c_str(), options, &error);
    } else {
        source =
            adapter_hooks.open(state->adapters[index].name.c_str(), g_settings.snaplen, &error);
    }
    if (source != nullptr && !state->filter.empty() && !source->set_filter(state->filter, &error)) {
        source.reset();
    }
    if (source != nullptr) {
        state->open_error.clear();
        if (!source->is_file()) {
            startup_guard_set_capture_fd(source->selectable_fd());
        }
        return source;
    }
    if (error.empty()) {
        error = "unknown error";
    }
    const std::string name = index >= 0 && static_cast<size_t>(index) < state->adapters.size()
                                 ? state->adapters[index].name
                                 : std::to_string(index);
    state->open_error = "Cannot open " + name + ": " + error;
    std::fprintf(stderr, "trivalon: cannot open %s: %s\n", name.c_str(), error.c_str());
    if (!state->replay && (error.find("ermission") != std::string::npos ||
                           error.find("not permitted") != std::string::npos)) {
        std::fprintf(stderr, "trivalon: live capture needs the capabilities cap_net_raw and "
                             "cap_net_admin (setcap cap_net_raw,cap_net_admin=eip trivalon)\n");
    }
    return nullptr;
}

StartupState::~StartupState() {
    capture_stop(&control);
}

int startup_prepare(const Options& options, StartupState* state) {
    // Settings first: every later step reads them.
    state->settings_path =
        options.settings_file.empty() ? settings_default_path() : options.settings_file;
    // A run killed while saving leaves its temporary files (and an older one's lock files)
    // beside the files it writes: remove those no live process holds.
    file_remove_stale_temps(state->settings_path.c_str());
    settings_load(state->settings_path.c_str());

    // A capture filter that does not compile refuses the start, before anything else is read.
    // The command line's filter and endpoint replace the settings' for this run only.
    state->filter = options.filter.value_or(g_settings.filter);
    if (std::string error; !state->filter.empty() && !capture_filter_valid(state->filter, &error)) {
        ui_message_box(ERROR_TITLE,
                       ("Invalid capture filter \"" + state->filter + "\"" +
                        (options.filter ? "" : " (the \"filter\" setting)") + ": " + error)
                           .c_str(),
                       MESSAGE_ERROR);
        return 2;
    }

    netaddr_register_builtin_types();
    net_list_create();
    if (startup_hooks.resolver_init) {
        startup_hooks.resolver_init();
    }
    if (startup_hooks.alarm_init) {
        startup_hooks.alarm_init();
    }
    startup_time = static_cast<int64_t>(std::time(nullptr));

    // Relative paths not found from the current directory come from the user's data folder or
    // the installed defaults.
    const DataFile protocols = datafiles_resolve(g_settings.protocols, DataKind::installed);
    const DataFile font = datafiles_resolve("font.bin", DataKind::installed);
    state->files = DataPaths{
        .protocols = protocols.path,
        .alarms = datafiles_resolve(g_settings.alarms, DataKind::user).path,
        .ethers = datafiles_resolve(g_settings.ethers, DataKind::user).path,
        .manufacturers = datafiles_resolve(g_settings.manufacturers, DataKind::installed).path,
        .cfdump = datafiles_resolve(g_settings.cfdump, DataKind::user).path,
        .font = font.path,
    };
    file_remove_stale_temps(state->files.alarms.c_str());
    file_remove_stale_temps(state->files.cfdump.c_str());

    // The protocol file's warning (if any) comes before the alarm file's, and both before the
    // verdict on the tree.
    state->protocol_root = pdl_parse(state->files.protocols.c_str());
    if (startup_hooks.alarm_load) {
        startup_hooks.alarm_load(state->files.alarms.c_str());
    }
    if (!protocols.found) {
        std::fprintf(stderr, "trivalon: %s\n",
                     datafiles_not_found("the protocol file", protocols).c_str());
    }
    if (state->protocol_root == nullptr || !pd_install()) {
        std::fputs("rarad: invalid pdl file \n", stdout);
        std::fflush(stdout);
        return -1;
    }
    if (startup_hooks.ethers_read) {
        startup_hooks.ethers_read(state->files.ethers.c_str());
    }
    if (startup_hooks.manufacturers_read) {
        startup_hooks.manufacturers_read(state->files.manufacturers.c_str());
    }

    // A font.bin in the current directory must open for reading and writing before the drawing
    // layer loads it; the user's or the installed copy is only read.
    bool font_ok = false;
    if (FILE* f = std::fopen(font.path.c_str(), font.in_current_directory ? "r+b" : "rb")) {
        std::fclose(f);
        font_ok = startup_hooks.font_load == nullptr ||
                  startup_hooks.font_load(state->files.font.c_str());
    }
    if (!font_ok) {
        if (!font.found) {
            std::fprintf(stderr, "trivalon: %s\n", datafiles_not_found("font.bin", font).c_str());
        }
        ui_message_box("Trivalon", "Couldn't find font data!", MESSAGE_WARNING);
        return -1;
    }

    // The adapter list: a replayed file stands in for the adapters.
    state->adapters.clear();
    state->replay = !options.read_file.empty();
    if (state->replay) {
        state->replay_options = {
            .fast = options.fast, .speed = options.speed, .loop = options.loop};
        state->adapters.push_back(
            {.name = options.read_file, .description = "capture file", .type = ADAPTER_ETHERNET});
    } else {
        std::string error;
        if (!adapter_hooks.enumerate(&state->adapters, &error)) {
            std::fprintf(stderr, "trivalon: cannot list the network adapters: %s\n", error.c_str());
            state->adapters.clear();
        }
    }
    if (state->adapters.empty()) {
        ui_message_box(ERROR_TITLE, "Cannot find any valid network adapters", MESSAGE_ERROR);
        return -1;
    }
    // net_create puts each network at the head of the list: the list ends up reversed.
    for (const Adapter& a : state->adapters) {
        net_create(a.name.c_str());
    }

    // The configured adapter. A replay always uses its one entry and leaves "interface" alone,
    // so the live choice survives a replay.
    int32_t index = 0;
    if (!state->replay && !options.interface_name.empty()) {
        // An adapter named on the command line, for this run only ("interface" is kept).
        const auto named =
            std::find_if(state->adapters.begin(), state->adapters.end(),
                         [&](const Adapter& a) { return a.name == options.interface_name; });
        if (named == state->adapters.end()) {
            ui_message_box(ERROR_TITLE,
                           ("There is no network adapter named " + options.interface_name).c_str(),
                           MESSAGE_ERROR);
            return 2;
        }
        index = static_cast<int32_t>(named - state->adapters.begin());
    } else if (!state->replay) {
        index = g_settings.interface_index;
        if (static_cast<uint32_t>(index) >= state->adapters.size() ||
            state->adapters[index].type < 0) {
            ui_message_box(ERROR_TITLE, "The default adapter is currently invalid", MESSAGE_ERROR);
            index = 0;
            g_settings.interface_index = 0;
        } else if (state->adapters[index].type > 0) {
            ui_message_box(ERROR_TITLE, "The default adapter is using an unsupported network type",
                           MESSAGE_ERROR);
        }
    }
    state->adapter = index;
    state->opened = startup_open_adapter(state, index);
    state->network = net_find(state->adapters[index].name.c_str());
    net_set_current(state->network);

    if (startup_hooks.focus_load) {
        startup_hooks.focus_load(state->files.cfdump.c_str(), g_settings.focus);
    }

    if (const std::string address = options.metrics.value_or(g_settings.metrics);
        !address.empty()) {
        std::string host, error;
        int32_t port = 0;
        if (metrics_parse_address(address, &host, &port, &error)) {
            state->metrics = metrics_start(host, port, g_settings.metrics_stations, &error);
        }
        if (state->metrics == nullptr) {
            ui_message_box(ERROR_TITLE,
                           ("Cannot serve metrics" +
                            std::string(options.metrics ? "" : " (the \"metrics\" setting)") +
                            ": " + error)
                               .c_str(),
                           MESSAGE_ERROR);
            return 2;
        }
        std::fprintf(stderr, "trivalon: metrics at http://%s:%d/metrics\n",
                     host.find(':') != std::string::npos ? ("[" + host + "]").c_str()
                                                         : host.c_str(),
                     state->metrics->port());
    }
    return 0;
}

void startup_start_threads(StartupState* state) {
    if (state->threads_started) {
        return;
    }
    state->threads_started = true;
    state->control.stop.reset();
    capture_start(&state->control, std::move(state->opened));
    if (startup_hooks.resolver_start) {
        startup_hooks.resolver_start();
    }
    if (startup_hooks.alarm_start) {
        startup_hooks.alarm_start();
    }
}

int startup_engine(const Options& options, StartupState* state,
                   void (*gui_steps)(StartupState* state)) {
    int rc = startup_prepare(options, state);
    if (rc != 0) {
        return rc;
    }
    if (gui_steps) {
        gui_steps(state);
    }
    startup_start_threads(state);
    return 0;
}

void startup_exit_sequence(StartupState* state, void (*destroy_windows)()) {
    if (state->exited.exchange(true)) {
        return;
    }
    // The capture thread closes its own handle on the way out; joining it means no handle is
    // closed while the thread is inside it.
    capture_stop(&state->control);
    state->opened.reset();
    startup_guard_set_capture_fd(-1);
    std::this_thread::yield();
    if (startup_hooks.focus_dump) {
        startup_hooks.focus_dump(state->files.cfdump.c_str());
    }
    if (destroy_windows) {
        destroy_windows();
    }
    if (startup_hooks.alarm_dump) {
        startup_hooks.alarm_dump(state->files.alarms.c_str());
    }
    settings_save(state->settings_path.c_str());
}

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) {
    interrupted = 1;
}

std::atomic<int> guard_fd{-1};

void write_all(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, text, n);
        if (w <= 0) {
            return;
        }
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Only async-signal-safe calls: the beep and the message go straight to the descriptor, the
// capture's descriptor is closed (dropping promiscuous mode) and the process ends unsaved.
void on_processor_exception(int) {
    write_all("\a");
    const int fd = guard_fd.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
    write_all("Fatal Error: Unexpected Processor Exception\n");
    _exit(-1);
}

} // namespace

void startup_install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    // A second signal ends the process at once, should the exit sequence hang.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool startup_interrupted() {
    return interrupted != 0;
}

void startup_install_exception_guard() {
    // An own stack, so a stack overflow still reaches the handler.
    static char stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = sizeof stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = on_processor_exception;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    for (int sig : {SIGSEGV, SIGFPE, SIGBUS, SIGILL}) {
        sigaction(sig, &sa, nullptr);
    }
}

void startup_guard_set_capture_fd(int fd) {
    guard_fd = fd;
}
