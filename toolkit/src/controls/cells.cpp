// cells: a grid whose size, cell sizes and drawing all come from the
// script's callbacks (nlines_cb, ncols_cb, height_cb, width_cb, draw_cb),
// in a drawing area with scroll bars. The first NON_SCROLLABLE_LINES
// lines and NON_SCROLLABLE_COLS columns stay in place; the rest scroll by
// pixels. Lines and columns count from 1; cell rectangles are in pixels
// of the area with y growing downwards, and the canvas that draw_cb gets
// is the cairo context as a value without methods.
#include "callback.h"
#include "canvas.h"
#include "cd/callback_canvas.h"
#include "element.h"
#include "mouse_status.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

using tk::Element;

// One direction: the sizes of lines (or columns) 1..n and where they start.
struct Axis {
  int count = 0;
  int fixed = 0;                 // the first `fixed` ones do not scroll
  std::vector<long long> start;  // start[i] for i in 1..count+1 (start[1] = 0)

  long long size(int i) const { return start[static_cast<size_t>(i) + 1] - start[static_cast<size_t>(i)]; }
  long long fixed_size() const { return start[static_cast<size_t>(fixed) + 1]; }
  long long scroll_total() const { return start[static_cast<size_t>(count) + 1] - fixed_size(); }
  // Position of item i in the area, given the scroll offset.
  long long pos(int i, double scroll) const {
    const long long s = start[static_cast<size_t>(i)];
    return i <= fixed ? s : s - static_cast<long long>(scroll);
  }
  // The item at area position p, or -1.
  int at(double p, double scroll) const {
    if (p < 0 || start.empty()) return -1;
    const bool in_fixed = p < fixed_size();
    const long long q = static_cast<long long>(in_fixed ? p : p + scroll);
    auto it = std::upper_bound(start.begin() + 1, start.end(), q);
    const int i = static_cast<int>(it - start.begin()) - 1;
    return i >= 1 && i <= count && in_fixed == (i <= fixed) ? i : -1;
  }
};

struct Cells : tk::State {
  GtkWidget* area = nullptr;
  GtkAdjustment* hadj = nullptr;
  GtkAdjustment* vadj = nullptr;
  Axis lin, col;
  int quiet = 0;  // the program moves the scroll bars: no scrolling_cb
  std::string origin;  // ORIGIN set before the area had a size
};

Cells& cells(Element& e) {
  if (!e.state) e.state = std::make_unique<Cells>();
  return e.data<Cells>();
}

double hscroll(Cells& c) { return c.hadj ? gtk_adjustment_get_value(c.hadj) : 0; }
double vscroll(Cells& c) { return c.vadj ? gtk_adjustment_get_value(c.vadj) : 0; }

// A callback's number, or `def` when there is none (or it answers less
// than zero).
int ask(Element& e, const char* name, int def, std::initializer_list<tk::Arg> args = {}) {
  const int r = tk::call(e, name, args);
  return r < 0 ? def : r;
}

// Asks the script for the grid's sizes. False when a callback destroyed
// the element.
bool measure(Element& e) {
  Cells& c = cells(e);
  const int nl = ask(e, "nlines_cb", 10);
  if (!tk::alive(&e)) return false;
  const int nc = ask(e, "ncols_cb", 10);
  if (!tk::alive(&e)) return false;
  auto fill = [&](Axis& a, int n, const char* cb, int def, const char* fixed) {
    a.count = std::min(n, 10000000);
    a.fixed = std::clamp(tk::attr_int(e, fixed, 0), 0, a.count);
    a.start.assign(static_cast<size_t>(a.count) + 2, 0);
    for (int i = 1; i <= a.count; ++i) {
      const int s = ask(e, cb, def, {i});
      if (!tk::alive(&e)) return false;
      a.start[static_cast<size_t>(i) + 1] = a.start[static_cast<size_t>(i)] + s;
    }
    return true;
  };
  return fill(c.lin, nl, "height_cb", 30, "NON_SCROLLABLE_LINES") &&
         fill(c.col, nc, "width_cb", 60, "NON_SCROLLABLE_COLS");
}

