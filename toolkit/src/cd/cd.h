// Our stand-in for the drawing library that the toolkit's canvases draw
// with: a canvas's attributes and primitives over cairo and Pango, with the
// library's names, values and coordinates.
//
// Coordinates are in pixels with y growing upward: (0, 0) is the bottom-left
// pixel, and y of a canvas of height h is the cairo row h-1-y. Integer
// coordinates name pixels; lines run through pixel centres and include both
// end points, boxes include their edges. World coordinates (the w* calls) map
// a window of real numbers onto a viewport of pixels.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <string>
#include <vector>

namespace cd {

// A colour: 0xAARRGGBB with the alpha byte inverted, so that 0 in it is
// opaque and colours without alpha are plain 0xRRGGBB.
using Color = long;

constexpr Color RED = 0xFF0000, DARK_RED = 0x800000, GREEN = 0x00FF00, DARK_GREEN = 0x008000,
                BLUE = 0x0000FF, DARK_BLUE = 0x000080, YELLOW = 0xFFFF00, DARK_YELLOW = 0x808000,
                MAGENTA = 0xFF00FF, DARK_MAGENTA = 0x800080, CYAN = 0x00FFFF, DARK_CYAN = 0x008080,
                WHITE = 0xFFFFFF, BLACK = 0x000000, DARK_GRAY = 0x808080, GRAY = 0xC0C0C0;

Color encode_color(int r, int g, int b);
void decode_color(Color c, int& r, int& g, int& b);
Color encode_alpha(Color c, int alpha);
int decode_alpha(Color c);

// The library's constants, with its values.
enum : int { QUERY = -1, OK = 0, ERROR = -1 };
enum : int { CONTINUOUS, DASHED, DOTTED, DASH_DOT, DASH_DOT_DOT, CUSTOM };  // line styles
enum : int { MITER, BEVEL, ROUND };                                         // line joins
enum : int { CAPFLAT, CAPSQUARE, CAPROUND };                                // line caps
enum : int { SOLID, HATCH, STIPPLE, PATTERN, HOLLOW };                      // interior styles
enum : int { HORIZONTAL, VERTICAL, FDIAGONAL, BDIAGONAL, CROSS, DIAGCROSS };  // hatches
enum : int { OPAQUE, TRANSPARENT };                                         // back opacity
enum : int { REPLACE, XOR, NOT_XOR };                                       // write modes
enum : int { EVENODD, WINDING };                                            // fill modes
enum : int { FILL, OPEN_LINES, CLOSED_LINES, CLIP, BEZIER, REGION, PATH };  // Begin modes
enum : int { CLIPOFF, CLIPAREA, CLIPPOLYGON, CLIPREGION };                  // clip modes
enum : int { PLUS, STAR, CIRCLE, X, BOX, DIAMOND, HOLLOW_CIRCLE, HOLLOW_BOX, HOLLOW_DIAMOND };
enum : int {
  NORTH, SOUTH, EAST, WEST, NORTH_EAST, NORTH_WEST, SOUTH_EAST, SOUTH_WEST,
  CENTER, BASE_LEFT, BASE_CENTER, BASE_RIGHT,
};  // text alignments
enum : int { PLAIN = 0, BOLD = 1, ITALIC = 2, UNDERLINE = 4, STRIKEOUT = 8 };  // font styles

struct Point {
  double x, y;
};

// What SaveState would keep: the attributes that the primitives use, but
// for the pattern, which the canvas holds as a cairo image.
struct State {
  Color foreground = BLACK, background = WHITE;
  // Shapes are drawn without antialiasing, as the library's base drivers
  // draw them (and several times faster); text always has it. The
  // ANTIALIAS attribute turns it on.
  bool antialias = false;
  int write_mode = REPLACE;
  int line_style = CONTINUOUS, line_width = 1, line_join = MITER, line_cap = CAPFLAT;
  std::vector<double> dashes;  // CUSTOM, in pixels
  int interior = SOLID, hatch = HORIZONTAL, back_opacity = TRANSPARENT, fill_mode = EVENODD;
  int mark_type = STAR, mark_size = 10;
  std::string typeface = "System";
  int font_style = PLAIN, font_size = 12;  // points, or pixels when negative
  std::string native_font;                 // as NativeFont set it, until Font
  int text_alignment = BASE_LEFT;
  double text_orientation = 0;  // degrees, counter-clockwise
  int clip_mode = CLIPOFF;
  bool clip_set = false;  // ClipArea was given; else the whole canvas
  double clip[4] = {0, 0, 0, 0};
  std::vector<Point> clip_polygon;
  bool window_set = false, viewport_set = false;  // else the defaults
  double window[4] = {0, 0, 0, 0}, viewport[4] = {0, 0, 0, 0};
};

// A canvas: its attributes, a polygon being defined, and what it draws on,
// which each kind of canvas (cd/drivers.cpp) provides.
class Canvas {
 public:
  Canvas();
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // What it draws on now; false when it draws nowhere (its toolkit canvas
  // is not mapped, its draw callback has ended, it was killed): drawing is
  // then a no-op and its size is 0 by 0.
  virtual bool target(cairo_t*& cr, int& width, int& height) = 0;
  // Called after a primitive changed what it draws on.
  virtual void drawn() {}
  // OK, or ERROR when it draws nowhere; a double buffer takes its front
  // canvas's size here.
  virtual int activate();
  virtual void flush() {}
  // Frees what it holds; afterwards it draws nowhere.
  virtual void kill();

