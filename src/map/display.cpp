// The ring map: node circles with outward labels, then links over them, drawn each capture
// cycle into the off-screen map; the thumbnail circles of the zoom box; the headless snapshot.
#include "map/display.h"
#include "map/display_image.h"

#include "core/file.h"
#include "core/settings.h"
#include "map/cfocus.h"
#include "model/net.h"
#include "model/netif.h"

#include <QBuffer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double RING_RADIUS = 0.8;
constexpr double MAP_EXTENT = 1.3;

std::atomic<bool> minimised{false};
std::atomic<uint64_t> drawings{0};
QImage thumbnail; // the zoom box's drawing buffer; display mutex

// The link pass' working lists, kept between drawings to save allocations; display mutex.
std::vector<Link*> link_walk;
std::vector<Node*> node_walk;

// The places on the ring of count stations, each with its label's turn; worked out again only
// when the count changes, since a busy map's sines and cosines cost more than its circles.
struct RingPlace {
    double x, y;
    draw::Turn label;
};
std::vector<RingPlace> ring_places;

RingPlace place_of(int32_t k, int32_t count) {
    const double angle = 2 * std::numbers::pi * k / count;
    RingPlace p{RING_RADIUS * std::cos(angle), RING_RADIUS * std::sin(angle), {}};
    const double degrees = angle * 180.0 / std::numbers::pi;
    // Labels run outward along the radius and read left to right on both halves.
    p.label = draw::turn_of(p.x < 0 ? degrees + 180.0 : degrees);
    return p;
}

// Place k of count: from the table while the list holds as many nodes as it counts.
const RingPlace& ring_place(int32_t k, int32_t count) {
    if (ring_places.size() != static_cast<size_t>(std::max(count, 0))) {
        ring_places.resize(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            ring_places[static_cast<size_t>(i)] = place_of(i, count);
        }
    }
    if (k < count) {
        return ring_places[static_cast<size_t>(k)];
    }
    static RingPlace beyond;
    beyond = place_of(k, count);
    return beyond;
}
std::vector<draw::Line> strokes;

// Where the last drawing put each drawn node, in world units, and the view it was drawn with:
// what pointing at the map hit-tests against. Display mutex.
struct DrawnNode {
    Node* node;
    double x, y, radius;
};
struct LastDrawing {
    std::vector<DrawnNode> nodes;
    double left = 0, right = 0, bottom = 0, top = 0;
    int32_t width = 0, height = 0;
};
LastDrawing last_drawing;
constexpr double HIT_MIN_PIXELS = 4;

double settings_value(const std::atomic<double>& v) {
    return v.load(std::memory_order_relaxed);
}
int32_t settings_value(const std::atomic<int32_t>& v) {
    return v.load(std::memory_order_relaxed);
}

// Width in pixels of a link averaging bytes per second: kilobytes times the link scale, or whole
// kilobytes when the scale is 0, clamped to 0..max_width.
int32_t link_width(double bytes, double scale, int32_t max_width) {
    double w =
        scale != 0 ? std::trunc(bytes / 1024.0 * scale) : std::trunc(std::trunc(bytes) / 1024.0);
    w = std::clamp(w, 0.0, static_cast<double>(std::max(max_width, 0)));
    return static_cast<int32_t>(w);
}

// The palette index of a link colour slot; -1 and anything outside the palette draw as "other".
int32_t link_colour_index(int32_t slot) {
    return slot >= 0 && slot <= 32 ? slot + 8 : 40;
}

