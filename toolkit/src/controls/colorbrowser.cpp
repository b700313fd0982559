// colorbrowser: picks a colour in the toolkit's HSI space, a cylinder
// around the RGB cube's grey diagonal. A ring chooses the hue H (the angle
// from red, counter-clockwise); a triangle inside it the saturation S
// (left to right) and the intensity I (bottom to top), with black, white
// and the hue's purest colour (S=1, I=0.5) at its corners. Drawn with
// cairo, the ring and triangle pixel by pixel into a cached image.
#include "callback.h"
#include "canvas.h"
#include "element.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

using tk::Element;

struct Rgb {
  double r, g, b;  // 0 to 1
};

// The colour of hue h (degrees) at full saturation: where the ray at that
// angle around the grey diagonal leaves the cube, on the hexagon through
// red, yellow, green, cyan, blue and magenta.
Rgb hue_color(double h) {
  static const Rgb corners[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
  h = std::fmod(std::fmod(h, 360) + 360, 360);
  const int k = std::min(5, static_cast<int>(h / 60));
  // Along the edge from corner k, the point whose angle is h - 60k.
  const double tn = std::tan((h - 60 * k) * G_PI / 180);
  const double t = 2 * tn / (std::sqrt(3.0) + tn);
  const Rgb& a = corners[k];
  const Rgb& b = corners[(k + 1) % 6];
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

// The saturation a point of intensity i can have: the triangle's edges.
double max_saturation(double i) { return std::clamp(std::min(2 * i, 2 - 2 * i), 0.0, 1.0); }

// A point of the triangle is white * (i - s/2) + hue colour * s (and
// black for the rest), which makes I linear in two halves as documented.
Rgb hsi_to_rgb(double h, double s, double i) {
  s = std::min(s, max_saturation(i));
  const Rgb c = hue_color(h);
  const double w = i - s / 2;
  return {w + s * c.r, w + s * c.g, w + s * c.b};
}

struct Hsi {
  double h = 0, s = 1, i = 0.5;
};

// The inverse; a grey keeps the hue it had.
Hsi rgb_to_hsi(Rgb c, double old_h) {
  const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  Hsi out;
  out.s = mx - mn;
  out.i = (mx + mn) / 2;
  out.h = old_h;
  if (out.s > 1e-9) {
    const double a = std::atan2((c.g - c.b) / std::sqrt(2.0), (2 * c.r - c.g - c.b) / std::sqrt(6.0)) * 180 / G_PI;
    out.h = a < 0 ? a + 360 : a;
  }
  return out;
}

enum class Drag { NONE, HUE, TRIANGLE };

struct Browser : tk::State {
  Hsi hsi;
  Drag drag = Drag::NONE;
  cairo_surface_t* image = nullptr;  // ring and triangle for image_hue at image_size
  double image_hue = -1;
  int image_w = 0, image_h = 0;
  ~Browser() override {
    if (image) cairo_surface_destroy(image);
  }
};

Browser& browser(Element& e) {
  if (!e.state) e.state = std::make_unique<Browser>();
  return e.data<Browser>();
}

int byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// --- Geometry ---------------------------------------------------------------

struct Geometry {
  double cx, cy, outer, inner, r;  // centre, ring radii, triangle radius
  // The triangle's corners: white above black on the left, the hue at the right.
  double left() const { return cx - r / 2; }
  double top() const { return cy - r * std::sqrt(3.0) / 2; }
  double bottom() const { return cy + r * std::sqrt(3.0) / 2; }
  double width() const { return 1.5 * r; }
};

Geometry geometry(int w, int h) {
  Geometry g;
  g.cx = w / 2.0;
  g.cy = h / 2.0;
  g.outer = std::max(2.0, std::min(w, h) / 2.0 - 1);
  g.inner = g.outer * 0.82;
  g.r = std::max(1.0, g.inner - 3);
  return g;
}

// S and I at a point, unclipped.
void si_at(const Geometry& g, double x, double y, double& s, double& i) {
  s = (x - g.left()) / g.width();
  i = (g.bottom() - y) / (g.bottom() - g.top());
}

// --- Drawing ------------------------------------------------------------------

void render(Browser& b, int w, int h, const GdkRGBA& bg) {
  if (b.image && b.image_hue == b.hsi.h && b.image_w == w && b.image_h == h) return;
  if (b.image) cairo_surface_destroy(b.image);
  b.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  b.image_hue = b.hsi.h;
  b.image_w = w;
  b.image_h = h;
  const Geometry g = geometry(w, h);
  cairo_surface_flush(b.image);
  unsigned char* data = cairo_image_surface_get_data(b.image);
  const int stride = cairo_image_surface_get_stride(b.image);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double d = std::hypot(px - g.cx, py - g.cy);
      Rgb c{bg.red, bg.green, bg.blue};
      if (d <= g.outer && d >= g.inner) {
        c = hue_color(std::atan2(g.cy - py, px - g.cx) * 180 / G_PI);
      } else if (d < g.inner) {
        double s, i;
        si_at(g, px, py, s, i);
        if (s >= 0 && i >= 0 && i <= 1 && s <= max_saturation(i)) c = hsi_to_rgb(b.hsi.h, s, i);
      }
      row[x] = (static_cast<uint32_t>(byte(c.r)) << 16) | (static_cast<uint32_t>(byte(c.g)) << 8) |
               static_cast<uint32_t>(byte(c.b));
    }
  }
  cairo_surface_mark_dirty(b.image);
}