  bool killed = false;
  State s;
  int poly_mode = -1;  // the Begin mode, -1 outside Begin/End
  std::vector<Point> poly;
  PangoLayout* layout = nullptr;       // in s's font, once text is drawn or measured
  cairo_pattern_t* pattern = nullptr;  // as Pattern set it, a repeating image
};

// --- Attributes that need more than a field of State ---------------------
void set_font(Canvas& c, const char* typeface, int style, int size);
// A font as the toolkit writes fonts ("Times, Bold 12"), which also sets
// the typeface, style and size that Font sets; `old` gets the previous one
// in the same form.
void native_font(Canvas& c, const char* desc, std::string& old);
// width by height colours, line by line from the bottom one.
void set_pattern(Canvas& c, int width, int height, const Color* colors);

// --- Primitives ------------------------------------------------------------
void clear(Canvas& c);
void line(Canvas& c, double x1, double y1, double x2, double y2);
void rect(Canvas& c, double xmin, double xmax, double ymin, double ymax);
void box(Canvas& c, double xmin, double xmax, double ymin, double ymax);
// An elliptic arc of width w and height h centred on (xc, yc), drawn
// counter-clockwise from angle a1 to a2 (degrees); a sector adds the
// centre, a chord closes the arc, and both fill.
void arc(Canvas& c, double xc, double yc, double w, double h, double a1, double a2);
void sector(Canvas& c, double xc, double yc, double w, double h, double a1, double a2);
void chord(Canvas& c, double xc, double yc, double w, double h, double a1, double a2);
void begin(Canvas& c, int mode);
void vertex(Canvas& c, double x, double y);
void end(Canvas& c);
void pixel(Canvas& c, double x, double y, Color color);
void mark(Canvas& c, double x, double y);
void text(Canvas& c, double x, double y, const char* s);

// --- Queries -----------------------------------------------------------------
void text_size(Canvas& c, const char* s, int& width, int& height);
// The box that text(x, y, s) covers: xmin, xmax, ymin, ymax.
void text_box(Canvas& c, double x, double y, const char* s, double box[4]);
void size(Canvas& c, int& width, int& height, double& width_mm, double& height_mm);
// The clip area: the one set, else the whole canvas.
void clip_area(Canvas& c, double area[4]);

// --- World coordinates ---------------------------------------------------------
// The window defaults to the canvas's size in millimetres, the viewport to
// the whole canvas.
void window(Canvas& c, double w[4]);
void viewport(Canvas& c, double v[4]);
void world_to_canvas(Canvas& c, double xw, double yw, double& x, double& y);
void canvas_to_world(Canvas& c, double x, double y, double& xw, double& yw);
// Pixels per world unit along x and y.
void world_scale(Canvas& c, double& sx, double& sy);

}  // namespace cd