// A white ellipse filling the circle's box in the thumbnail's drawing buffer.
void thumbnail_circle(double x, double y, double r) {
    const int32_t w = thumbnail.width(), h = thumbnail.height();
    const ThumbRect c = display_thumbnail_circle(x, y, r, w, h);
    const double cx = (c.left + c.right) / 2.0, cy = (c.top + c.bottom) / 2.0;
    const double rx = (c.right - c.left) / 2.0, ry = (c.bottom - c.top) / 2.0;
    auto* bits = reinterpret_cast<uint32_t*>(thumbnail.bits());
    const auto stride = static_cast<ptrdiff_t>(thumbnail.bytesPerLine() / 4);
    for (int32_t py = std::max(c.top, 0); py < std::min(c.bottom, h); ++py) {
        const double dy = (py + 0.5 - cy) / ry;
        if (dy * dy > 1) {
            continue;
        }
        const double half = rx * std::sqrt(1 - dy * dy);
        const auto from = std::max(0, static_cast<int32_t>(std::lround(cx - half)));
        const auto to = std::min(w, static_cast<int32_t>(std::lround(cx + half)));
        std::fill(bits + py * stride + from, bits + py * stride + std::max(from, to), 0xFFFFFFFFu);
    }
}

} // namespace

std::mutex& display_mutex() {
    static std::mutex m;
    return m;
}

void display_set_minimised(bool value) {
    minimised.store(value, std::memory_order_relaxed);
}
bool display_minimised() {
    return minimised.load(std::memory_order_relaxed);
}

float text_width(const char* text) {
    float sum = 0;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        float w = 0, h = 0;
        draw::hgetcharsize(*c, &w, &h);
        sum += w;
    }
    return sum;
}

ThumbRect display_thumbnail_circle(double x, double y, double r, int32_t width, int32_t height) {
    const auto px = static_cast<int32_t>((MAP_EXTENT + x) / (2 * MAP_EXTENT) * width);
    const auto py = height - static_cast<int32_t>((MAP_EXTENT + y) / (2 * MAP_EXTENT) * height);
    const auto d = std::max(static_cast<int32_t>(r / MAP_EXTENT * width), 2);
    return ThumbRect{px - d / 2, py - d / 2, px + d / 2, py + d / 2};
}

void display_thumbnail_resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        thumbnail = QImage();
        return;
    }
    thumbnail = QImage(width, height, QImage::Format_RGB32);
    thumbnail.fill(Qt::black);
}

void display_thumbnail_take(QImage* out) {
    if (thumbnail.isNull()) {
        *out = QImage();
        return;
    }
    if (out->size() != thumbnail.size() || out->format() != thumbnail.format()) {
        *out = QImage(thumbnail.size(), thumbnail.format());
    }
    const size_t row_bytes = static_cast<size_t>(thumbnail.width()) * 4;
    for (int32_t y = 0; y < thumbnail.height(); ++y) {
        auto* from = reinterpret_cast<uint32_t*>(thumbnail.scanLine(y));
        std::memcpy(out->scanLine(y), from, row_bytes);
        std::fill(from, from + thumbnail.width(), 0xFF000000u);
    }
}

