// Helpers of the controls drawn with cairo (canvas.h).
#include "canvas.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tk {

GtkWidget* new_canvas(bool focusable) {
  GtkWidget* w = gtk_drawing_area_new();
  gtk_widget_set_can_focus(w, focusable);
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                               GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                               GDK_FOCUS_CHANGE_MASK);
  return w;
}

void focus_on_click(GtkWidget* w) {
  if (gtk_widget_get_can_focus(w) && !gtk_widget_has_focus(w)) gtk_widget_grab_focus(w);
}

void initial_size(Element& e, const char* name, const char* value) {
  if (!stored(e, "SIZE") && !stored(e, "RASTERSIZE")) set_attribute(e, name, value);
}

void redraw(Element& e) {
  if (e.widget) gtk_widget_queue_draw(e.widget);
}

bool set_redraw(Element& e, const char*) {
  redraw(e);
  return true;
}

bool set_color_redraw(Element& e, const char* v) {
  GdkRGBA c;
  if (v && !parse_color(v, c)) return false;
  redraw(e);
  return true;
}

bool set_number_redraw(Element& e, const char* v) {
  double d;
  if (v && !to_double(v, d)) return false;
  redraw(e);
  return true;
}

void update(Element& e) {
  if (!is_yes(get_attribute(e, "BUFFERIZE"))) redraw(e);
}

bool set_update(Element& e, const char*) {
  update(e);
  return true;
}

bool set_color_update(Element& e, const char* v) {
  GdkRGBA c;
  if (v && !parse_color(v, c)) return false;
  update(e);
  return true;
}

bool set_bufferize(Element& e, const char* v) {
  if (!is_yes(v)) redraw(e);
  return true;
}

bool to_double(const char* v, double& out) {
  if (!v) return false;
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(v, &end);
  if (end == v || errno == ERANGE || !std::isfinite(d)) return false;
  while (*end == ' ') ++end;
  if (*end) return false;
  out = d;
  return true;
}

int attr_int(Element& e, const char* name, int def) {
  double d;
  if (!to_double(get_attribute(e, name), d) || d < -2e9 || d > 2e9) return def;
  return static_cast<int>(d);
}

double attr_double(Element& e, const char* name, double def) {
  double d;
  return to_double(get_attribute(e, name), d) ? d : def;
}

GdkRGBA attr_color(Element& e, const char* name, const char* fallback) {
  GdkRGBA c;
  if (parse_color(get_attribute(e, name), c)) return c;
  parse_color(fallback, c);
  return c;
}

GdkRGBA background(Element& e) {
  // BGCOLOR reads the inherited value, or the theme's colour behind e.
  return attr_color(e, "BGCOLOR", "240 240 240");
}

GdkRGBA shade(const GdkRGBA& c, double f) {
  auto one = [f](double v) { return f <= 1 ? v * f : v + (1 - v) * (f - 1); };
  return {one(c.red), one(c.green), one(c.blue), c.alpha};
}

void set_source(cairo_t* cr, const GdkRGBA& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

void fill_rect(cairo_t* cr, const GdkRGBA& c, double x, double y, double w, double h) {
  set_source(cr, c);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

int border_width(Element& e) { return is_yes(get_attribute(e, "FLAT")) ? 1 : 3; }

int draw_border(Element& e, cairo_t* cr, int w, int h, const char* flat_color) {
  if (border_width(e) == 1) {
    set_source(cr, attr_color(e, "FLATCOLOR", flat_color));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    return 1;
  }
  // Three lines, each dark at the top and left and light at the bottom
  // and right, from the outside in.
  const GdkRGBA bg = background(e);
  const GdkRGBA dark[] = {shade(bg, 0.65), shade(bg, 0.35), shade(bg, 0.85)};
  const GdkRGBA light[] = {shade(bg, 1.8), shade(bg, 1.0), shade(bg, 1.3)};
  for (int i = 0; i < 3; ++i) {
    const int iw = w - 2 * i, ih = h - 2 * i;
    if (iw <= 0 || ih <= 0) break;
    fill_rect(cr, dark[i], i, i, iw, 1);
    fill_rect(cr, dark[i], i, i, 1, ih);
    fill_rect(cr, light[i], i, i + ih - 1, iw, 1);
    fill_rect(cr, light[i], i + iw - 1, i, 1, ih);
  }
  return 3;
}

void fade_if_inactive(GtkWidget* w, cairo_t* cr, const GdkRGBA& bg) {
  if (gtk_widget_is_sensitive(w)) return;
  cairo_set_source_rgba(cr, bg.red, bg.green, bg.blue, 0.55);
  cairo_paint(cr);
}

}  // namespace tk
