// The Prometheus endpoint: /metrics in the text exposition format (version 0.0.4), served by
// its own thread from a copy of the figures taken under the model lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct Network;
struct ProtocolNode;

// A label value as the format writes it: backslash, double quote and newline escaped.
std::string metrics_escape_label(std::string_view value);

// The whole exposition for network (null: no network yet) and the protocol tree under root:
// segment, protocol, top-station and alarm families, each with # HELP and # TYPE.
std::string metrics_render(Network* network, const ProtocolNode* root, int32_t top_stations);

// Parses "[ADDR:]PORT" (ADDR defaults to the loopback address 127.0.0.1; "[::1]:PORT" for IPv6).
// False with error set when the text is no such thing.
bool metrics_parse_address(const std::string& text, std::string* host, int32_t* port,
                           std::string* error);

class MetricsServer {
public:
    virtual ~MetricsServer() = default;
    // The port listened on (the one asked for, or the one the system chose for port 0).
    virtual int32_t port() const = 0;
};

// Listens on host:port and serves the current network's figures until the server is destroyed.
// Null with error set when the address cannot be bound.
std::unique_ptr<MetricsServer> metrics_start(const std::string& host, int32_t port,
                                             int32_t top_stations, std::string* error);