void display_draw(Network* network) {
    if (network == nullptr || display_minimised()) {
        return;
    }
    const double font_size = settings_value(g_settings.font_size);
    const double node_scale = settings_value(g_settings.node_scale);
    const double max_radius = settings_value(g_settings.max_node_radius);
    const double link_scale = settings_value(g_settings.link_scale);
    const int32_t max_width = settings_value(g_settings.max_link_width);
    const bool dynamic = settings_value(g_settings.dynamic) != 0;
    const bool bytes = settings_value(g_settings.bytes) != 0;
    const bool show_name = settings_value(g_settings.show_name) != 0;
    const bool show_vendor = settings_value(g_settings.show_manufacturers) == 1;
    const double label_size = 0.06 * font_size;
    const double vendor_size = 0.025 * font_size;

    draw::color(0);
    draw::clear();
    // Everything is drawn in one go at the end, so that what the links cover (most of a busy
    // map's circles and labels) and what later circles cover is left out.
    draw::defer();
    last_drawing.nodes.clear();
    draw::get_ortho2(&last_drawing.left, &last_drawing.right, &last_drawing.bottom,
                     &last_drawing.top);
    last_drawing.width = draw::width();
    last_drawing.height = draw::height();

    // Node pass: every node gets its place on the ring; active ones (or all) are drawn.
    draw::htextsize(label_size, label_size);
    // The nodes are gathered first and read ahead, as the links are below.
    node_walk.clear();
    for (ListElement* e = network->node_list->head; e != nullptr; e = e->next) {
        node_walk.push_back(static_cast<Node*>(e->data));
    }
    const int32_t count = network->node_count;
    constexpr size_t NODES_AHEAD = 4;
    for (size_t i = 0; i < node_walk.size(); ++i) {
        if (i + NODES_AHEAD < node_walk.size()) {
            const Node* next = node_walk[i + NODES_AHEAD];
            __builtin_prefetch(&next->active);
            __builtin_prefetch(&next->byte_rate.average);
            __builtin_prefetch(&next->name_text);
            __builtin_prefetch(&next->address_buf);
            __builtin_prefetch(&next->address_width);
            __builtin_prefetch(&next->x);
        }
        Node* node = node_walk[i];
        const auto k = static_cast<int32_t>(i);
        const RingPlace& place = ring_place(k, count);
        const double x = place.x;
        const double y = place.y;
        node->x = x;
        node->y = y;
        draw::color(7);
        if (node->active == 0 && dynamic) {
            continue;
        }
        const double term = bytes ? node->byte_rate.average / 1024.0 * 0.01 * node_scale
                                  : node->frame_rate.average * node_scale * 0.01;
        const double gap = bytes ? 0.803 : 0.82;
        const double radius = std::min(term, max_radius);
        draw::circf(x, y, radius);
        last_drawing.nodes.push_back(DrawnNode{node, x, y, radius});
        if (!thumbnail.isNull()) {
            thumbnail_circle(x, y, radius);
        }
        node->active = 0;

        draw::pushmatrix();
        const bool by_name = node->name_text[0] != '\0' && show_name;
        const char* label = by_name ? node->name_text : node->address_buf;
        const double w = by_name ? node->name_width : node->address_width;
        const double h = by_name ? node->name_height : node->address_height;
        const double hh = show_vendor ? h + 0.003 : h;
        draw::rotate(place.label);
        if (x < 0) {
            draw::translate(-(term + w + gap), hh / 2 - h, 0);
        } else {
            draw::translate(term + gap, hh / 2 - h, 0);
        }
        draw::move(0, 0, 0);
        draw::hcharstr(label);
        if (show_vendor) {
            draw::move(0, -(node->vendor_height * font_size / 2), 0);
            draw::htextsize(vendor_size, vendor_size);
            if (node->vendor_text[0] != '\0') {
                draw::hcharstr(node->vendor_text);
            }
            draw::htextsize(label_size, label_size);
        }
        draw::popmatrix();
    }

    // Link pass, over the nodes: each link from its source's position to its destination's.
    // The links are gathered first and read ahead of use, since their records lie scattered
    // through memory and a walk that waited on each in turn would cost more than the drawing.
    link_walk.clear();
    for (ListElement* e = network->node_list->head; e != nullptr; e = e->next) {
        hashtable_each(static_cast<Node*>(e->data)->links,
                       [](void*, void* value) { link_walk.push_back(static_cast<Link*>(value)); });
    }
    strokes.clear();
    constexpr size_t AHEAD = 8;
    const size_t n = link_walk.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + AHEAD < n) {
            const Link* next = link_walk[i + AHEAD];
            __builtin_prefetch(next);
            __builtin_prefetch(&next->colour);
            __builtin_prefetch(&next->byte_rate.average);
        }
        if (i + AHEAD / 2 < n) {
            __builtin_prefetch(&link_walk[i + AHEAD / 2]->destination->x);
        }
        const Link* link = link_walk[i];
        if (link->active == 0 && dynamic) {
            continue;
        }
        strokes.push_back(draw::Line{link->source->x, link->source->y, link->destination->x,
                                     link->destination->y, link_colour_index(link->colour),
                                     link_width(link->byte_rate.average, link_scale, max_width)});
    }
    draw::lines(strokes.data(), strokes.size());
    draw::linewidth(1);
    draw::flush();
}

