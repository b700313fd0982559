// canvas: a drawing area for the script (iup.canvas), not to be confused
// with the helpers that the controls drawn with cairo share (canvas.h).
//
// The area keeps its pixels from one redraw to the next (canvas_pixels.h):
// the drawing library's canvases draw into them, and every redraw that GTK
// asks for (shown, uncovered, resized, iup.Update) runs the action callback
// and then shows them. Without an action the area is BGCOLOR. Optional
// scroll bars carry the script's own units (XMIN..XMAX, DX the page) and
// report to scroll_cb; mouse, wheel, key, crossing and focus events go to
// their callbacks with coordinates in pixels from the top-left corner.
#include "binding.h"
#include "callback.h"
#include "canvas.h"
#include "canvas_pixels.h"
#include "cursor.h"
#include "element.h"
#include "keys.h"
#include "mouse_status.h"

#include <algorithm>
#include <memory>
#include <string>
#include <strings.h>

namespace tk {

CanvasPixels::~CanvasPixels() {
  if (surface) cairo_surface_destroy(surface);
}

}  // namespace tk

namespace {

using tk::Element;

// The scroll callback's operations, with the toolkit's values.
enum : int {
  SBUP, SBDN, SBPGUP, SBPGDN, SBPOSV, SBDRAGV, SBLEFT, SBRIGHT, SBPGLEFT, SBPGRIGHT, SBPOSH, SBDRAGH,
};

struct Canvas : tk::State {
  GtkWidget* area = nullptr;
  GtkWidget* bar[2] = {nullptr, nullptr};  // horizontal, vertical
  GtkAdjustment* adj[2] = {nullptr, nullptr};
  int op[2] = {SBPOSH, SBPOSV};  // what the user last did with each bar
  int quiet = 0;                 // the program moves a bar: no scroll_cb
  bool allocating = false;       // resize_cb runs within GTK's size allocation
  std::shared_ptr<tk::CanvasPixels> pixels;
};

Canvas& canvas(Element& e) {
  if (!e.state) e.state = std::make_unique<Canvas>();
  return e.data<Canvas>();
}

// --- Pixels and drawing --------------------------------------------------------

void fill_background(Element& e, tk::CanvasPixels& p) {
  if (!p.surface) return;
  cairo_t* cr = cairo_create(p.surface);
  tk::set_source(cr, tk::attr_color(e, "BGCOLOR", "255 255 255"));
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Gives the pixels the area's size; new pixels start as BGCOLOR.
void fit_pixels(Element& e, tk::CanvasPixels& p) {
  const int w = gtk_widget_get_allocated_width(p.area), h = gtk_widget_get_allocated_height(p.area);
  if (p.surface && w == p.width && h == p.height) return;
  if (p.surface) cairo_surface_destroy(p.surface);
  p.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, 1), std::max(h, 1));
  if (cairo_surface_status(p.surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(p.surface);
    p.surface = nullptr;
  }
  p.width = w;
  p.height = h;
  fill_background(e, p);
}

double position(Element& e, int axis) { return tk::attr_double(e, axis == 0 ? "POSX" : "POSY", 0); }

// Runs the action callback into the pixels (or paints BGCOLOR without
// one). False when the callback destroyed the canvas.
bool run_action(Element& e, const std::shared_ptr<tk::CanvasPixels>& p) {
  fit_pixels(e, *p);
  if (!tk::has_callback(e, "action")) {
    fill_background(e, *p);
    return true;
  }
  p->in_action = true;
  tk::call(e, "action", {position(e, 0), position(e, 1)});
  p->in_action = false;
  return tk::alive(&e);
}

void paint(cairo_t* cr, const tk::CanvasPixels& p) {
  if (!p.surface) return;
  cairo_set_source_surface(cr, p.surface, 0, 0);
  cairo_paint(cr);
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const std::shared_ptr<tk::CanvasPixels> p = canvas(e).pixels;  // the callback may destroy e
  if (!p) return TRUE;
  run_action(e, p);
  paint(cr, *p);
  return TRUE;
}

// Paints the pixels on the area's window now, outside GTK's redraw.
void present(tk::CanvasPixels& p) {
  p.show_pending = false;
  if (!p.area || !gtk_widget_is_drawable(p.area) || !p.surface) return;
  GdkWindow* window = gtk_widget_get_window(p.area);
  const cairo_rectangle_int_t all{0, 0, p.width, p.height};
  cairo_region_t* region = cairo_region_create_rectangle(&all);
  GdkDrawingContext* ctx = gdk_window_begin_draw_frame(window, region);
  paint(gdk_drawing_context_get_cairo_context(ctx), p);
  gdk_window_end_draw_frame(window, ctx);
  cairo_region_destroy(region);
  gdk_display_flush(gdk_window_get_display(window));
}

gboolean present_later(gpointer data) {
  if (const std::shared_ptr<tk::CanvasPixels> p = static_cast<std::weak_ptr<tk::CanvasPixels>*>(data)->lock())
    present(*p);
  return G_SOURCE_REMOVE;
}

void free_weak(gpointer data) { delete static_cast<std::weak_ptr<tk::CanvasPixels>*>(data); }

void redraw_now(Element& e) {
  const std::shared_ptr<tk::CanvasPixels> p = canvas(e).pixels;
  if (p && p->area && gtk_widget_is_drawable(p->area) && run_action(e, p)) present(*p);
}

// --- Scroll bars ---------------------------------------------------------------------

const char* const AXIS_NAMES[2][6] = {
    {"XMIN", "XMAX", "DX", "POSX", "LINEX", "XAUTOHIDE"},
    {"YMIN", "YMAX", "DY", "POSY", "LINEY", "YAUTOHIDE"},
};

// LINEX or LINEY, a tenth of the page when unset.
double line_step(Element& e, int axis) {
  double step;
  if (tk::to_double(tk::stored(e, AXIS_NAMES[axis][4]), step)) return step;
  return tk::attr_double(e, AXIS_NAMES[axis][2], 0.1) / 10;
}

// The position kept within MIN..MAX-D.
double clamp_position(Element& e, int axis, double pos) {
  const char* const* n = AXIS_NAMES[axis];
  const double min = tk::attr_double(e, n[0], 0), max = tk::attr_double(e, n[1], 1);
  const double page = tk::attr_double(e, n[2], 0.1);
  return std::max(min, std::min(pos, max - page));
}

void store_position(Element& e, int axis, double pos) {
  e.attrs[AXIS_NAMES[axis][3]] = tk::ret_printf("%.15g", pos);
}

gboolean relayout_later(gpointer widget) {
  gtk_widget_queue_resize(GTK_WIDGET(widget));
  return G_SOURCE_REMOVE;
}

// Gives a bar the attributes' range, page, step and position; a bar whose
// page covers the range hides when AUTOHIDE is on.
void configure(Element& e, int axis) {
  Canvas& c = canvas(e);
  GtkAdjustment* adj = c.adj[axis];
  if (!adj) return;
  const char* const* n = AXIS_NAMES[axis];
  const double min = tk::attr_double(e, n[0], 0), max = tk::attr_double(e, n[1], 1);
  const double page = std::max(0.0, tk::attr_double(e, n[2], 0.1));
  const double pos = clamp_position(e, axis, position(e, axis));
  store_position(e, axis, pos);
  ++c.quiet;
  gtk_adjustment_configure(adj, pos, min, max, line_step(e, axis), page, page);
  --c.quiet;
  const bool show = !(tk::is_yes(tk::get_attribute(e, n[5])) && page >= max - min);
  if (gtk_widget_get_visible(c.bar[axis]) == show) return;
  gtk_widget_set_visible(c.bar[axis], show);
  // Within an allocation (resize_cb setting DX) GTK would not lay the bars
  // out again; it does once the allocation is over.
  if (c.allocating)
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, relayout_later, g_object_ref(gtk_widget_get_parent(c.bar[axis])),
                    g_object_unref);
}

