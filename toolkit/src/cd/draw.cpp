// The drawing library's attributes and primitives over cairo and Pango
// (cd.h). Every primitive asks its canvas for what it draws on, saves the
// cairo state, applies the canvas's clipping, draws, and restores the state,
// so that a canvas over a control's own cairo context (a draw callback's)
// leaves that context as it found it.
#include "cd/cd.h"

#include "element.h"

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace cd {

Color encode_color(int r, int g, int b) {
  return static_cast<Color>(((r & 255) << 16) | ((g & 255) << 8) | (b & 255));
}

void decode_color(Color c, int& r, int& g, int& b) {
  r = static_cast<int>((c >> 16) & 255);
  g = static_cast<int>((c >> 8) & 255);
  b = static_cast<int>(c & 255);
}

Color encode_alpha(Color c, int alpha) { return (c & 0xFFFFFF) | (static_cast<Color>(255 - (alpha & 255)) << 24); }

int decode_alpha(Color c) { return 255 - static_cast<int>((c >> 24) & 255); }

namespace {

constexpr double PI = 3.14159265358979323846;

double px_per_mm() {
  double dpi = 96;
  if (GdkScreen* screen = gdk_screen_get_default())
    if (const double r = gdk_screen_get_resolution(screen); r > 0) dpi = r;
  return dpi / 25.4;
}

void set_color(cairo_t* cr, Color c) {
  int r, g, b;
  decode_color(c, r, g, b);
  cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, decode_alpha(c) / 255.0);
}

// The clip area as pixels: the one set, else the whole canvas.
void area_of(const Canvas& c, int w, int h, double a[4]) {
  if (c.s.clip_set) {
    std::copy(c.s.clip, c.s.clip + 4, a);
  } else {
    a[0] = 0, a[1] = w - 1, a[2] = 0, a[3] = h - 1;
  }
}

void polygon_path(cairo_t* cr, const std::vector<Point>& pts, int h) {
  cairo_new_path(cr);
  for (const Point& p : pts) cairo_line_to(cr, p.x + 0.5, h - p.y - 0.5);
  cairo_close_path(cr);
}

void apply_clip(const Canvas& c, cairo_t* cr, int w, int h) {
  if (c.s.clip_mode == CLIPAREA) {
    double a[4] = {};
    area_of(c, w, h, a);
    const double cw = a[1] - a[0] + 1, ch = a[3] - a[2] + 1;
    if (cw > 0 && ch > 0)
      cairo_rectangle(cr, a[0], h - 1 - a[3], cw, ch);
    else
      cairo_rectangle(cr, 0, 0, 0, 0);  // nothing shows
    cairo_clip(cr);
  } else if (c.s.clip_mode == CLIPPOLYGON && c.s.clip_polygon.size() >= 3) {
    polygon_path(cr, c.s.clip_polygon, h);
    cairo_set_fill_rule(cr, c.s.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
  }
}

// One primitive's hold on what a canvas draws on: the cairo state saved,
// antialiasing as the canvas has it and the clipping applied until it ends.
// False when the canvas draws nowhere.
class Draw {
 public:
  explicit Draw(Canvas& c) : c_(c) {
    if (!c.target(cr, w, h)) {
      cr = nullptr;
      return;
    }
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_antialias(cr, c.s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    apply_clip(c, cr, w, h);
  }
  ~Draw() {
    if (!cr) return;
    cairo_restore(cr);
    c_.drawn();
  }
  Draw(const Draw&) = delete;
  Draw& operator=(const Draw&) = delete;
  explicit operator bool() const { return cr != nullptr; }
  // The centre of pixel x, y in cairo's coordinates.
  double px(double x) const { return x + 0.5; }
  double py(double y) const { return h - y - 0.5; }

  cairo_t* cr = nullptr;
  int w = 0, h = 0;

 private:
  Canvas& c_;
};

void set_dashes(cairo_t* cr, const State& s) {
  // Custom dashes are in pixels; the built-in styles widen with the line.
  if (s.line_style == CUSTOM) {
    cairo_set_dash(cr, s.dashes.data(), static_cast<int>(s.dashes.size()), 0);
    return;
  }
  static const double dashed[] = {8, 4}, dotted[] = {2, 2}, dash_dot[] = {8, 3, 2, 3},
                      dash_dot_dot[] = {8, 3, 2, 3, 2, 3};
  const double* d = nullptr;
  size_t n = 0;
  switch (s.line_style) {
    case DASHED: d = dashed, n = std::size(dashed); break;
    case DOTTED: d = dotted, n = std::size(dotted); break;
    case DASH_DOT: d = dash_dot, n = std::size(dash_dot); break;
    case DASH_DOT_DOT: d = dash_dot_dot, n = std::size(dash_dot_dot); break;
    default: break;
  }
  double scaled[std::size(dash_dot_dot)];
  for (size_t i = 0; i < n; ++i) scaled[i] = d[i] * std::max(1, s.line_width);
  cairo_set_dash(cr, scaled, static_cast<int>(n), 0);
}

// Strokes the current path with the line attributes; a line that is not
// continuous shows the background between its dashes when the back opacity
// is OPAQUE.
void stroke(const State& s, cairo_t* cr) {
  const bool dashed = s.line_style != CONTINUOUS && (s.line_style != CUSTOM || !s.dashes.empty());
  cairo_set_line_width(cr, std::max(1, s.line_width));
  cairo_set_line_join(cr, s.line_join == BEVEL  ? CAIRO_LINE_JOIN_BEVEL
                          : s.line_join == ROUND ? CAIRO_LINE_JOIN_ROUND
                                                 : CAIRO_LINE_JOIN_MITER);
  // A one-pixel continuous line includes both end points, as square caps do.
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  if (s.line_cap == CAPROUND)
    cap = CAIRO_LINE_CAP_ROUND;
  else if (s.line_cap == CAPSQUARE || (s.line_width <= 1 && !dashed))
    cap = CAIRO_LINE_CAP_SQUARE;
  cairo_set_line_cap(cr, cap);
  if (dashed) {
    if (s.back_opacity == OPAQUE) {
      set_color(cr, s.background);
      cairo_stroke_preserve(cr);
    }
    set_dashes(cr, s);
  }
  set_color(cr, s.foreground);
  cairo_stroke(cr);
}

// An 8 by 8 hatch as a repeating mask.
cairo_pattern_t* hatch_mask(int style) {
  static cairo_pattern_t* masks[6] = {};
  style = std::clamp(style, 0, 5);
  if (masks[style]) return masks[style];
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool h = y == 0, v = x == 0, f = x + y == 7, b = x == y;
      const bool on[] = {h, v, f, b, h || v, f || b};
      data[y * stride + x] = on[style] ? 255 : 0;
    }
  cairo_surface_mark_dirty(s);
  masks[style] = cairo_pattern_create_for_surface(s);
  cairo_surface_destroy(s);
  cairo_pattern_set_extend(masks[style], CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(masks[style], CAIRO_FILTER_NEAREST);
  return masks[style];
}

// Fills the current path with the interior style; HOLLOW strokes it.
void fill(const Canvas& c, cairo_t* cr, int h) {
  const State& s = c.s;
  cairo_set_fill_rule(cr, s.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  switch (s.interior) {
    case HOLLOW: stroke(s, cr); return;
    case HATCH:
      if (s.back_opacity == OPAQUE) {
        set_color(cr, s.background);
        cairo_fill_preserve(cr);
      }
      cairo_clip(cr);
      set_color(cr, s.foreground);
      cairo_mask(cr, hatch_mask(s.hatch));
      return;
    case PATTERN:
      if (c.pattern) {
        // The pattern's bottom line lies on the canvas's bottom row.
        cairo_surface_t* img;
        cairo_pattern_get_surface(c.pattern, &img);
        const int ph = cairo_image_surface_get_height(img);
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, 0, -(((h - ph) % ph + ph) % ph));
        cairo_pattern_set_matrix(c.pattern, &m);
        cairo_set_source(cr, c.pattern);
        cairo_fill(cr);
        return;
      }
      break;
    default: break;
  }
  set_color(cr, s.foreground);
  cairo_fill(cr);
}

// Adds an elliptic arc to the path, counter-clockwise from a1 to a2 (an a2
// below a1 goes round once more). False when the ellipse is empty or too
// large to draw: a scale that cairo cannot invert would leave the context
// unusable, also for the control whose context a draw callback's canvas is.
bool arc_path(cairo_t* cr, double cx, double cy, double w, double h, double a1, double a2) {
  constexpr double smallest = 1e-3, largest = 1e7;
  if (!(w >= smallest && h >= smallest && w <= largest && h <= largest)) return false;
  double span = a2 - a1;
  if (span < 0) span = std::fmod(span, 360.0) + 360;
  span = std::min(span, 360.0);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, w / 2, -h / 2);  // y up: the angles grow counter-clockwise
  cairo_arc(cr, 0, 0, 1, a1 * PI / 180, (a1 + span) * PI / 180);
  cairo_restore(cr);
  return true;
}

// The family that Font's portable typefaces stand for.
const char* family_of(const std::string& typeface) {
  if (strcasecmp(typeface.c_str(), "Courier") == 0) return "Monospace";
  if (strcasecmp(typeface.c_str(), "Times") == 0) return "Serif";
  if (strcasecmp(typeface.c_str(), "Helvetica") == 0 || strcasecmp(typeface.c_str(), "System") == 0)
    return "Sans";
  return typeface.c_str();
}

// Gives the canvas's layout, once it has one, the font that s describes.
void apply_font(Canvas& c) {
  if (!c.layout) return;
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family_of(c.s.typeface));
  pango_font_description_set_weight(font, c.s.font_style & BOLD ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font, c.s.font_style & ITALIC ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  if (c.s.font_size > 0)
    pango_font_description_set_size(font, c.s.font_size * PANGO_SCALE);
  else if (c.s.font_size < 0)
    pango_font_description_set_absolute_size(font, -c.s.font_size * PANGO_SCALE);
  pango_layout_set_font_description(c.layout, font);
  pango_font_description_free(font);
  PangoAttrList* attrs = pango_attr_list_new();
  if (c.s.font_style & UNDERLINE) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (c.s.font_style & STRIKEOUT) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(c.layout, attrs);
  pango_attr_list_unref(attrs);
}

// The canvas's layout holding s in its font. Text that is not UTF-8 is
// read as Latin-1, the library's own encoding.
PangoLayout* text_layout(Canvas& c, const char* s) {
  static PangoContext* context = [] {
    PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(ctx, px_per_mm() * 25.4);
    return ctx;
  }();
  if (!c.layout) {
    c.layout = pango_layout_new(context);
    apply_font(c);
  }
  if (g_utf8_validate(s, -1, nullptr)) {
    pango_layout_set_text(c.layout, s, -1);
  } else {
    gchar* utf8 = g_convert(s, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    pango_layout_set_text(c.layout, utf8 ? utf8 : "", -1);
    g_free(utf8);
  }
  return c.layout;
}

// Where the text's top-left corner lies from the top-left corner of the
// reference pixel (y down), and the text's size: the alignment names the
// reference pixel's place on the text's box (its first or last column or
// the middle; its top or bottom row, the middle or the baseline).
void text_offset(const Canvas& c, PangoLayout* l, double& dx, double& dy, int& w, int& h) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(l, nullptr, &logical);
  w = logical.width;
  h = logical.height;
  const int base = pango_layout_get_baseline(l) / PANGO_SCALE;
  switch (c.s.text_alignment) {
    case EAST: case NORTH_EAST: case SOUTH_EAST: case BASE_RIGHT: dx = 1 - w; break;
    case NORTH: case SOUTH: case CENTER: case BASE_CENTER: dx = std::floor((1 - w) / 2.0); break;
    default: dx = 0; break;
  }
  switch (c.s.text_alignment) {
    case NORTH: case NORTH_EAST: case NORTH_WEST: dy = 0; break;
    case SOUTH: case SOUTH_EAST: case SOUTH_WEST: dy = 1 - h; break;
    case EAST: case WEST: case CENTER: dy = std::floor((1 - h) / 2.0); break;
    default: dy = 1 - base; break;
  }
}

std::string font_text(const State& s) {
  std::string t = s.typeface + ",";
  if (s.font_style & BOLD) t += " Bold";
  if (s.font_style & ITALIC) t += " Italic";
  if (s.font_style & UNDERLINE) t += " Underline";
  if (s.font_style & STRIKEOUT) t += " Strikeout";
  return t + " " + std::to_string(s.font_size);
}

}  // namespace

// --- Canvas ----------------------------------------------------------------------

Canvas::Canvas() = default;

Canvas::~Canvas() { Canvas::kill(); }

int Canvas::activate() {
  cairo_t* cr;
  int w, h;
  return target(cr, w, h) ? OK : ERROR;
}

void Canvas::kill() {
  killed = true;
  if (layout) g_object_unref(layout);
  if (pattern) cairo_pattern_destroy(pattern);
  layout = nullptr;
  pattern = nullptr;
}

// --- Attributes ------------------------------------------------------------------

void set_font(Canvas& c, const char* typeface, int style, int size) {
  if (typeface) c.s.typeface = typeface;
  if (style >= 0) c.s.font_style = style & (BOLD | ITALIC | UNDERLINE | STRIKEOUT);
  if (size != 0) c.s.font_size = size;
  c.s.native_font.clear();
  apply_font(c);
}

void native_font(Canvas& c, const char* desc, std::string& old) {
  old = c.s.native_font.empty() ? font_text(c.s) : c.s.native_font;
  if (!desc) return;
  bool underline = false, strikeout = false;
  PangoFontDescription* d = tk::parse_font(desc, &underline, &strikeout);
  const char* family = pango_font_description_get_family(d);
  const std::string first = family ? std::string(family).substr(0, std::string(family).find(',')) : "System";
  const int units = pango_font_description_get_size(d) / PANGO_SCALE;
  const int size = units == 0 ? c.s.font_size : pango_font_description_get_size_is_absolute(d) ? -units : units;
  int style = pango_font_description_get_weight(d) >= PANGO_WEIGHT_BOLD ? BOLD : PLAIN;
  if (pango_font_description_get_style(d) != PANGO_STYLE_NORMAL) style |= ITALIC;
  if (underline) style |= UNDERLINE;
  if (strikeout) style |= STRIKEOUT;
  pango_font_description_free(d);
  set_font(c, first.c_str(), style, size);
  c.s.native_font = desc;
}

void set_pattern(Canvas& c, int width, int height, const Color* colors) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int line = 0; line < height; ++line)
    for (int x = 0; x < width; ++x) {
      const Color color = colors[static_cast<size_t>(line * width + x)];
      int r, g, b;
      decode_color(color, r, g, b);
      const unsigned a = static_cast<unsigned>(decode_alpha(color));
      auto* px = reinterpret_cast<uint32_t*>(data + (height - 1 - line) * stride) + x;
      *px = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    }
  cairo_surface_mark_dirty(img);
  if (c.pattern) cairo_pattern_destroy(c.pattern);
  c.pattern = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  cairo_pattern_set_extend(c.pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(c.pattern, CAIRO_FILTER_NEAREST);
}