// The scroll bars' ranges: what scrolls, in the room the fixed part leaves.
void configure(Cells& c) {
  if (!c.area || c.lin.start.empty() || c.col.start.empty()) return;
  auto set = [&c](GtkAdjustment* adj, long long total, int room) {
    if (!adj) return;
    room = std::max(1, room);
    const double upper = static_cast<double>(std::max<long long>(total, room));
    const double v = std::clamp(gtk_adjustment_get_value(adj), 0.0, upper - room);
    if (gtk_adjustment_get_upper(adj) == upper && gtk_adjustment_get_page_size(adj) == room &&
        gtk_adjustment_get_value(adj) == v)
      return;
    ++c.quiet;
    gtk_adjustment_configure(adj, v, 0, upper, 10, std::max(1, room * 9 / 10), room);
    --c.quiet;
  };
  set(c.hadj, c.col.scroll_total(), gtk_widget_get_allocated_width(c.area) - static_cast<int>(c.col.fixed_size()));
  set(c.vadj, c.lin.scroll_total(), gtk_widget_get_allocated_height(c.area) - static_cast<int>(c.lin.fixed_size()));
}

struct Box {
  long long x, y, w, h;
};

Box cell_box(Cells& c, int l, int k) {
  return {c.col.pos(k, hscroll(c)), c.lin.pos(l, vscroll(c)), c.col.size(k), c.lin.size(l)};
}

// The first scrollable line (or column) in view.
int first_visible(const Axis& a, double scroll) {
  if (a.count == a.fixed) return a.fixed;
  const int i = a.at(static_cast<double>(a.fixed_size()), scroll);
  return i < 0 ? a.fixed + 1 : i;
}

// --- Drawing ------------------------------------------------------------------

// The items of an axis in view within [from, to) of the area: fixed or
// scrollable ones.
std::pair<int, int> in_view(const Axis& a, double scroll, bool fixed, long long from, long long to) {
  if (fixed) return {1, a.fixed};
  if (a.count == a.fixed || from >= to) return {1, 0};
  int first = first_visible(a, scroll), last = a.at(static_cast<double>(to - 1), scroll);
  if (last < 0) last = a.count;
  return {first, last};
}

// Draws the cells of one region (fixed or scrollable lines by fixed or
// scrollable columns), clipped to it. False when the element went away.
bool draw_region(Element& e, cd::CallbackCanvas& canvas, bool fixed_l, bool fixed_c, int aw, int ah) {
  cairo_t* cr = canvas.context();
  Cells& c = cells(e);
  const long long x0 = fixed_c ? 0 : c.col.fixed_size(), x1 = fixed_c ? c.col.fixed_size() : aw;
  const long long y0 = fixed_l ? 0 : c.lin.fixed_size(), y1 = fixed_l ? c.lin.fixed_size() : ah;
  if (x0 >= x1 || y0 >= y1) return true;
  const auto [l1, l2] = in_view(c.lin, vscroll(c), fixed_l, y0, y1);
  const auto [c1, c2] = in_view(c.col, hscroll(c), fixed_c, x0, x1);
  const bool clipped = tk::is_yes(tk::get_attribute(e, "CLIPPED"));
  const bool spans = tk::has_callback(e, "hspan_cb") || tk::has_callback(e, "vspan_cb");
  std::set<std::pair<int, int>> covered;  // by the spans of cells drawn before
  cairo_save(cr);
  cairo_rectangle(cr, static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0),
                  static_cast<double>(y1 - y0));
  cairo_clip(cr);
  for (int l = l1; l <= l2; ++l)
    for (int k = c1; k <= c2; ++k) {
      if (covered.count({l, k})) continue;
      Box b = cell_box(c, l, k);
      if (spans) {
        const int hs = std::clamp(ask(e, "hspan_cb", 1, {l, k}), 1, c.col.count - k + 1);
        if (!tk::alive(&e)) return false;
        const int vs = std::clamp(ask(e, "vspan_cb", 1, {l, k}), 1, c.lin.count - l + 1);
        if (!tk::alive(&e)) return false;
        for (int i = 0; i < vs; ++i)
          for (int j = 0; j < hs; ++j) covered.insert({l + i, k + j});
        const Box last = cell_box(c, l + vs - 1, k + hs - 1);
        b.w = last.x + last.w - b.x;
        b.h = last.y + last.h - b.y;
      }
      if (b.w <= 0 || b.h <= 0) continue;
      cairo_save(cr);
      if (clipped) {
        cairo_rectangle(cr, static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.w),
                        static_cast<double>(b.h));
        cairo_clip(cr);
      }
      tk::call(e, "draw_cb", {l, k, b.x, b.x + b.w - 1, canvas.flip(static_cast<int>(b.y + b.h - 1)),
                              canvas.flip(static_cast<int>(b.y)), canvas.arg()});
      cairo_restore(cr);
      if (!tk::alive(&e)) return false;
    }
  if (tk::is_yes(tk::get_attribute(e, "BOXED"))) {
    // Each cell of the grid framed in black, spanned or not.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    for (int l = l1; l <= l2; ++l)
      for (int k = c1; k <= c2; ++k) {
        const Box b = cell_box(c, l, k);
        if (b.w > 0 && b.h > 0)
          cairo_rectangle(cr, static_cast<double>(b.x) + 0.5, static_cast<double>(b.y) + 0.5,
                          static_cast<double>(b.w) - 1, static_cast<double>(b.h) - 1);
      }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  return true;
}

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (!measure(e)) return TRUE;
  Cells& c = cells(e);
  configure(c);
  const int aw = gtk_widget_get_allocated_width(w), ah = gtk_widget_get_allocated_height(w);
  tk::fill_rect(cr, tk::attr_color(e, "BGCOLOR", "255 255 255"), 0, 0, aw, ah);
  if (c.lin.count == 0 || c.col.count == 0) return TRUE;
  // The scrolling part first, the fixed lines and columns over it.
  cd::CallbackCanvas canvas(cr, aw, ah);
  draw_region(e, canvas, false, false, aw, ah) && draw_region(e, canvas, true, false, aw, ah) &&
      draw_region(e, canvas, false, true, aw, ah) && draw_region(e, canvas, true, true, aw, ah);
  return TRUE;
}

