// The Prometheus endpoint: figures copied under the model lock, formatted and served unlocked.
#include "app/metrics.h"

#include "alarms/alarm.h"
#include "model/net.h"
#include "protocols/pd.h"
#include "protocols/symbol.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

// Owns copies of the texts, so it can be formatted after the model lock is released.
struct Station {
    std::string mac, name, vendor;
    uint64_t frames, bytes;
};

struct Figures {
    uint64_t frames = 0, bytes = 0;
    uint64_t frames_second = 0, bytes_second = 0;
    uint32_t dropped = 0, load = 0;
    int64_t stations = 0, stations_active = 0, links = 0, links_active = 0;
    std::vector<Station> top;
};

// The active links of a network as counted at most once a second: counting walks every link,
// which costs far more than the rest of a scrape, and the count is a figure of the second.
struct ActiveLinks {
    // Guards the three fields below. It is taken before the model lock and held across the walk,
    // so a second scrape waits and then reuses the fresh count instead of walking again.
    std::mutex lock;
    // Null until the first count, which forces a walk on first use; a different network forces one
    // as well.
    const Network* network = nullptr;
    std::chrono::steady_clock::time_point at;
    int64_t count = 0;
};

// Copies what the exposition needs; the model lock is held only for the walk itself. With a
// cache the links are walked only when its count is older than a second.
Figures take_figures(Network* network, int32_t top_stations, ActiveLinks* cache) {
    Figures f;
    // No network yields zero figures and no stations, and leaves the cache untouched.
    if (network == nullptr) {
        return f;
    }
    // These four are read before the model lock is taken, so they can belong to a slightly
    // different moment than the sums below.
    f.dropped = network->dropped.get();
    f.load = network->load.get();
    f.frames_second = network->frames_second.get();
    f.bytes_second = network->bytes_second.get();
    // Holds nothing when there is no cache. Declared at this level so that a lock taken below
    // lasts until the return, covering the update of the cache at the end.
    std::unique_lock<std::mutex> cached;
    bool walk_links = true;
    // Taken before waiting for the cache lock: a scrape that waited compares an early time with
    // the count just stored, gets a small or negative age and reuses it.
    const auto now = std::chrono::steady_clock::now();
    if (cache != nullptr) {
        cached = std::unique_lock<std::mutex>(cache->lock);
        // A count 999 ms old is reused, one 1000 ms old is taken again.
        walk_links = cache->network != network || now - cache->at >= std::chrono::seconds(1);
    }
    // Senders by reference first; the texts are copied for the busiest only.
    struct Sender {
        // Followed only while the model lock is held; the sort and the copying of the texts
        // therefore stay inside the locked block.
        const Node* node;
        uint64_t frames, bytes;
    };
    std::vector<Sender> senders;
    // Reserving ahead keeps most of the allocation out of the locked part. The lower bound of 0
    // stops a negative count from turning into a huge size; nodes added meanwhile merely make the
    // vector grow.
    senders.reserve(static_cast<size_t>(std::max(network->node_count.get(), 0)));
    {
        std::lock_guard<std::mutex> g(model_lock());
        list_each(network->node_list, [&](void* d) {
            const auto* n = static_cast<const Node*>(d);
            const uint64_t frames = n->frames_total.get(), bytes = n->bytes_total.get();
            f.frames += frames;
            f.bytes += bytes;
            ++f.stations;
            f.stations_active += n->active.get() != 0;
            // Read from each table's own count, so it is current on every scrape even when the
            // active links come from the cache.
            f.links += n->links->count;
            if (walk_links) {
                hashtable_each(n->links, [&](void*, void* v) {
                    f.links_active += static_cast<const Link*>(v)->active.get() != 0;
                });
            }
            // Stations that have sent nothing are counted above but cannot appear among the
            // busiest.
            if (frames > 0) {
                senders.push_back({n, frames, bytes});
            }
        });
        // The busiest senders by bytes, ties by address so the set is stable between scrapes.
        const size_t keep =
            std::min(senders.size(), static_cast<size_t>(std::max(top_stations, 0)));
        // The number kept never exceeds the senders found, so end stays inside the vector: 3
        // senders with top_stations 10 give 3, and top_stations -1 gives 0.
        const auto end = senders.begin() + static_cast<std::ptrdiff_t>(keep);
        // Only the first keep entries are put in order; the rest stay unsorted and are not read
        // again.
        std::partial_sort(
            senders.begin(), end, senders.end(), [](const Sender& a, const Sender& b) {
                // Compares the figures copied during the walk, so the keys cannot change while the
                // sort runs.
                return a.bytes != b.bytes
                           ? a.bytes > b.bytes
                           : std::strcmp(a.node->address_text, b.node->address_text) < 0;
            });
        f.top.reserve(keep);
        for (auto s = senders.begin(); s != end; ++s) {
            f.top.push_back({s->node->address_text, s->node->name_text, s->node->vendor_text,
                             s->frames, s->bytes});
        }
    }
    if (cache != nullptr) {
        // After a walk the new count is stored first, then read back below; without one,
        // f.links_active is still 0 and takes the cached count.
        if (walk_links) {
            cache->network = network;
            cache->at = now;
            cache->count = f.links_active;
        }
        f.links_active = cache->count;
    }
    return f;
}