void marker(cairo_t* cr, double x, double y, bool light) {
  cairo_arc(cr, x, y, 4, 0, 2 * G_PI);
  cairo_set_line_width(cr, 1.5);
  cairo_set_source_rgb(cr, light ? 1 : 0, light ? 1 : 0, light ? 1 : 0);
  cairo_stroke(cr);
}

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Browser& b = browser(e);
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  if (width < 4 || height < 4) return TRUE;
  const GdkRGBA bg = tk::background(e);
  render(b, width, height, bg);
  cairo_set_source_surface(cr, b.image, 0, 0);
  cairo_paint(cr);
  // Smooth edges over the pixel image.
  const Geometry g = geometry(width, height);
  tk::set_source(cr, tk::shade(bg, 0.6));
  cairo_set_line_width(cr, 1);
  cairo_arc(cr, g.cx, g.cy, g.outer, 0, 2 * G_PI);
  cairo_stroke(cr);
  cairo_arc(cr, g.cx, g.cy, g.inner, 0, 2 * G_PI);
  cairo_stroke(cr);
  const double a = b.hsi.h * G_PI / 180, mid = (g.outer + g.inner) / 2;
  marker(cr, g.cx + mid * std::cos(a), g.cy - mid * std::sin(a), false);
  const double s = std::min(b.hsi.s, max_saturation(b.hsi.i));
  marker(cr, g.left() + s * g.width(), g.bottom() - b.hsi.i * (g.bottom() - g.top()), b.hsi.i < 0.6);
  if (gtk_widget_has_focus(w)) gtk_render_focus(gtk_widget_get_style_context(w), cr, 0, 0, width, height);
  tk::fade_if_inactive(w, cr, bg);
  return TRUE;
}

// --- Interaction ---------------------------------------------------------------

// Reports the colour to `event` (drag_cb or change_cb), then valuechanged_cb.
void report(Element& e, const char* event) {
  Browser& b = browser(e);
  const Rgb c = hsi_to_rgb(b.hsi.h, b.hsi.s, b.hsi.i);
  tk::call(e, event, {byte(c.r), byte(c.g), byte(c.b)});
  if (tk::alive(&e)) tk::call(e, "valuechanged_cb");
  if (tk::alive(&e)) tk::redraw(e);
}