void scrolled(Element& e, int axis, int op) {
  Canvas& c = canvas(e);
  store_position(e, axis, gtk_adjustment_get_value(c.adj[axis]));
  if (tk::has_callback(e, "scroll_cb"))
    tk::call(e, "scroll_cb", {op, position(e, 0), position(e, 1)});
  else
    gtk_widget_queue_draw(c.area);  // the canvas is redrawn when no callback takes the scroll
}

gboolean on_change_value(GtkRange* range, GtkScrollType type, gdouble, gpointer data) {
  Canvas& c = canvas(*static_cast<Element*>(data));
  const int axis = GTK_WIDGET(range) == c.bar[0] ? 0 : 1;
  int op = axis == 0 ? SBPOSH : SBPOSV;
  switch (type) {
    case GTK_SCROLL_STEP_BACKWARD: case GTK_SCROLL_STEP_UP: case GTK_SCROLL_STEP_LEFT:
      op = axis == 0 ? SBLEFT : SBUP; break;
    case GTK_SCROLL_STEP_FORWARD: case GTK_SCROLL_STEP_DOWN: case GTK_SCROLL_STEP_RIGHT:
      op = axis == 0 ? SBRIGHT : SBDN; break;
    case GTK_SCROLL_PAGE_BACKWARD: case GTK_SCROLL_PAGE_UP: case GTK_SCROLL_PAGE_LEFT:
      op = axis == 0 ? SBPGLEFT : SBPGUP; break;
    case GTK_SCROLL_PAGE_FORWARD: case GTK_SCROLL_PAGE_DOWN: case GTK_SCROLL_PAGE_RIGHT:
      op = axis == 0 ? SBPGRIGHT : SBPGDN; break;
    default: break;
  }
  c.op[axis] = op;
  return FALSE;
}