// --- Input ----------------------------------------------------------------------

void cell_at(Cells& c, double x, double y, int& l, int& k) {
  l = c.lin.start.empty() ? -1 : c.lin.at(y, vscroll(c));
  k = c.col.start.empty() ? -1 : c.col.at(x, hscroll(c));
  if (l < 0 || k < 0) l = k = -1;
}

gboolean on_button(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (ev->type == GDK_BUTTON_PRESS) tk::focus_on_click(w);
  if (ev->type == GDK_3BUTTON_PRESS || ev->button < 1 || ev->button > 5) return TRUE;
  int l, k;
  cell_at(cells(e), ev->x, ev->y, l, k);
  const int pressed = ev->type == GDK_BUTTON_RELEASE ? 0 : 1;
  tk::call(e, "mouseclick_cb", {static_cast<int>('0' + ev->button), pressed, l, k, static_cast<int>(ev->x),
                                static_cast<int>(ev->y), tk::button_status(ev).c_str()});
  return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  int l, k;
  cell_at(cells(e), ev->x, ev->y, l, k);
  // The status of a motion: the keys and buttons held, no button of its own.
  GdkEventButton b{};
  b.type = GDK_MOTION_NOTIFY;
  b.state = ev->state;
  tk::call(e, "mousemotion_cb", {l, k, static_cast<int>(ev->x), static_cast<int>(ev->y), tk::button_status(&b).c_str()});
  return TRUE;
}

gboolean on_scroll_wheel(GtkWidget*, GdkEventScroll* ev, gpointer data) {
  Cells& c = cells(*static_cast<Element*>(data));
  GtkAdjustment* adj = ev->direction == GDK_SCROLL_LEFT || ev->direction == GDK_SCROLL_RIGHT ? c.hadj : c.vadj;
  if (!adj) return FALSE;
  const double step = gtk_adjustment_get_page_size(adj) / 4;
  double d = 0;
  if (ev->direction == GDK_SCROLL_UP || ev->direction == GDK_SCROLL_LEFT) d = -step;
  if (ev->direction == GDK_SCROLL_DOWN || ev->direction == GDK_SCROLL_RIGHT) d = step;
  if (ev->direction == GDK_SCROLL_SMOOTH) d = ev->delta_y * step;
  gtk_adjustment_set_value(adj, gtk_adjustment_get_value(adj) + d);
  return TRUE;
}

