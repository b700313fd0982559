// dial: a knob for an angle, turned with the mouse, the wheel or the arrow
// keys. Horizontal and vertical dials are a ridged cylinder seen from the
// side and count from zero at each turn; a circular one is a disc whose
// mark shows the absolute angle (0 at three o'clock, counter-clockwise).
#include "callback.h"
#include "canvas.h"
#include "element.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <strings.h>

namespace {

using tk::Element;

enum class Kind { HORIZONTAL, VERTICAL, CIRCULAR };

struct Dial : tk::State {
  bool dragging = false;
  bool key_down = false;  // an arrow key is held: repeats are moves
  double last = 0;        // pointer position at the last event: pixels, or radians when circular
};

Dial& dial(Element& e) {
  if (!e.state) e.state = std::make_unique<Dial>();
  return e.data<Dial>();
}

Kind kind(Element& e) {
  const char* v = tk::get_attribute(e, "ORIENTATION");
  if (v && strcasecmp(v, "VERTICAL") == 0) return Kind::VERTICAL;
  if (v && strcasecmp(v, "CIRCULAR") == 0) return Kind::CIRCULAR;
  return Kind::HORIZONTAL;
}

double value(Element& e) { return tk::attr_double(e, "VALUE", 0); }

void set_value(Element& e, double v) {
  tk::set_attribute(e, "VALUE", tk::ret_printf("%.17g", v));
}

// Reports the value to the script: valuechanged_cb when it has one, else
// the callback of the event, with the angle in UNIT. False when the
// callback destroyed the dial.
bool report(Element& e, const char* event) {
  if (tk::has_callback(e, "valuechanged_cb")) {
    tk::call(e, "valuechanged_cb");
  } else {
    const char* unit = tk::get_attribute(e, "UNIT");
    const bool degrees = unit && strcasecmp(unit, "DEGREES") == 0;
    const double v = value(e);
    tk::call(e, event, {degrees ? v * 180 / G_PI : v});
  }
  if (!tk::alive(&e)) return false;
  tk::redraw(e);
  return true;
}

// The pointer's angle around the centre, counter-clockwise from 3 o'clock.
double pointer_angle(GtkWidget* w, double x, double y) {
  const double cx = gtk_widget_get_allocated_width(w) / 2.0, cy = gtk_widget_get_allocated_height(w) / 2.0;
  return std::atan2(cy - y, x - cx);
}

// What the pointer says: the pixels along the dial or the angle.
double pointer(Element& e, GtkWidget* w, double x, double y) {
  switch (kind(e)) {
    case Kind::HORIZONTAL: return x;
    case Kind::VERTICAL: return -y;  // up increments
    case Kind::CIRCULAR: return pointer_angle(w, x, y);
  }
  return 0;
}

// Turning by a pointer move of `delta`: a linear dial turns as a cylinder
// whose half circumference is the dial's length.
double turn(Element& e, GtkWidget* w, double delta) {
  switch (kind(e)) {
    case Kind::HORIZONTAL: return delta * G_PI / std::max(1, gtk_widget_get_allocated_width(w));
    case Kind::VERTICAL: return delta * G_PI / std::max(1, gtk_widget_get_allocated_height(w));
    case Kind::CIRCULAR:
      // The short way round, across the -pi/pi seam too.
      return std::remainder(delta, 2 * G_PI);
  }
  return 0;
}

// A turn starts at zero, except on a circular dial.
void start(Element& e) {
  if (kind(e) != Kind::CIRCULAR) set_value(e, 0);
}

gboolean on_press(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  tk::focus_on_click(w);
  if (ev->button != 1 || ev->type != GDK_BUTTON_PRESS) return TRUE;
  Dial& d = dial(e);
  d.dragging = true;
  d.last = pointer(e, w, ev->x, ev->y);
  start(e);
  report(e, "button_press_cb");
  return TRUE;
}

gboolean on_motion(GtkWidget* w, GdkEventMotion* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Dial& d = dial(e);
  if (!d.dragging) return FALSE;
  const double p = pointer(e, w, ev->x, ev->y);
  const double delta = turn(e, w, p - d.last);
  d.last = p;
  if (delta == 0) return TRUE;
  set_value(e, value(e) + delta);
  report(e, "mousemove_cb");
  return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Dial& d = dial(e);
  if (ev->button != 1 || !d.dragging) return TRUE;
  d.dragging = false;
  report(e, "button_release_cb");
  return TRUE;
}

// The wheel turns by a tenth of pi from the last angle, as a move.
gboolean on_scroll(GtkWidget*, GdkEventScroll* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  double step = 0;
  if (ev->direction == GDK_SCROLL_UP || ev->direction == GDK_SCROLL_RIGHT) step = G_PI / 10;
  if (ev->direction == GDK_SCROLL_DOWN || ev->direction == GDK_SCROLL_LEFT) step = -G_PI / 10;
  if (ev->direction == GDK_SCROLL_SMOOTH) step = (ev->delta_y < 0 || ev->delta_x > 0) ? G_PI / 10 : -G_PI / 10;
  set_value(e, value(e) + step);
  report(e, "mousemove_cb");
  return TRUE;
}

// Arrow keys turn by pi/10 (pi/100 with Shift). The press is a button
// press, reported before it turns the dial (so at zero on a linear one),
// its repeats are moves and the release a button release. Home sets a
// circular dial back to zero.
gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Dial& d = dial(e);
  const guint k = ev->keyval;
  const bool press = ev->type == GDK_KEY_PRESS;
  if (k == GDK_KEY_Home || k == GDK_KEY_KP_Home) {
    if (!press || kind(e) != Kind::CIRCULAR) return TRUE;
    set_value(e, 0);
    report(e, "mousemove_cb");
    return TRUE;
  }
  int dir = 0;
  if (k == GDK_KEY_Up || k == GDK_KEY_Right || k == GDK_KEY_KP_Up || k == GDK_KEY_KP_Right) dir = 1;
  if (k == GDK_KEY_Down || k == GDK_KEY_Left || k == GDK_KEY_KP_Down || k == GDK_KEY_KP_Left) dir = -1;
  if (!dir) return FALSE;
  if (!press) {
    if (!d.key_down) return TRUE;
    d.key_down = false;
    report(e, "button_release_cb");
    return TRUE;
  }
  const double step = dir * ((ev->state & GDK_SHIFT_MASK) ? G_PI / 100 : G_PI / 10);
  if (!d.key_down) {
    d.key_down = true;
    start(e);
    if (!report(e, "button_press_cb")) return TRUE;
    set_value(e, value(e) + step);
    return TRUE;
  }
  set_value(e, value(e) + step);
  report(e, "mousemove_cb");
  return TRUE;
}