void on_value_changed(GtkAdjustment* adj, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Canvas& c = canvas(e);
  if (c.quiet) return;
  const int axis = adj == c.adj[0] ? 0 : 1;
  scrolled(e, axis, c.op[axis]);
  if (tk::alive(&e)) c.op[axis] = axis == 0 ? SBPOSH : SBPOSV;
}

// --- Input ------------------------------------------------------------------------------

std::string motion_status(guint state) {
  GdkEventButton b{};
  b.type = GDK_MOTION_NOTIFY;
  b.state = state;
  return tk::button_status(&b);
}

gboolean on_button(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (ev->type == GDK_BUTTON_PRESS) tk::focus_on_click(w);
  if (ev->type == GDK_3BUTTON_PRESS || ev->button < 1 || ev->button > 5) return TRUE;
  tk::call(e, "button_cb", {static_cast<int>('0' + ev->button), ev->type == GDK_BUTTON_RELEASE ? 0 : 1,
                            static_cast<int>(ev->x), static_cast<int>(ev->y), tk::button_status(ev).c_str()});
  return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  tk::call(*static_cast<Element*>(data), "motion_cb",
           {static_cast<int>(ev->x), static_cast<int>(ev->y), motion_status(ev->state).c_str()});
  return TRUE;
}

// The wheel goes to wheel_cb (notches, up positive); without it, it scrolls
// the vertical bar by lines, as a drag of it.
gboolean on_wheel(GtkWidget*, GdkEventScroll* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  double delta = 0;
  if (ev->direction == GDK_SCROLL_UP) delta = 1;
  if (ev->direction == GDK_SCROLL_DOWN) delta = -1;
  if (ev->direction == GDK_SCROLL_SMOOTH) delta = -ev->delta_y;
  if (delta == 0) return TRUE;
  if (tk::has_callback(e, "wheel_cb")) {
    tk::call(e, "wheel_cb", {delta, static_cast<int>(ev->x), static_cast<int>(ev->y), motion_status(ev->state).c_str()});
    return TRUE;
  }
  Canvas& c = canvas(e);
  if (!c.adj[1]) return TRUE;
  const double pos = clamp_position(e, 1, position(e, 1) - delta * line_step(e, 1));
  ++c.quiet;
  gtk_adjustment_set_value(c.adj[1], pos);
  --c.quiet;
  scrolled(e, 1, SBDRAGV);
  return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  tk::call(*static_cast<Element*>(data), "keypress_cb", {tk::key_code(ev), ev->type == GDK_KEY_PRESS ? 1 : 0});
  return FALSE;
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
  if (ev->mode == GDK_CROSSING_NORMAL)
    tk::call(*static_cast<Element*>(data), ev->type == GDK_ENTER_NOTIFY ? "enterwindow_cb" : "leavewindow_cb");
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* ev, gpointer data) {
  tk::call(*static_cast<Element*>(data), "focus_cb", {ev->in ? 1 : 0});
  return FALSE;
}

void on_allocate(GtkWidget*, GdkRectangle* a, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const std::shared_ptr<tk::CanvasPixels> p = canvas(e).pixels;
  if (!p || (p->surface && a->width == p->width && a->height == p->height)) return;
  fit_pixels(e, *p);
  canvas(e).allocating = true;
  tk::call(e, "resize_cb", {a->width, a->height});
  if (tk::alive(&e) && e.state) canvas(e).allocating = false;
}

// --- Map and unmap ------------------------------------------------------------------------