void on_scrolled(GtkAdjustment*, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Cells& c = cells(e);
  if (c.quiet) return;
  const int r = tk::call(e, "scrolling_cb", {first_visible(c.lin, vscroll(c)), first_visible(c.col, hscroll(c))});
  if (tk::alive(&e) && r != tk::IGNORE && c.area) gtk_widget_queue_draw(c.area);
}

bool set_origin(Element& e, const char* v);

void on_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Cells& c = cells(e);
  configure(c);
  if (!c.origin.empty()) {
    const std::string v = std::move(c.origin);
    c.origin.clear();
    set_origin(e, v.c_str());
  }
}

// --- Map and unmap ----------------------------------------------------------------

void map(Element& e) {
  Cells& c = cells(e);
  const char* sb = tk::get_attribute(e, "SCROLLBAR");
  const bool horizontal = tk::is_yes(sb) || (sb && strcasecmp(sb, "HORIZONTAL") == 0);
  const bool vertical = tk::is_yes(sb) || (sb && strcasecmp(sb, "VERTICAL") == 0);
  c.area = tk::new_canvas(true);
  gtk_widget_set_hexpand(c.area, TRUE);
  gtk_widget_set_vexpand(c.area, TRUE);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_attach(GTK_GRID(grid), c.area, 0, 0, 1, 1);
  c.hadj = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 1, 10, 10, 1)));
  c.vadj = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 1, 10, 10, 1)));
  if (horizontal) gtk_grid_attach(GTK_GRID(grid), gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, c.hadj), 0, 1, 1, 1);
  if (vertical) gtk_grid_attach(GTK_GRID(grid), gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, c.vadj), 1, 0, 1, 1);
  gtk_widget_show_all(grid);
  g_signal_connect(c.area, "draw", G_CALLBACK(on_draw), &e);
  g_signal_connect(c.area, "button-press-event", G_CALLBACK(on_button), &e);
  g_signal_connect(c.area, "button-release-event", G_CALLBACK(on_button), &e);
  g_signal_connect(c.area, "motion-notify-event", G_CALLBACK(on_motion), &e);
  g_signal_connect(c.area, "scroll-event", G_CALLBACK(on_scroll_wheel), &e);
  g_signal_connect(c.area, "size-allocate", G_CALLBACK(on_allocate), &e);
  g_signal_connect(c.hadj, "value-changed", G_CALLBACK(on_scrolled), &e);
  g_signal_connect(c.vadj, "value-changed", G_CALLBACK(on_scrolled), &e);
  e.widget = grid;
  measure(e);
}

void unmap(Element& e) {
  if (!e.state) return;
  Cells& c = cells(e);
  for (GtkAdjustment* adj : {c.hadj, c.vadj})
    if (adj) {
      g_signal_handlers_disconnect_by_data(adj, &e);
      g_object_unref(adj);
    }
  if (c.area) g_signal_handlers_disconnect_by_data(c.area, &e);
  c.area = nullptr;
  c.hadj = c.vadj = nullptr;
}

// --- Attributes ---------------------------------------------------------------------

bool set_repaint(Element& e, const char*) {
  e.attrs.erase("BUFFERIZE");
  Cells& c = cells(e);
  if (c.area && measure(e)) {
    configure(c);
    gtk_widget_queue_draw(c.area);
  }
  return false;
}

// "L:C" with numbers.
bool parse_pair(const char* v, int& l, int& k) {
  char end;
  return v && std::sscanf(v, "%d:%d%c", &l, &k, &end) == 2;
}

// Scrolls one axis so that item i starts (or is wholly) in view.
void scroll_to(Cells& c, const Axis& a, GtkAdjustment* adj, int i, bool only_if_needed, int room) {
  if (!adj || i <= a.fixed || i > a.count) return;
  const double first = static_cast<double>(a.start[static_cast<size_t>(i)] - a.fixed_size());
  const double v = gtk_adjustment_get_value(adj);
  double to = first;
  if (only_if_needed) {
    const double last = first + static_cast<double>(a.size(i));
    to = first < v ? first : last > v + room ? std::min(first, last - room) : v;
  }
  ++c.quiet;
  gtk_adjustment_set_value(adj, to);
  --c.quiet;
}