// --- Drawing ------------------------------------------------------------------

// A linear dial: ridges across a cylinder, DENSITY per pixel of length,
// turning with the value and shaded towards the edges.
void draw_linear(Element& e, cairo_t* cr, double x, double y, double w, double h, bool vertical) {
  const double length = vertical ? h : w;
  const GdkRGBA face = tk::shade(tk::background(e), 1.15);
  const GdkRGBA fg = tk::attr_color(e, "FGCOLOR", "64 64 64");
  // The face, darker towards both ends as a lit cylinder is.
  cairo_pattern_t* pat = vertical ? cairo_pattern_create_linear(0, y, 0, y + h)
                                  : cairo_pattern_create_linear(x, 0, x + w, 0);
  const double stops[][2] = {{0, 0.45}, {0.5, 1.0}, {1, 0.45}};
  for (const auto& stop : stops) {
    const GdkRGBA c = tk::shade(face, stop[1]);
    cairo_pattern_add_color_stop_rgb(pat, stop[0], c.red, c.green, c.blue);
  }
  cairo_set_source(cr, pat);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(pat);

  const double density = std::clamp(tk::attr_double(e, "DENSITY", 0.2), 0.01, 1.0);
  const int ridges = std::max(2, static_cast<int>(length * density));
  const double spacing = G_PI / ridges;
  // Ridges sit at angles k*spacing + value on the half cylinder in view;
  // one at angle a shows at (1 - cos a) / 2 of the length.
  const double offset = std::fmod(std::fmod(value(e), spacing) + spacing, spacing);
  cairo_set_line_width(cr, 1);
  for (double a = offset; a < G_PI; a += spacing) {
    const double pos = std::round((1 - std::cos(a)) / 2 * (length - 1)) + 0.5;
    const GdkRGBA c = tk::shade(fg, 1 + 0.8 * (1 - std::sin(a)));  // fainter at the edges
    tk::set_source(cr, c);
    if (vertical) {
      // Up increments: ridges move up as the value grows.
      cairo_move_to(cr, x + 1, y + h - pos);
      cairo_line_to(cr, x + w - 1, y + h - pos);
    } else {
      cairo_move_to(cr, x + pos, y + 1);
      cairo_line_to(cr, x + pos, y + h - 1);
    }
    cairo_stroke(cr);
  }
}