// --- Primitives ------------------------------------------------------------------

void clear(Canvas& c) {
  cairo_t* cr;
  int w, h;
  if (!c.target(cr, w, h)) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  set_color(cr, c.s.background);
  cairo_paint(cr);
  cairo_restore(cr);
  c.drawn();
}

void line(Canvas& c, double x1, double y1, double x2, double y2) {
  Draw d(c);
  if (!d) return;
  cairo_move_to(d.cr, d.px(x1), d.py(y1));
  cairo_line_to(d.cr, d.px(x2), d.py(y2));
  stroke(c.s, d.cr);
}

void rect(Canvas& c, double xmin, double xmax, double ymin, double ymax) {
  Draw d(c);
  if (!d) return;
  cairo_rectangle(d.cr, d.px(std::min(xmin, xmax)), d.py(std::max(ymin, ymax)), std::abs(xmax - xmin),
                  std::abs(ymax - ymin));
  stroke(c.s, d.cr);
}

void box(Canvas& c, double xmin, double xmax, double ymin, double ymax) {
  if (c.s.interior == HOLLOW) return rect(c, xmin, xmax, ymin, ymax);
  Draw d(c);
  if (!d) return;
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  cairo_rectangle(d.cr, xmin, d.h - 1 - ymax, xmax - xmin + 1, ymax - ymin + 1);
  fill(c, d.cr, d.h);
}