// Writes the two header lines of a metric. The text format wants them once, ahead of that metric's
// samples, and help goes in unescaped, so it must hold no line break or backslash.
void family(std::string* out, const char* name, const char* type, const char* help) {
    *out += "# HELP ";
    *out += name;
    *out += ' ';
    *out += help;
    *out += "\n# TYPE ";
    *out += name;
    *out += ' ';
    *out += type;
    *out += '\n';
}

// Appends one sample line. labels must already be escaped and joined by commas; when empty, the
// braces are left out.
void sample(std::string* out, const char* name, const std::string& labels, uint64_t value) {
    // Enough for the longest value: a space, 20 digits, the line break and the terminator make 23
    // bytes.
    char number[32];
    std::snprintf(number, sizeof number, " %" PRIu64 "\n", value);
    *out += name;
    if (!labels.empty()) {
        *out += '{' + labels + '}';
    }
    *out += number;
}

// Only the value is escaped, the name goes in as it is: mac with the value a"b becomes mac="a\"b".
std::string label(const char* name, std::string_view value) {
    return std::string(name) + "=\"" + metrics_escape_label(value) + '"';
}

// Fills two strings in one walk because the samples of a metric must stay together, while each
// node supplies one sample for both. Siblings are handled by the loop, children by recursion, and
// the start node's own siblings are included.
void protocol_samples(std::string* frames, std::string* bytes, const ProtocolNode* node) {
    for (; node != nullptr; node = node->next) {
        const std::string l = label("protocol", node->name);
        sample(frames, "trivalon_protocol_frames_total", l,
               static_cast<uint64_t>(pd_stat_frames(node)));
        sample(bytes, "trivalon_protocol_bytes_total", l,
               static_cast<uint64_t>(pd_stat_bytes(node)));
        protocol_samples(frames, bytes, node->child);
    }
}

} // namespace

