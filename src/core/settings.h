// Every user setting of the program in one process-wide record (the store is the app layer's).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

enum : int32_t { SETTINGS_PATH_MAX = 260 };

// Numeric members are atomics: the user-interface thread writes them whole while the capture
// thread reads them. Texts are changed only by the user-interface thread.
struct Settings {
    char ethers[SETTINGS_PATH_MAX];
    char manufacturers[SETTINGS_PATH_MAX];
    char cfdump[SETTINGS_PATH_MAX];
    char alarms[SETTINGS_PATH_MAX];
    char protocols[SETTINGS_PATH_MAX];
    char dbpath[SETTINGS_PATH_MAX];
    char focus[SETTINGS_PATH_MAX];
    std::atomic<double> font_size;
    std::atomic<double> link_scale;
    std::atomic<double> node_scale;
    std::atomic<double> max_node_radius;
    std::atomic<int32_t> node_timeout;
    std::atomic<int32_t> link_timeout;
    std::atomic<double> net_size;
    std::atomic<int32_t> max_link_width;
    std::atomic<int32_t> dynamic;
    std::atomic<int32_t> bytes;
    std::atomic<int32_t> show_name;
    std::atomic<int32_t> show_manufacturers;
    std::atomic<int32_t> output[2];
    std::atomic<int32_t> snaplen;
    std::atomic<int32_t> capture_buffer; // MiB of kernel buffer for a live adapter
    std::atomic<int32_t> wnode[5];
    std::atomic<int32_t> wnode_x, wnode_y;
    std::atomic<int32_t> wnet[6];
    std::atomic<int32_t> wnet_x, wnet_y;
    std::atomic<int32_t> host[2];
    std::atomic<int32_t> host_x, host_y;
    std::atomic<int32_t> link[3];
    std::atomic<int32_t> link_x, link_y;
    std::atomic<int32_t> alarm[2];
    std::atomic<int32_t> alarm_x, alarm_y;
    std::atomic<int32_t> interface_index;
    char metrics[SETTINGS_PATH_MAX];       // [ADDR:]PORT of the Prometheus endpoint; empty: none
    char filter[SETTINGS_PATH_MAX];        // capture filter (BPF syntax); empty: every frame
    std::atomic<int32_t> metrics_stations; // the busiest stations given their own series
    std::atomic<int32_t> show_broadcast;
};

// The process-wide settings; every member zero or empty until loaded.
extern Settings g_settings;

// Puts every member to its default (what a first run with an empty store uses).
void settings_set_defaults(Settings* s);