void arc(Canvas& c, double xc, double yc, double w, double h, double a1, double a2) {
  Draw d(c);
  if (d && arc_path(d.cr, d.px(xc), d.py(yc), w, h, a1, a2)) stroke(c.s, d.cr);
}

void sector(Canvas& c, double xc, double yc, double w, double h, double a1, double a2) {
  Draw d(c);
  if (!d) return;
  cairo_move_to(d.cr, d.px(xc), d.py(yc));
  if (!arc_path(d.cr, d.px(xc), d.py(yc), w, h, a1, a2)) return;
  cairo_close_path(d.cr);
  fill(c, d.cr, d.h);
}

void chord(Canvas& c, double xc, double yc, double w, double h, double a1, double a2) {
  Draw d(c);
  if (!d || !arc_path(d.cr, d.px(xc), d.py(yc), w, h, a1, a2)) return;
  cairo_close_path(d.cr);
  fill(c, d.cr, d.h);
}

void begin(Canvas& c, int mode) {
  c.poly_mode = mode;
  c.poly.clear();
}

void vertex(Canvas& c, double x, double y) {
  if (c.poly_mode >= 0) c.poly.push_back({x, y});
}

void end(Canvas& c) {
  const int mode = c.poly_mode;
  const std::vector<Point> pts = std::move(c.poly);
  c.poly_mode = -1;
  c.poly.clear();
  if (mode == CLIP) {
    // The polygon becomes the clipping region, and clipping uses it.
    c.s.clip_polygon = pts;
    c.s.clip_mode = CLIPPOLYGON;
    return;
  }
  const size_t need = mode == BEZIER ? 4 : mode == FILL ? 3 : 2;
  if (mode < 0 || pts.size() < need) return;
  Draw d(c);
  if (!d) return;
  if (mode == FILL) {
    polygon_path(d.cr, pts, d.h);
    fill(c, d.cr, d.h);
    return;
  }
  cairo_move_to(d.cr, d.px(pts[0].x), d.py(pts[0].y));
  if (mode == BEZIER) {
    // Each further three vertices are two control points and an end point.
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
      cairo_curve_to(d.cr, d.px(pts[i].x), d.py(pts[i].y), d.px(pts[i + 1].x), d.py(pts[i + 1].y),
                     d.px(pts[i + 2].x), d.py(pts[i + 2].y));
  } else {
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(d.cr, d.px(pts[i].x), d.py(pts[i].y));
    if (mode == CLOSED_LINES) cairo_close_path(d.cr);
  }
  stroke(c.s, d.cr);
}

