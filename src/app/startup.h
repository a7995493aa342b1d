// Start-up and exit of the program, shared by the windowed run and the headless run.
//
// The windowed run calls startup_prepare (settings .. focus file), registers its windows and
// creates the palette, calls startup_start_threads, then builds the main window and runs the
// event loop; its main-window destruction calls startup_exit_sequence. The headless run calls
// startup_engine (both halves) and the exit sequence at the end of the capture or on a signal.
#pragma once

#include "app/metrics.h"
#include "app/options.h"
#include "model/netif.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct ProtocolNode;

// Verdict on an adapter's network type.
enum : int32_t {
    ADAPTER_INVALID = -1,    // currently unusable (down, or gone)
    ADAPTER_ETHERNET = 0,    // supported
    ADAPTER_UNSUPPORTED = 1, // any positive value: another link type
};

// One entry of the adapter list: the name to open it by, a description, the type verdict.
struct Adapter {
    std::string name;
    std::string description;
    int32_t type = ADAPTER_ETHERNET;
};

// How adapters are listed and opened. The defaults use libpcap; tests install their own.
struct AdapterHooks {
    // Fills adapters in the capture library's order. False (with error set) when the library
    // cannot list them at all.
    bool (*enumerate)(std::vector<Adapter>* adapters, std::string* error);
    // Opens an adapter promiscuously with the snapshot length and a 600 ms read time-out; null
    // with error set to the reason on failure.
    std::unique_ptr<CaptureSource> (*open)(const char* name, int32_t snaplen, std::string* error);
};
extern AdapterHooks adapter_hooks;

// The libpcap implementations behind adapter_hooks.
bool adapter_enumerate_pcap(std::vector<Adapter>* adapters, std::string* error);
std::unique_ptr<CaptureSource> adapter_open_pcap(const char* name, int32_t snaplen,
                                                 std::string* error);
// Opens adapter index of state's list (the --read file for a replay). A file reopened while
// the program runs continues the capture clock from continue_after (when not zero), so time
// never goes back. On failure the capture handle stays null and the reason is printed on
// standard error and kept in open_error.
struct StartupState;
std::unique_ptr<CaptureSource> startup_open_adapter(StartupState* state, int32_t index,
                                                    Timestamp continue_after = {0, 0});

// Steps of start-up and exit that belong to subsystems; a null member skips its step.
struct StartupHooks {
    void (*resolver_init)();              // name resolver tables, mutex, event
    void (*alarm_init)();                 // alarm engine lists and events
    void (*alarm_load)(const char* path); // parse, then hand to the engine
    void (*ethers_read)(const char* path);
    void (*manufacturers_read)(const char* path);
    bool (*font_load)(const char* path); // drawing layer set-up and its font
    void (*focus_load)(const char* path, const char* focus_name); // focus file, then select
    void (*resolver_start)();                                     // the resolver thread
    void (*alarm_start)();                                        // the alarm thread
    void (*focus_dump)(const char* path);                         // exit: write the focus file
    void (*alarm_dump)(const char* path);                         // exit: write the alarm file
};
extern StartupHooks startup_hooks;

// Everything start-up creates that the rest of the run uses. Lives until the process ends.
// The data files of the run, as found at start-up (the settings keep what the user set).
struct DataPaths {
    std::string protocols, alarms, ethers, manufacturers, cfdump, font;
};

struct StartupState {
    std::string settings_path;              // the store read at start-up and written at exit
    DataPaths files;                        // where each data file was found
    std::string filter;                     // the capture filter every opened source gets
    std::unique_ptr<MetricsServer> metrics; // the Prometheus endpoint, when asked for
    std::vector<Adapter> adapters;          // the adapter list (one entry: the --read file)
    bool replay = false;                    // the list is a capture file, not adapters
    ReplayOptions replay_options;
    int32_t adapter = 0;    // the adapter opened
    std::string open_error; // why the open failed (for the status bar); empty if open
    const ProtocolNode* protocol_root = nullptr;
    Network* network = nullptr;            // the current network
    std::unique_ptr<CaptureSource> opened; // the opened adapter until the capture thread starts
    CaptureControl control;                // the capture thread and its source
    bool threads_started = false;
    std::atomic<bool> exited{false}; // the exit sequence has run

    StartupState() = default;
    StartupState(const StartupState&) = delete;
    StartupState& operator=(const StartupState&) = delete;
    // Stops a capture thread still running (a run that ended without the exit sequence).
    ~StartupState();
};

// Steps up to the focus file: settings, address types, networks, resolver and alarm engine,
// start time, protocol and alarm files, ethers and manufacturers, font, adapters, the opened
// adapter, the current network, the focus file. 0 to go on, else the process exit status
// (-1: a start-up failure already reported; nothing is saved).
int startup_prepare(const Options& options, StartupState* state);
// The capture thread's stop event and the capture, resolver and alarm threads.
void startup_start_threads(StartupState* state);
// startup_prepare, then gui_steps (window classes, palette; may be null), then the threads.
int startup_engine(const Options& options, StartupState* state,
                   void (*gui_steps)(StartupState* state) = nullptr);

// The exit sequence: stop the capture thread and close its handle, write the focus file,
// destroy_windows (palette and windows; may be null), write the alarm file, save the settings.
// Runs once; later calls return at once.
void startup_exit_sequence(StartupState* state, void (*destroy_windows)() = nullptr);

// SIGINT and SIGTERM set a flag that startup_interrupted reports (the headless run then runs
// the exit sequence).
void startup_install_signal_handlers();
bool startup_interrupted();

// SIGSEGV/SIGFPE guard: beep, close the capture's descriptor, print "Fatal Error: Unexpected
// Processor Exception" on standard error and end the process at once without saving.
void startup_install_exception_guard();
// The descriptor the guard closes (the capture handle's), -1 for none.
void startup_guard_set_capture_fd(int fd);