bool set_origin_or_visible(Element& e, const char* v, bool only_if_needed) {
  int l, k;
  Cells& c = cells(e);
  if (!parse_pair(v, l, k) || !c.area || !measure(e)) return false;
  configure(c);
  scroll_to(c, c.lin, c.vadj, l, only_if_needed,
            gtk_widget_get_allocated_height(c.area) - static_cast<int>(c.lin.fixed_size()));
  scroll_to(c, c.col, c.hadj, k, only_if_needed,
            gtk_widget_get_allocated_width(c.area) - static_cast<int>(c.col.fixed_size()));
  tk::update(e);
  return false;
}
// Before the cells have a size, ORIGIN waits for it.
bool set_origin(Element& e, const char* v) {
  Cells& c = cells(e);
  int l, k;
  if (parse_pair(v, l, k) && (!c.area || gtk_widget_get_allocated_width(c.area) <= 1)) {
    c.origin = v;
    return true;
  }
  return set_origin_or_visible(e, v, false);
}
bool set_full_visible(Element& e, const char* v) { return set_origin_or_visible(e, v, true); }

const char* get_first(Element& e, bool lines) {
  if (!e.state || !cells(e).area) return nullptr;
  Cells& c = cells(e);
  if (c.lin.start.empty() && !measure(e)) return nullptr;
  return tk::ret_printf("%d", lines ? first_visible(c.lin, vscroll(c)) : first_visible(c.col, hscroll(c)));
}
const char* get_first_line(Element& e) { return get_first(e, true); }
const char* get_first_col(Element& e) { return get_first(e, false); }
const char* get_origin(Element& e) {
  const char* l = get_first(e, true);
  if (!l) return nullptr;
  const std::string lines = l;
  return tk::ret(lines + ":" + get_first(e, false));
}

// LIMITSL:C, the cell's rectangle where it is now, as draw_cb gets it:
// "xmin:xmax:ymin:ymax".
const char* get_numbered(Element& e, const char* name) {
  int l, k;
  if (strncasecmp(name, "LIMITS", 6) != 0 || !parse_pair(name + 6, l, k)) return nullptr;
  if (!e.state || !cells(e).area || !measure(e)) return nullptr;
  Cells& c = cells(e);
  if (l < 1 || k < 1 || l > c.lin.count || k > c.col.count) return nullptr;
  const Box b = cell_box(c, l, k);
  const long long top = gtk_widget_get_allocated_height(c.area) - 1;
  return tk::ret_printf("%lld:%lld:%lld:%lld", b.x, b.x + b.w - 1, top - (b.y + b.h - 1), top - b.y);
}

const tk::AttrDef attributes[] = {
    {"BOXED", "YES", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"CLIPPED", "YES", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"BUFFERIZE", "NO", tk::set_bufferize, nullptr, tk::ATTR_NOT_MAPPED},
    {"NON_SCROLLABLE_LINES", "0", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"NON_SCROLLABLE_COLS", "0", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"FIRST_LINE", nullptr, nullptr, get_first_line, tk::ATTR_READONLY},
    {"FIRST_COL", nullptr, nullptr, get_first_col, tk::ATTR_READONLY},
    {"ORIGIN", nullptr, set_origin, get_origin, tk::ATTR_NOT_MAPPED},
    {"FULL_VISIBLE", nullptr, set_full_visible, nullptr, tk::ATTR_WRITEONLY},
    {"REPAINT", nullptr, set_repaint, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"SCROLLBAR", "YES", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"BGCOLOR", "255 255 255", tk::set_color_update, nullptr, tk::ATTR_INHERIT | tk::ATTR_NOT_MAPPED},
};

const char* const callbacks[] = {"draw_cb",  "height_cb",     "width_cb",       "nlines_cb",
                                 "ncols_cb", "hspan_cb",      "vspan_cb",       "mouseclick_cb",
                                 "mousemotion_cb", "scrolling_cb"};

const tk::ClassDef cells_class{
    .name = "cells",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .get_numbered = get_numbered,
};

}  // namespace

extern const tk::Module cells_module{&cells_class, nullptr};