std::string metrics_escape_label(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Works byte by byte; the bytes of a multibyte UTF-8 character never equal one of the three
    // escaped characters, so such text passes unchanged.
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Both the model lock and the cache lock are released when take_figures returns; the alarm mutex
// is taken later by itself, so it is never nested with them here.
std::string render(Network* network, const ProtocolNode* root, int32_t top_stations,
                   ActiveLinks* cache) {
    const Figures f = take_figures(network, top_stations, cache);
    std::string out;
    family(&out, "trivalon_segment_frames_total", "counter", "Frames counted on the segment.");
    sample(&out, "trivalon_segment_frames_total", "", f.frames);
    family(&out, "trivalon_segment_bytes_total", "counter",
           "Bytes on the wire of the frames counted on the segment.");
    sample(&out, "trivalon_segment_bytes_total", "", f.bytes);
    family(&out, "trivalon_dropped_frames_total", "counter",
           "Frames the capture library reports dropped by the kernel.");
    sample(&out, "trivalon_dropped_frames_total", "", f.dropped);
    family(&out, "trivalon_load_percent", "gauge",
           "Load of the last second in percent of 10 Mbit/s, as the statistics panel shows it.");
    sample(&out, "trivalon_load_percent", "", f.load);
    // Bytes, the base unit Prometheus asks for (times 8 for bits per second).
    family(&out, "trivalon_bytes_per_second", "gauge", "Bytes on the wire in the last second.");
    sample(&out, "trivalon_bytes_per_second", "", f.bytes_second);
    family(&out, "trivalon_frames_per_second", "gauge", "Frames in the last second.");
    sample(&out, "trivalon_frames_per_second", "", f.frames_second);
    family(&out, "trivalon_stations", "gauge", "Stations seen since the start.");
    sample(&out, "trivalon_stations", "", static_cast<uint64_t>(f.stations));
    family(&out, "trivalon_stations_active", "gauge", "Stations active within the node timeout.");
    sample(&out, "trivalon_stations_active", "", static_cast<uint64_t>(f.stations_active));
    family(&out, "trivalon_links", "gauge", "Directed links seen since the start.");
    sample(&out, "trivalon_links", "", static_cast<uint64_t>(f.links));
    family(&out, "trivalon_links_active", "gauge",
           "Directed links active within the link timeout.");
    sample(&out, "trivalon_links_active", "", static_cast<uint64_t>(f.links_active));

    // Without a tree both protocol metrics are left out, headers included.
    if (root != nullptr) {
        std::string frames, bytes;
        protocol_samples(&frames, &bytes, root);
        family(&out, "trivalon_protocol_frames_total", "counter",
               "Frames classified down to each protocol of the protocol tree.");
        out += frames;
        family(&out, "trivalon_protocol_bytes_total", "counter",
               "Bytes of the frames classified down to each protocol of the protocol tree.");
        out += bytes;
    }

    family(&out, "trivalon_station_sent_frames_total", "counter",
           "Frames sent by each of the busiest stations.");
    // Collects the byte samples while the frame samples go straight to out, so one loop builds
    // each label set once and the two metrics still come out as separate blocks.
    std::string bytes;
    for (const Station& s : f.top) {
        const std::string l =
            label("mac", s.mac) + ',' + label("name", s.name) + ',' + label("vendor", s.vendor);
        sample(&out, "trivalon_station_sent_frames_total", l, s.frames);
        sample(&bytes, "trivalon_station_sent_bytes_total", l, s.bytes);
    }
    family(&out, "trivalon_station_sent_bytes_total", "counter",
           "Bytes sent by each of the busiest stations.");
    out += bytes;

    // Alarms with the same text share one series.
    std::map<std::string, uint64_t> activations;
    {
        // Held only while texts and counts are gathered; the map owns its keys, so the formatting
        // below needs no lock.
        std::lock_guard<std::mutex> g(alarm_mutex());
        if (List* alarms = alarm_list()) {
            list_each(alarms, [&](void* d) {
                const auto* a = static_cast<const Alarm*>(d);
                // Equal texts add up: two alarms with 2 and 3 firings under one text give 5. A
                // null notify counts as empty text, and a negative count as 0.
                activations[a->notify ? a->notify : ""] +=
                    static_cast<uint64_t>(std::max(alarm_activation_count(a), 0));
            });
        }
    }
    family(&out, "trivalon_alarm_activations_total", "counter",
           "Firings of each alarm, by its notify text.");
    // The map is sorted by text, so the series keep the same order from one scrape to the next.
    for (const auto& [notify, count] : activations) {
        sample(&out, "trivalon_alarm_activations_total", label("alarm", notify), count);
    }
    return out;
}

} // namespace