void map(Element& e) {
  Canvas& c = canvas(e);
  c.area = tk::new_canvas(tk::is_yes(tk::get_attribute(e, "CANFOCUS")));
  gtk_widget_add_events(c.area, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  gtk_widget_set_hexpand(c.area, TRUE);
  gtk_widget_set_vexpand(c.area, TRUE);
  c.pixels = std::make_shared<tk::CanvasPixels>();
  c.pixels->area = c.area;
  const char* sb = tk::get_attribute(e, "SCROLLBAR");
  const bool want[2] = {tk::is_yes(sb) || (sb && strcasecmp(sb, "HORIZONTAL") == 0),
                        tk::is_yes(sb) || (sb && strcasecmp(sb, "VERTICAL") == 0)};
  GtkWidget* top = c.area;
  if (want[0] || want[1]) {
    top = gtk_grid_new();
    gtk_grid_attach(GTK_GRID(top), c.area, 0, 0, 1, 1);
    for (int axis = 0; axis < 2; ++axis) {
      if (!want[axis]) continue;
      c.adj[axis] = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 1, 0.01, 0.1, 0.1)));
      c.bar[axis] = gtk_scrollbar_new(axis == 0 ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, c.adj[axis]);
      gtk_grid_attach(GTK_GRID(top), c.bar[axis], axis == 0 ? 0 : 1, axis == 0 ? 1 : 0, 1, 1);
      g_signal_connect(c.bar[axis], "change-value", G_CALLBACK(on_change_value), &e);
      g_signal_connect(c.adj[axis], "value-changed", G_CALLBACK(on_value_changed), &e);
    }
    gtk_widget_show_all(top);
    for (int axis = 0; axis < 2; ++axis) configure(e, axis);
  }
  if (tk::is_yes(tk::get_attribute(e, "BORDER"))) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(frame), top);
    gtk_widget_show_all(frame);
    top = frame;
  }
  g_signal_connect(c.area, "draw", G_CALLBACK(on_draw), &e);
  g_signal_connect(c.area, "size-allocate", G_CALLBACK(on_allocate), &e);
  g_signal_connect(c.area, "button-press-event", G_CALLBACK(on_button), &e);
  g_signal_connect(c.area, "button-release-event", G_CALLBACK(on_button), &e);
  g_signal_connect(c.area, "motion-notify-event", G_CALLBACK(on_motion), &e);
  g_signal_connect(c.area, "scroll-event", G_CALLBACK(on_wheel), &e);
  g_signal_connect(c.area, "key-press-event", G_CALLBACK(on_key), &e);
  g_signal_connect(c.area, "key-release-event", G_CALLBACK(on_key), &e);
  g_signal_connect(c.area, "enter-notify-event", G_CALLBACK(on_crossing), &e);
  g_signal_connect(c.area, "leave-notify-event", G_CALLBACK(on_crossing), &e);
  g_signal_connect(c.area, "focus-in-event", G_CALLBACK(on_focus), &e);
  g_signal_connect(c.area, "focus-out-event", G_CALLBACK(on_focus), &e);
  e.widget = top;
}

void unmap(Element& e) {
  if (!e.state) return;
  Canvas& c = canvas(e);
  for (int axis = 0; axis < 2; ++axis)
    if (c.adj[axis]) {
      g_signal_handlers_disconnect_by_data(c.adj[axis], &e);
      g_object_unref(c.adj[axis]);
    }
  if (c.area) g_signal_handlers_disconnect_by_data(c.area, &e);
  // Drawing library canvases made on this one now draw nowhere.
  if (c.pixels) c.pixels->area = nullptr;
  c.pixels.reset();
  c.area = c.bar[0] = c.bar[1] = nullptr;
  c.adj[0] = c.adj[1] = nullptr;
}

// --- Attributes -----------------------------------------------------------------------------

bool set_canfocus(Element& e, const char* v) {
  if (e.state && canvas(e).area) gtk_widget_set_can_focus(canvas(e).area, tk::is_yes(v));
  return true;
}

bool set_bgcolor(Element& e, const char* v) {
  GdkRGBA c;
  if (v && !tk::parse_color(v, c)) return false;
  if (e.state && canvas(e).area) gtk_widget_queue_draw(canvas(e).area);
  return true;
}

const char* get_drawsize(Element& e) {
  if (!e.state || !canvas(e).area) return nullptr;
  GtkWidget* a = canvas(e).area;
  return tk::ret_printf("%dx%d", gtk_widget_get_allocated_width(a), gtk_widget_get_allocated_height(a));
}

// A number of a scroll bar (or its AUTOHIDE): kept, and a bar follows.
// A bar keeps POSX and POSY within the range (before the map the order in
// which a script sets them does not matter).
template <int Axis, int Which>
bool set_scroll(Element& e, const char* v) {
  double d = 0;
  if (v && Which != 5 && !tk::to_double(v, d)) return false;
  if (v)
    e.attrs[AXIS_NAMES[Axis][Which]] = v;
  else
    e.attrs.erase(AXIS_NAMES[Axis][Which]);
  if (e.state) configure(e, Axis);
  return false;
}