void pixel(Canvas& c, double x, double y, Color color) {
  Draw d(c);
  if (!d) return;
  cairo_rectangle(d.cr, std::floor(x), d.h - 1 - std::floor(y), 1, 1);
  set_color(d.cr, color);
  cairo_fill(d.cr);
}

void mark(Canvas& c, double x, double y) {
  Draw d(c);
  if (!d) return;
  cairo_t* cr = d.cr;
  const double cx = d.px(x), cy = d.py(y), r = c.s.mark_size / 2.0;
  const int type = c.s.mark_type;
  const bool hollow = type == HOLLOW_CIRCLE || type == HOLLOW_BOX || type == HOLLOW_DIAMOND;
  if (type == PLUS || type == STAR) {
    cairo_move_to(cr, cx - r, cy);
    cairo_line_to(cr, cx + r, cy);
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx, cy + r);
  }
  if (type == X || type == STAR) {
    cairo_move_to(cr, cx - r, cy - r);
    cairo_line_to(cr, cx + r, cy + r);
    cairo_move_to(cr, cx - r, cy + r);
    cairo_line_to(cr, cx + r, cy - r);
  }
  if (type == CIRCLE || type == HOLLOW_CIRCLE) cairo_arc(cr, cx, cy, r, 0, 2 * PI);
  if (type == BOX || type == HOLLOW_BOX) cairo_rectangle(cr, cx - r, cy - r, 2 * r, 2 * r);
  if (type == DIAMOND || type == HOLLOW_DIAMOND) {
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx + r, cy);
    cairo_line_to(cr, cx, cy + r);
    cairo_line_to(cr, cx - r, cy);
    cairo_close_path(cr);
  }
  set_color(cr, c.s.foreground);
  if (type == CIRCLE || type == BOX || type == DIAMOND) {
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, hollow ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_SQUARE);
    cairo_stroke(cr);
  }
}