std::string metrics_render(Network* network, const ProtocolNode* root, int32_t top_stations) {
    // With no cache, every call walks all links.
    return render(network, root, top_stations, nullptr);
}

bool metrics_parse_address(const std::string& text, std::string* host, int32_t* port,
                           std::string* error) {
    std::string h = "127.0.0.1";
    std::string p = text;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find("]:");
        if (close == std::string::npos) {
            *error = "expected [ADDR:]PORT, not '" + text + "'";
            return false;
        }
        // For "[::1]:9100" the bracket closes at index 4, so the host is the 3 characters from
        // index 1 and the port starts at index 6.
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
    }
    char* end = nullptr;
    const long n = std::strtol(p.c_str(), &end, 10);
    // The empty check is needed because strtol reads an empty text as 0 without complaint, and 0
    // is a valid port here: start() then binds any free one. "80x" fails on the leftover
    // character, ":80" on its empty host.
    if (p.empty() || h.empty() || *end != '\0' || n < 0 || n > 65535) {
        *error = "expected [ADDR:]PORT, not '" + text + "'";
        return false;
    }
    *host = h;
    *port = static_cast<int32_t>(n);
    return true;
}

namespace {

// Serves requests from a thread of its own. The handlers and that thread keep this pointer, so the
// object must not move while it exists; metrics_start holds it on the heap.
class HttpMetricsServer final : public MetricsServer {
public:
    HttpMetricsServer(int32_t top_stations) : top_(top_stations) {
        // Address reuse after a restart, but no port sharing: a second program on the same
        // port is refused instead of splitting the scrapes between the two.
        server_.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // The network and the protocol tree are looked up on each request, so a later change of
        // either is followed. Requests may run in parallel on the library's worker threads,
        // sharing active_links_ under its lock.
        server_.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(render(net_current(), protocol_root, top_, &active_links_),
                            "text/plain; version=0.0.4; charset=utf-8");
        });
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("Trivalon: the figures are at /metrics\n", "text/plain");
        });
    }
    // stop() only ends a loop that is already running: until the thread has left it, ask again.
    ~HttpMetricsServer() override {
        // No thread means start() was not called or could not bind; finished_ would then never be
        // set and the loop below would not end.
        if (!thread_.joinable()) {
            return;
        }
        while (!finished_.load()) {
            server_.stop();
            std::this_thread::yield();
        }
        thread_.join();
    }
    // Binds on the caller's thread, so a port that cannot be had is reported here; only the
    // serving loop moves to the new thread.
    bool start(const std::string& host, int32_t port, std::string* error) {
        if (port == 0) {
            port_ = server_.bind_to_any_port(host);
        } else if (server_.bind_to_port(host, port)) {
            port_ = port;
        }
        // Covers both branches: port_ is still -1 when a fixed port was refused, and
        // bind_to_any_port returns a negative number on failure.
        if (port_ <= 0) {
            *error = "cannot listen on " + host + ":" + std::to_string(port);
            return false;
        }
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            // Set however the loop ends, on its own failure too, so the destructor cannot wait
            // forever.
            finished_.store(true);
        });
        return true;
    }
    int32_t port() const override { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    ActiveLinks active_links_;
    int32_t top_;
    int32_t port_ = -1;
};

} // namespace

// On failure returns null with error filled in. Otherwise the caller owns the server, and
// destroying it stops the serving and joins the thread.
std::unique_ptr<MetricsServer> metrics_start(const std::string& host, int32_t port,
                                             int32_t top_stations, std::string* error) {
    auto server = std::make_unique<HttpMetricsServer>(top_stations);
    if (!server->start(host, port, error)) {
        return nullptr;
    }
    return server;
}