// A circular dial: a disc with a mark at the value's angle.
void draw_circular(Element& e, cairo_t* cr, double x, double y, double w, double h) {
  const double cx = x + w / 2, cy = y + h / 2, r = std::max(1.0, std::min(w, h) / 2 - 2);
  const GdkRGBA face = tk::shade(tk::background(e), 1.15);
  const GdkRGBA fg = tk::attr_color(e, "FGCOLOR", "64 64 64");
  cairo_pattern_t* pat = cairo_pattern_create_radial(cx - r / 3, cy - r / 3, r / 8, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(pat, 0, face.red, face.green, face.blue);
  const GdkRGBA rim = tk::shade(face, 0.7);
  cairo_pattern_add_color_stop_rgb(pat, 1, rim.red, rim.green, rim.blue);
  cairo_arc(cr, cx, cy, r, 0, 2 * G_PI);
  cairo_set_source(cr, pat);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(pat);
  tk::set_source(cr, fg);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  const double a = value(e);
  cairo_set_line_width(cr, std::max(2.0, r / 10));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx + r * 0.2 * std::cos(a), cy - r * 0.2 * std::sin(a));
  cairo_line_to(cr, cx + r * 0.85 * std::cos(a), cy - r * 0.85 * std::sin(a));
  cairo_stroke(cr);
}

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  const GdkRGBA bg = tk::background(e);
  tk::fill_rect(cr, bg, 0, 0, width, height);
  const Kind k = kind(e);
  if (k == Kind::CIRCULAR) {
    draw_circular(e, cr, 0, 0, width, height);
  } else {
    const int b = tk::draw_border(e, cr, width, height, "160 160 160");
    if (width > 2 * b && height > 2 * b)
      draw_linear(e, cr, b, b, width - 2 * b, height - 2 * b, k == Kind::VERTICAL);
  }
  if (gtk_widget_has_focus(w)) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    gtk_render_focus(ctx, cr, 1, 1, width - 2, height - 2);
  }
  tk::fade_if_inactive(w, cr, bg);
  return TRUE;
}

void map(Element& e) {
  const Kind k = kind(e);
  tk::initial_size(e, "SIZE", k == Kind::VERTICAL ? "16x80" : k == Kind::CIRCULAR ? "40x35" : "80x16");
  e.widget = tk::new_canvas(true);
  g_signal_connect(e.widget, "draw", G_CALLBACK(on_draw), &e);
  g_signal_connect(e.widget, "button-press-event", G_CALLBACK(on_press), &e);
  g_signal_connect(e.widget, "button-release-event", G_CALLBACK(on_release), &e);
  g_signal_connect(e.widget, "motion-notify-event", G_CALLBACK(on_motion), &e);
  g_signal_connect(e.widget, "scroll-event", G_CALLBACK(on_scroll), &e);
  g_signal_connect(e.widget, "key-press-event", G_CALLBACK(on_key), &e);
  g_signal_connect(e.widget, "key-release-event", G_CALLBACK(on_key), &e);
  g_signal_connect_swapped(e.widget, "focus-in-event", G_CALLBACK(gtk_widget_queue_draw), e.widget);
  g_signal_connect_swapped(e.widget, "focus-out-event", G_CALLBACK(gtk_widget_queue_draw), e.widget);
}

void unmap(Element& e) {
  if (e.state) dial(e) = Dial{};
}

// ORIENTATION is creation only. iup.dial{"VERTICAL"} gives it as the
// constructor's argument, which arrives as item "1".
bool set_creation_argument(Element& e, const char* v) {
  if (!e.is_mapped && v) e.attrs["ORIENTATION"] = v;
  return false;
}

const tk::AttrDef attributes[] = {
    {"VALUE", "0", tk::set_number_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"ORIENTATION", "HORIZONTAL", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"1", nullptr, set_creation_argument, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"DENSITY", "0.2", tk::set_number_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"UNIT", "RADIANS", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"FGCOLOR", "64 64 64", tk::set_color_redraw, nullptr, tk::ATTR_INHERIT | tk::ATTR_NOT_MAPPED},
    {"FLAT", "NO", tk::set_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"FLATCOLOR", "160 160 160", tk::set_color_redraw, nullptr, tk::ATTR_NOT_MAPPED},
};

const char* const callbacks[] = {"button_press_cb", "button_release_cb", "mousemove_cb", "valuechanged_cb"};

const tk::ClassDef dial_class{
    .name = "dial",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

extern const tk::Module dial_module{&dial_class, nullptr};
