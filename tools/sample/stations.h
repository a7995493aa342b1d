// The stations of the sample segment: roles, addresses and names. The same station count always
// gives the same stations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

enum class Role {
    gateway,
    core_switch,
    domain_controller, // DNS, DHCP, NetBIOS names
    file_server,
    database,
    mail,
    intranet,
    nas,
    monitor, // SNMP polling, syslog collection
    app_server,
    printer,
    phone,
    camera,
    client,
};

struct Station {
    Role role = Role::client;
    uint8_t mac[6] = {};
    uint32_t ip4 = 0;
    uint8_t ip6[16] = {};
    uint8_t ll6[16] = {};
    bool v6 = false;
    bool apple = false;
    std::string name; // empty for stations without a local name
    std::string host; // the name the station uses for itself (NetBIOS, syslog)
    uint32_t tcp_seq = 0;
    uint16_t next_port = 49152;
};

const char* role_name(Role r);
bool is_server(Role r);
// The same station count always gives the same stations; the seed plays no part.
std::vector<Station> stations_layout(uint32_t count);

} // namespace sample