void text(Canvas& c, double x, double y, const char* s) {
  Draw d(c);
  if (!d) return;
  PangoLayout* l = text_layout(c, s);
  double dx, dy;
  int w, h;
  text_offset(c, l, dx, dy, w, h);
  // Turned about the reference pixel's centre.
  cairo_translate(d.cr, std::floor(x) + 0.5, d.h - 1 - std::floor(y) + 0.5);
  if (c.s.text_orientation != 0) cairo_rotate(d.cr, -c.s.text_orientation * PI / 180);
  cairo_move_to(d.cr, dx - 0.5, dy - 0.5);
  set_color(d.cr, c.s.foreground);
  pango_cairo_update_layout(d.cr, l);
  pango_cairo_show_layout(d.cr, l);
}

// --- Queries -----------------------------------------------------------------------

void text_size(Canvas& c, const char* s, int& width, int& height) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(text_layout(c, s), nullptr, &logical);
  width = logical.width;
  height = logical.height;
}

void text_box(Canvas& c, double x, double y, const char* s, double box[4]) {
  double dx, dy;
  int w, h;
  text_offset(c, text_layout(c, s), dx, dy, w, h);
  // The corners of the text from the reference pixel's centre (y down),
  // turned counter-clockwise on the screen, then with y upward; pixel x
  // covers [x, x+1), so the upright box around them ends one before.
  const double a = c.s.text_orientation * PI / 180, ca = std::cos(a), sa = std::sin(a);
  double xs[4], ys[4];
  const double cx[] = {dx - 0.5, dx + w - 0.5, dx - 0.5, dx + w - 0.5};
  const double cy[] = {dy - 0.5, dy - 0.5, dy + h - 0.5, dy + h - 0.5};
  for (int i = 0; i < 4; ++i) {
    xs[i] = std::floor(x) + 0.5 + cx[i] * ca + cy[i] * sa;
    ys[i] = std::floor(y) + 0.5 - (cy[i] * ca - cx[i] * sa);
  }
  box[0] = std::lround(*std::min_element(xs, xs + 4));
  box[1] = std::lround(*std::max_element(xs, xs + 4)) - 1;
  box[2] = std::lround(*std::min_element(ys, ys + 4));
  box[3] = std::lround(*std::max_element(ys, ys + 4)) - 1;
}

