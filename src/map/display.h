// The map: a small IRIS-GL-style drawing layer over an off-screen image, Hershey vector text,
// and the ring layout of a network drawn through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

struct Network;
struct Node;

// Drawing layer. One off-screen map per process; every call that draws or changes the view
// runs with the display mutex held (the capture thread's drawing, the network window's repaint
// and resize). Coordinates are world units; ortho2 maps them onto the drawing area.
namespace draw {

// Makes the off-screen map of width × height pixels (at least 1 × 1), black, with the drawing
// area of the same size, the view -1.3 to 1.3 on both axes and an empty transformation stack.
// Replaces any map made before; the colour indexes keep their values.
void open(int32_t width, int32_t height);
bool is_open();
// Device resize: the drawing area becomes width × height pixels at the top left of the map.
// The map grows (never shrinks) when the area would not fit it.
void resize(int32_t width, int32_t height);
int32_t width();
int32_t height();

// Loads a Hershey font (the .jhf text form: glyphs for characters 32 onwards). False when the
// file cannot be read or holds no glyph; the font in use then stays as it was.
bool font_load(const char* path);
bool font_loaded();

// x from left to right across the drawing area, y from bottom to top up it.
void ortho2(double left, double right, double bottom, double top);
void get_ortho2(double* left, double* right, double* bottom, double* top);

// Colour indexes 0..255: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white, the rest black until mapped. An index outside 0..255 selects nothing.
void color(int32_t index);
// Sets one colour index; indexes outside 0..255 are ignored, components are cut to 0..255.
// Safe from any thread (the palette editor maps colours while the capture thread draws).
void mapcolor(int32_t index, int32_t red, int32_t green, int32_t blue);
// The colour of an index as 0xRRGGBB; 0 outside 0..255.
uint32_t colour_of(int32_t index);
// Puts indexes 0..255 back to their defaults.
void reset_colours();

// Fills the whole drawing area with the current colour.
void clear();
// A filled circle in the current colour, anti-aliased.
void circf(double x, double y, double radius);
// Line width in pixels for draw2; 0 is the thinnest line.
void linewidth(int32_t pixels);
void move2(double x, double y);
// A line from the current point in the current colour and width; the point moves there.
void draw2(double x, double y);

// One line of a batch: its ends, colour index and width.
struct Line {
    double x0, y0, x1, y1;
    int32_t colour, width;
};
// Draws the lines in order, each as color, linewidth, move2 and draw2 would (the three are left
// as the last line set them), giving the same image; lines wholly hidden under the solid middle
// of later wide lines are left out, so a dense map costs far less. While deferring, the lines
// join what is recorded.
void lines(const Line* lines, size_t count);

// Transformation stack: pushmatrix saves the current transformation, popmatrix restores it
// (an empty stack leaves it as it is).
void pushmatrix();
void popmatrix();
// Rotation by degrees about an axis; only 'z' (and 'Z') rotates the plane, others do nothing.
void rot(double degrees, char axis);
// A rotation of the plane by degrees, worked out once for many uses: rotate(turn_of(d)) is
// rot(d, 'z').
struct Turn {
    double cos, sin;
};
Turn turn_of(double degrees);
void rotate(const Turn& turn);
void translate(double x, double y, double z);
// Sets the current point (through the current transformation).
void move(double x, double y, double z);

// Character size in world units; the cap height of the font is height.
void htextsize(double width, double height);
// Draws text from the current point under the current transformation, baseline along the x
// axis; the current point moves past it. Characters the font lacks are skipped.
void hcharstr(const char* text);
// One character's advance and height at the current size (0 and the height when the font
// lacks it).
void hgetcharsize(char character, float* width, float* height);

// Defers drawing: from here, circf (in an undistorted view), draw2, lines and hcharstr are
// recorded, until flush draws them together, in order, giving the same image but leaving out
// the shapes and parts of shapes that later ones cover with their solid middles. Calls that
// change the area, the font or the whole map (open, resize, font_load, clear) and a distorted
// circf draw what was recorded first; reading the map (display_image) does too.
void defer();
// Draws whatever defer recorded and ends deferring, so that the map can be read (copied, saved).
void flush();

} // namespace draw

// The display mutex ("netwindow"): the capture thread draws only while holding it; the network
// window's repaint and resize and the thumbnail's copy and resize hold it too.
std::mutex& display_mutex();

// Set while the network window has zero width or height, or its window is minimised; the map
// is not drawn then.
void display_set_minimised(bool minimised);
bool display_minimised();

// Draws the whole map of network into the off-screen map (capture thread, display mutex held).
// Each drawn node's active flag is cleared afterwards; every node's x and y are set.
void display_draw(Network* network);
// Recomputes the label extents of every node after the font size changed (display mutex held).
void display_relabel(Network* network);
// The width of text at the current text size: the sum of its characters' advances.
float text_width(const char* text);
// The same at the label size of the current "font size" setting, without touching the drawing
// layer's state (used when nodes are made in the capture thread).
float display_label_width(const char* text);

// Thumbnail of the zoom box: one white circle per drawn node, drawn by display_draw into a
// buffer of the thumbnail's client size (display mutex held for all three).
void display_thumbnail_resize(int32_t width, int32_t height);
// The circle of a node at (x, y) with radius r in a width × height thumbnail, extent 1.3:
// the bounding box, left/top inclusive, right/bottom as drawn.
struct ThumbRect {
    int32_t left, top, right, bottom;
};
ThumbRect display_thumbnail_circle(double x, double y, double r, int32_t width, int32_t height);

// The station drawn at pixel (x, y) of the drawing area by the last drawing: the one whose circle
// (at least a few pixels across) holds the pixel, the nearest when several do; null when none.
// Takes the display mutex.
Node* display_node_at(int32_t x, int32_t y);

// How many drawings the capture cycle has finished: the network window repaints when it grows
// (a poll from the user-interface thread, so no window is touched from the capture thread).
uint64_t display_drawings();

// The capture cycle's drawing step: display_draw under the display mutex when the layer is
// open, counted in display_drawings.
void display_draw_locked(Network* network);

// The view a window of width × height shows of the whole map (ring undistorted) and its
// aspect in percent (integer part of x half-span / y half-span × 100).
struct MapView {
    double left, right, bottom, top;
    int32_t aspect;
};
MapView display_window_view(int32_t width, int32_t height);

// Start-up: makes the off-screen map (a default size until the network window sizes it) with
// the view -1.3 to 1.3 and loads the Hershey font from path. False when the font cannot be
// loaded.
bool display_setup(const char* font_path);

// Headless snapshot: opens a width × height map with the window view of that size and loads
// font_path (else the font.bin of the program's run directory), then installs the hooks.
// False with a message on standard error when no font could be loaded (the map is still drawn,
// without labels).
bool display_snapshot_open(int32_t width, int32_t height, const char* font_path);
// Saves the off-screen map's drawing area as PNG. False with a line on standard error naming
// the file when it cannot be written.
bool display_snapshot_save(const char* path);