// Moves the selection to a point, as the drag that started it says.
// False when nothing changed.
bool pick(Element& e, GtkWidget* w, double x, double y) {
  Browser& b = browser(e);
  const Geometry g = geometry(gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
  const Hsi old = b.hsi;
  if (b.drag == Drag::HUE) {
    const double a = std::atan2(g.cy - y, x - g.cx) * 180 / G_PI;
    b.hsi.h = a < 0 ? a + 360 : a;
  } else if (b.drag == Drag::TRIANGLE) {
    double s, i;
    si_at(g, x, y, s, i);
    b.hsi.i = std::clamp(i, 0.0, 1.0);
    b.hsi.s = std::clamp(s, 0.0, max_saturation(b.hsi.i));
  }
  return b.hsi.h != old.h || b.hsi.s != old.s || b.hsi.i != old.i;
}

gboolean on_press(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  tk::focus_on_click(w);
  if (ev->button != 1 || ev->type != GDK_BUTTON_PRESS) return TRUE;
  Browser& b = browser(e);
  const Geometry g = geometry(gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
  const double d = std::hypot(ev->x - g.cx, ev->y - g.cy);
  b.drag = d < g.inner ? Drag::TRIANGLE : d <= g.outer ? Drag::HUE : Drag::NONE;
  if (b.drag != Drag::NONE && pick(e, w, ev->x, ev->y)) report(e, "drag_cb");
  return TRUE;
}

gboolean on_motion(GtkWidget* w, GdkEventMotion* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (browser(e).drag == Drag::NONE) return FALSE;
  if (pick(e, w, ev->x, ev->y)) report(e, "drag_cb");
  return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Browser& b = browser(e);
  if (ev->button != 1 || b.drag == Drag::NONE) return TRUE;
  b.drag = Drag::NONE;
  report(e, "change_cb");
  return TRUE;
}

// Arrows move in the triangle (Left/Right the saturation, Up/Down the
// intensity), Home, End, Page Up and Page Down around the ring.
gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Hsi& c = browser(e).hsi;
  const double step = 0.01;
  switch (ev->keyval) {
    case GDK_KEY_Up: case GDK_KEY_KP_Up: c.i = std::min(1.0, c.i + step); break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: c.i = std::max(0.0, c.i - step); break;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: c.s += step; break;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: c.s = std::max(0.0, c.s - step); break;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: c.h = 0; break;
    case GDK_KEY_End: case GDK_KEY_KP_End: c.h = 180; break;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: c.h = std::fmod(c.h + 10, 360); break;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: c.h = std::fmod(c.h + 350, 360); break;
    default: return FALSE;
  }
  c.s = std::min(c.s, max_saturation(c.i));
  report(e, "change_cb");
  return TRUE;
}

void map(Element& e) {
  tk::initial_size(e, "RASTERSIZE", "181x181");
  e.widget = tk::new_canvas(true);
  g_signal_connect(e.widget, "draw", G_CALLBACK(on_draw), &e);
  g_signal_connect(e.widget, "button-press-event", G_CALLBACK(on_press), &e);
  g_signal_connect(e.widget, "button-release-event", G_CALLBACK(on_release), &e);
  g_signal_connect(e.widget, "motion-notify-event", G_CALLBACK(on_motion), &e);
  g_signal_connect(e.widget, "key-press-event", G_CALLBACK(on_key), &e);
  g_signal_connect_swapped(e.widget, "focus-in-event", G_CALLBACK(gtk_widget_queue_draw), e.widget);
  g_signal_connect_swapped(e.widget, "focus-out-event", G_CALLBACK(gtk_widget_queue_draw), e.widget);
}

void unmap(Element& e) {
  if (!e.state) return;
  Browser& b = browser(e);
  b.drag = Drag::NONE;
  if (b.image) cairo_surface_destroy(b.image);
  b.image = nullptr;
}

// --- Attributes -----------------------------------------------------------------

bool set_rgb(Element& e, const char* v) {
  GdkRGBA c;
  if (!tk::parse_color(v, c)) return false;
  Browser& b = browser(e);
  b.hsi = rgb_to_hsi({c.red, c.green, c.blue}, b.hsi.h);
  tk::redraw(e);
  return false;
}

const char* get_rgb(Element& e) {
  const Hsi& c = browser(e).hsi;
  const Rgb rgb = hsi_to_rgb(c.h, c.s, c.i);
  return tk::ret_printf("%d %d %d", byte(rgb.r), byte(rgb.g), byte(rgb.b));
}

bool set_hsi(Element& e, const char* v) {
  double h, s, i;
  char end;
  if (!v || std::sscanf(v, "%lf %lf %lf %c", &h, &s, &i, &end) != 3 || !std::isfinite(h)) return false;
  Hsi& c = browser(e).hsi;
  c.h = std::fmod(std::fmod(h, 360) + 360, 360);
  c.i = std::clamp(i, 0.0, 1.0);
  c.s = std::clamp(s, 0.0, max_saturation(c.i));
  tk::redraw(e);
  return false;
}

const char* get_hsi(Element& e) {
  const Hsi& c = browser(e).hsi;
  return tk::ret_printf("%g %g %g", c.h, c.s, c.i);
}

const tk::AttrDef attributes[] = {
    {"RGB", "255 0 0", set_rgb, get_rgb, tk::ATTR_NOT_MAPPED},
    {"HSI", "0 1 0.5", set_hsi, get_hsi, tk::ATTR_NOT_MAPPED},
};

const char* const callbacks[] = {"change_cb", "drag_cb", "valuechanged_cb"};

const tk::ClassDef colorbrowser_class{
    .name = "colorbrowser",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

extern const tk::Module colorbrowser_module{&colorbrowser_class, nullptr};