void display_relabel(Network* network) {
    if (network == nullptr) {
        return;
    }
    const double size = 0.06 * settings_value(g_settings.font_size);
    draw::htextsize(size, size);
    std::lock_guard<std::mutex> g(model_lock());
    list_each(network->node_list, [size](void* d) {
        auto* node = static_cast<Node*>(d);
        node->address_width = text_width(node->address_buf);
        node->address_height = static_cast<float>(size);
        node->name_width = node->name_text[0] != '\0' ? text_width(node->name_text) : 0.0f;
        node->name_height = static_cast<float>(size);
    });
}

void display_draw_locked(Network* network) {
    std::lock_guard<std::mutex> g(display_mutex());
    if (!draw::is_open()) {
        return;
    }
    display_draw(network);
    drawings.fetch_add(1, std::memory_order_release);
}

Node* display_node_at(int32_t px, int32_t py) {
    std::lock_guard<std::mutex> g(display_mutex());
    const LastDrawing& d = last_drawing;
    if (d.width <= 0 || d.height <= 0 || d.right == d.left || d.top == d.bottom) {
        return nullptr;
    }
    // The pixel's centre in world units, and the smallest radius that still counts as a hit.
    const double sx = d.width / (d.right - d.left);
    const double sy = d.height / (d.top - d.bottom);
    const double wx = d.left + (px + 0.5) / sx;
    const double wy = d.top - (py + 0.5) / sy;
    const double least = HIT_MIN_PIXELS / std::min(std::abs(sx), std::abs(sy));
    Node* best = nullptr;
    double best_distance = 0;
    for (const DrawnNode& n : d.nodes) {
        const double r = std::max(n.radius, least);
        const double distance = std::hypot(wx - n.x, wy - n.y);
        if (distance <= r && (best == nullptr || distance < best_distance)) {
            best = n.node;
            best_distance = distance;
        }
    }
    return best;
}

uint64_t display_drawings() {
    return drawings.load(std::memory_order_acquire);
}

MapView display_window_view(int32_t width, int32_t height) {
    MapView v{};
    const double e = MAP_EXTENT;
    if (width <= 0 || height <= 0) {
        return MapView{-e, e, -e, e, 100};
    }
    double half_x = e, half_y = e;
    if (height > width) {
        half_y = e * height / width;
    } else {
        half_x = e * width / height;
    }
    v.left = -half_x;
    v.right = half_x;
    v.bottom = -half_y;
    v.top = half_y;
    v.aspect = static_cast<int32_t>(half_x / half_y * 100);
    return v;
}

namespace {
// font.bin in the run directory beside the program (build/run next to build/trivalon).
std::string run_dir_font() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(exe, static_cast<size_t>(n));
    path.erase(path.find_last_of('/') + 1);
    return path + "run/font.bin";
}
} // namespace

bool display_setup(const char* font_path) {
    std::lock_guard<std::mutex> g(display_mutex());
    if (!draw::is_open()) {
        draw::open(1024, 768);
    }
    draw::ortho2(-MAP_EXTENT, MAP_EXTENT, -MAP_EXTENT, MAP_EXTENT);
    return draw::font_load(font_path);
}

bool display_snapshot_open(int32_t width, int32_t height, const char* font_path) {
    std::lock_guard<std::mutex> g(display_mutex());
    draw::open(width, height);
    const MapView v = display_window_view(draw::width(), draw::height());
    draw::ortho2(v.left, v.right, v.bottom, v.top);
    display_set_minimised(false);
    if (draw::font_loaded() || draw::font_load(font_path) ||
        draw::font_load(run_dir_font().c_str())) {
        return true;
    }
    std::fprintf(stderr, "display_snapshot_open: Warning - cannot load font %s\n", font_path);
    return false;
}

bool display_snapshot_save(const char* path) {
    std::lock_guard<std::mutex> g(display_mutex());
    const QImage image = display_image().copy(0, 0, draw::width(), draw::height());
    QByteArray png;
    QBuffer buffer(&png);
    std::string error = "cannot encode the image";
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
        !file_save_atomic(path, std::string_view(png.constData(), png.size()), &error)) {
        std::fprintf(stderr, "trivalon: cannot write snapshot %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}