bool set_cursor(Element& e, const char* v) {
  if (e.state && canvas(e).area) tk::set_cursor(canvas(e).area, v);
  return true;
}

const char* get_linex(Element& e) { return tk::stored(e, "LINEX") ? nullptr : tk::ret_printf("%.15g", line_step(e, 0)); }
const char* get_liney(Element& e) { return tk::stored(e, "LINEY") ? nullptr : tk::ret_printf("%.15g", line_step(e, 1)); }

const tk::AttrDef attributes[] = {
    {"BORDER", "YES", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"SCROLLBAR", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"CANFOCUS", "YES", set_canfocus, nullptr, tk::ATTR_NOT_MAPPED},
    {"BGCOLOR", "255 255 255", set_bgcolor, nullptr, tk::ATTR_INHERIT | tk::ATTR_NOT_MAPPED},
    {"EXPAND", "YES", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"DRAWSIZE", nullptr, nullptr, get_drawsize, tk::ATTR_READONLY},
    {"CURSOR", "ARROW", set_cursor, nullptr, tk::ATTR_DEFAULT},
    {"XMIN", "0.0", set_scroll<0, 0>, nullptr, tk::ATTR_NOT_MAPPED},
    {"XMAX", "1.0", set_scroll<0, 1>, nullptr, tk::ATTR_NOT_MAPPED},
    {"DX", "0.1", set_scroll<0, 2>, nullptr, tk::ATTR_NOT_MAPPED},
    {"POSX", "0.0", set_scroll<0, 3>, nullptr, tk::ATTR_NOT_MAPPED},
    {"LINEX", nullptr, set_scroll<0, 4>, get_linex, tk::ATTR_NOT_MAPPED},
    {"XAUTOHIDE", "YES", set_scroll<0, 5>, nullptr, tk::ATTR_NOT_MAPPED},
    {"YMIN", "0.0", set_scroll<1, 0>, nullptr, tk::ATTR_NOT_MAPPED},
    {"YMAX", "1.0", set_scroll<1, 1>, nullptr, tk::ATTR_NOT_MAPPED},
    {"DY", "0.1", set_scroll<1, 2>, nullptr, tk::ATTR_NOT_MAPPED},
    {"POSY", "0.0", set_scroll<1, 3>, nullptr, tk::ATTR_NOT_MAPPED},
    {"LINEY", nullptr, set_scroll<1, 4>, get_liney, tk::ATTR_NOT_MAPPED},
    {"YAUTOHIDE", "YES", set_scroll<1, 5>, nullptr, tk::ATTR_NOT_MAPPED},
};

const char* const callbacks[] = {"action",         "button_cb",      "motion_cb", "wheel_cb",
                                 "keypress_cb",    "resize_cb",      "scroll_cb", "focus_cb",
                                 "enterwindow_cb", "leavewindow_cb"};

// The natural size is one character; the canvas expands by default.
void natural(Element& e, int& w, int& h) { tk::char_size(e, w, h); }

const tk::ClassDef canvas_class{
    .name = "canvas",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .layout = {.natural = natural},
};

bool is_canvas(const Element& e) { return e.cls == &canvas_class; }

// iup.Redraw(ih [, children]): draws at once; a canvas runs its action.
void redraw_tree(Element& e, bool children) {
  if (is_canvas(e) && e.state)
    redraw_now(e);
  else if (e.widget)
    gtk_widget_queue_draw(e.widget);
  if (!children || !tk::alive(&e)) return;
  for (size_t i = 0; i < e.children.size(); ++i) redraw_tree(*e.children[i], true);
}

int l_redraw(lua_State* L) {
  Element* e = tk::check_element(L, 1);
  // The toolkit's scripts pass 1 or 0.
  const bool children = lua_type(L, 2) == LUA_TNUMBER ? lua_tonumber(L, 2) != 0 : lua_toboolean(L, 2);
  redraw_tree(*e, children);
  return 0;
}

const luaL_Reg functions[] = {{"Redraw", l_redraw}, {nullptr, nullptr}};

}  // namespace

namespace tk {

std::shared_ptr<CanvasPixels> canvas_pixels(Element& e) {
  if (!is_canvas(e) || !e.state) return nullptr;
  return canvas(e).pixels;
}

void show_pixels(CanvasPixels& p) {
  if (p.in_action || p.show_pending || !p.area) return;
  p.show_pending = true;
  // The pixels may be gone when the loop gets there.
  auto* weak = new std::weak_ptr<CanvasPixels>(p.weak_from_this());
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, present_later, weak, free_weak);
}

}  // namespace tk

extern const tk::Module canvas_module{&canvas_class, functions};
