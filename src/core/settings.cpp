// The settings record and its defaults.
#include "core/settings.h"

#include <cstring>

Settings g_settings{};

void settings_set_defaults(Settings* s) {
    std::strcpy(s->ethers, "./ethers");
    std::strcpy(s->manufacturers, "./manf");
    std::strcpy(s->cfdump, "./cfdump.bin");
    std::strcpy(s->alarms, "./alarm.adl");
    std::strcpy(s->protocols, "./protocol.pdl");
    std::strcpy(s->dbpath, "./");
    std::strcpy(s->focus, "Ethernet");
    s->font_size = 0.5;
    s->link_scale = 0.6;
    s->node_scale = 0.2;
    s->max_node_radius = 0.5;
    s->node_timeout = 10;
    s->link_timeout = 5;
    s->net_size = 55;
    s->max_link_width = 100;
    s->dynamic = 1;
    s->bytes = 1;
    s->show_name = 1;
    s->show_manufacturers = 0;
    for (auto& v : s->output) {
        v = 150;
    }
    s->snaplen = 54;
    s->capture_buffer = 64;
    for (auto& v : s->wnode) {
        v = 150;
    }
    s->wnode_x = 400;
    s->wnode_y = 200;
    for (auto& v : s->wnet) {
        v = 150;
    }
    s->wnet_x = 400;
    s->wnet_y = 200;
    s->host[0] = 200;
    s->host[1] = 200;
    s->host_x = 200;
    s->host_y = 200;
    for (auto& v : s->link) {
        v = 150;
    }
    s->link_x = 400;
    s->link_y = 200;
    s->alarm[0] = 150;
    s->alarm[1] = 150;
    s->alarm_x = 400;
    s->alarm_y = 200;
    s->interface_index = 0;
    s->metrics[0] = '\0';
    s->filter[0] = '\0';
    s->metrics_stations = 100;
    s->show_broadcast = 0;
}
