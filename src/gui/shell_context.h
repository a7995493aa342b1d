// What the windows need from start-up: the adapter list, the capture control block and the
// exit steps that belong to other subsystems.
#pragma once

#include "app/startup.h"
#include "model/capture.h"
#include "model/netif.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Network;

// Filled by start-up before the main window is created; every hook may be empty.
struct ShellContext {
    std::vector<Adapter> adapters;
    // The list is a replayed capture file: the configured live adapter is left alone.
    bool replay = false;
    CaptureControl* capture = nullptr;
    // Opens adapter index as start-up does (snapshot length "snaplen", promiscuous, 600 ms);
    // null when the open fails.
    std::function<std::unique_ptr<CaptureSource>(int index)> open_adapter;
    // Opens a capture file for File > Open Capture with the run's replay options; null with
    // error set to libpcap's reason when it cannot be read. Empty: plain timed replay.
    std::function<std::unique_ptr<CaptureSource>(const std::string& path, std::string* error)>
        open_file;
    // Why the last open failed (for example missing capture permission); empty when it worked.
    std::function<std::string()> open_error;
    // The exit sequence; destroy_windows is called at the point where the windows go (after
    // the capture has stopped, before the settings are saved).
    std::function<void(const std::function<void()>& destroy_windows)> exit_sequence;
    // The current network changed: open list windows refill or close (messages 5024/5025).
    std::function<void(Network*)> network_changed;
};