void size(Canvas& c, int& width, int& height, double& width_mm, double& height_mm) {
  cairo_t* cr;
  if (!c.target(cr, width, height)) width = height = 0;
  width_mm = width / px_per_mm();
  height_mm = height / px_per_mm();
}

void clip_area(Canvas& c, double area[4]) {
  int w, h;
  double wmm, hmm;
  size(c, w, h, wmm, hmm);
  area_of(c, w, h, area);
}

// --- World coordinates -------------------------------------------------------------

namespace {

// The window or the viewport as set, else its default: the canvas's size in
// millimetres, or all its pixels.
void world_rect(Canvas& c, bool pixels, double r[4]) {
  if (pixels ? c.s.viewport_set : c.s.window_set) {
    const double* set = pixels ? c.s.viewport : c.s.window;
    std::copy(set, set + 4, r);
    return;
  }
  int pw, ph;
  double wmm, hmm;
  size(c, pw, ph, wmm, hmm);
  r[0] = r[2] = 0;
  r[1] = pixels ? pw - 1 : wmm;
  r[3] = pixels ? ph - 1 : hmm;
}

// The window w, the viewport v, and the pixels per world unit between them.
void world_of(Canvas& c, double w[4], double v[4], double& sx, double& sy) {
  world_rect(c, false, w);
  world_rect(c, true, v);
  sx = w[1] != w[0] ? (v[1] - v[0]) / (w[1] - w[0]) : 1;
  sy = w[3] != w[2] ? (v[3] - v[2]) / (w[3] - w[2]) : 1;
}

}  // namespace

void window(Canvas& c, double w[4]) { world_rect(c, false, w); }
void viewport(Canvas& c, double v[4]) { world_rect(c, true, v); }

void world_scale(Canvas& c, double& sx, double& sy) {
  double w[4], v[4];
  world_of(c, w, v, sx, sy);
}

void world_to_canvas(Canvas& c, double xw, double yw, double& x, double& y) {
  double w[4], v[4], sx, sy;
  world_of(c, w, v, sx, sy);
  x = v[0] + (xw - w[0]) * sx;
  y = v[2] + (yw - w[2]) * sy;
}

void canvas_to_world(Canvas& c, double x, double y, double& xw, double& yw) {
  double w[4], v[4], sx, sy;
  world_of(c, w, v, sx, sy);
  xw = sx != 0 ? w[0] + (x - v[0]) / sx : w[0];
  yw = sy != 0 ? w[2] + (y - v[2]) / sy : w[2];
}

}  // namespace cd
