// colorbar: a palette of NUM_CELLS colour cells in NUM_PARTS rows (or
// columns, when vertical) and a preview of the primary and secondary
// colours; cells are chosen with the mouse or the keyboard. Drawn with
// cairo.
#include "callback.h"
#include "canvas.h"
#include "element.h"
#include "keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

using tk::Element;

// The select_cb types, as the toolkit numbers them.
constexpr int PRIMARY = -1, SECONDARY = -2;
constexpr int MAX_CELLS = 256;

// The colours cells have when CELLn is not set: the toolkit's image colours.
const char* const default_colors[16] = {
    "0 0 0",     "128 0 0",   "0 128 0",   "128 128 0",   "0 0 128",   "128 0 128",
    "0 128 128", "192 192 192", "128 128 128", "255 0 0", "0 255 0", "255 255 0",
    "0 0 255",   "255 0 255", "0 255 255", "255 255 255",
};

struct Colorbar : tk::State {
  int focus = 0;  // the cell the keyboard is on
};

Colorbar& bar(Element& e) {
  if (!e.state) e.state = std::make_unique<Colorbar>();
  return e.data<Colorbar>();
}

int num_cells(Element& e) { return std::clamp(tk::attr_int(e, "NUM_CELLS", 16), 1, MAX_CELLS); }
int num_parts(Element& e) { return std::clamp(tk::attr_int(e, "NUM_PARTS", 1), 1, num_cells(e)); }
bool vertical(Element& e) {
  const char* v = tk::get_attribute(e, "ORIENTATION");
  return !v || strcasecmp(v, "HORIZONTAL") != 0;
}
bool show_secondary(Element& e) { return tk::is_yes(tk::get_attribute(e, "SHOW_SECONDARY")); }

// "CELL12" -> 12; -1 for other names.
int cell_number(const char* name) {
  if (std::strncmp(name, "CELL", 4) != 0 || !name[4]) return -1;
  char* end = nullptr;
  const long n = std::strtol(name + 4, &end, 10);
  return *end || n < 0 || n >= MAX_CELLS ? -1 : static_cast<int>(n);
}

const char* cell_color_text(Element& e, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "CELL%d", i);
  const char* v = tk::stored(e, name);
  return v ? v : default_colors[i % 16];
}

GdkRGBA cell_color(Element& e, int i) {
  GdkRGBA c;
  if (!tk::parse_color(cell_color_text(e, i), c)) tk::parse_color(default_colors[i % 16], c);
  return c;
}

// --- Geometry -----------------------------------------------------------------

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool has(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct Layout {
  Rect preview;      // empty without SHOW_PREVIEW
  Rect primary, secondary;  // the preview's cells
  Rect grid;         // where the cells are
  int along = 1;     // cells along the orientation, per part
  int parts = 1;
  double cw = 0, ch = 0;  // a cell's size
  bool vert = true;
  int cells = 0;

  // Cell i is the (i % along)-th of part i / along.
  Rect cell(int i) const {
    const int a = i % along, p = i / along;
    return vert ? Rect{grid.x + p * cw, grid.y + a * ch, cw, ch} : Rect{grid.x + a * cw, grid.y + p * ch, cw, ch};
  }
  int cell_at(double px, double py) const {
    if (!grid.has(px, py)) return -1;
    const int col = static_cast<int>((px - grid.x) / cw), row = static_cast<int>((py - grid.y) / ch);
    const int i = vert ? col * along + row : row * along + col;
    return i < cells ? i : -1;
  }
};

Layout layout(Element& e, GtkWidget* w, int border) {
  Layout l;
  l.vert = vertical(e);
  l.cells = num_cells(e);
  l.parts = num_parts(e);
  l.along = (l.cells + l.parts - 1) / l.parts;
  Rect area{static_cast<double>(border), static_cast<double>(border),
            static_cast<double>(gtk_widget_get_allocated_width(w) - 2 * border),
            static_cast<double>(gtk_widget_get_allocated_height(w) - 2 * border)};
  if (area.w <= 0 || area.h <= 0) return l;
  if (tk::is_yes(tk::get_attribute(e, "SHOW_PREVIEW"))) {
    // A square as wide as the bar is thick, at its start, unless
    // PREVIEW_SIZE fixes its length.
    const double across = l.vert ? area.w : area.h, length = l.vert ? area.h : area.w;
    const double size = std::min(length / 2, static_cast<double>(tk::attr_int(e, "PREVIEW_SIZE", static_cast<int>(across))));
    l.preview = l.vert ? Rect{area.x, area.y, area.w, size} : Rect{area.x, area.y, size, area.h};
    if (l.vert) {
      area.y += size;
      area.h -= size;
    } else {
      area.x += size;
      area.w -= size;
    }
    // The primary colour over the secondary one, both two thirds of the
    // preview, or the primary alone with a margin.
    const Rect& p = l.preview;
    const double m = std::max(2.0, std::min(p.w, p.h) / 10);
    if (show_secondary(e)) {
      const double sw = (p.w - 2 * m) * 2 / 3, sh = (p.h - 2 * m) * 2 / 3;
      l.primary = {p.x + m, p.y + m, sw, sh};
      l.secondary = {p.x + p.w - m - sw, p.y + p.h - m - sh, sw, sh};
    } else {
      l.primary = {p.x + m, p.y + m, p.w - 2 * m, p.h - 2 * m};
    }
  }
  const int cols = l.vert ? l.parts : l.along, rows = l.vert ? l.along : l.parts;
  l.cw = area.w / cols;
  l.ch = area.h / rows;
  if (tk::is_yes(tk::get_attribute(e, "SQUARED"))) {
    l.cw = l.ch = std::floor(std::min(l.cw, l.ch));
  } else {
    l.cw = std::floor(l.cw);
    l.ch = std::floor(l.ch);
  }
  // The cells keep to the centre of what is left.
  l.grid = {std::floor(area.x + (area.w - cols * l.cw) / 2), std::floor(area.y + (area.h - rows * l.ch) / 2),
            cols * l.cw, rows * l.ch};
  return l;
}

// --- Drawing ---------------------------------------------------------------------

// A cell's colour, or the white and grey chequers for the TRANSPARENCY one.
void paint_color(Element& e, cairo_t* cr, const Rect& r, const GdkRGBA& c) {
  GdkRGBA t;
  if (tk::parse_color(tk::get_attribute(e, "TRANSPARENCY"), t) && std::lround(t.red * 255) == std::lround(c.red * 255) &&
      std::lround(t.green * 255) == std::lround(c.green * 255) && std::lround(t.blue * 255) == std::lround(c.blue * 255)) {
    const double sq = std::max(2.0, std::floor(std::min(r.w, r.h) / 4));
    cairo_save(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_clip(cr);
    tk::fill_rect(cr, {1, 1, 1, 1}, r.x, r.y, r.w, r.h);
    for (int i = 0; i * sq < r.h; ++i)
      for (int j = i % 2; j * sq < r.w; j += 2) tk::fill_rect(cr, {0.75, 0.75, 0.75, 1}, r.x + j * sq, r.y + i * sq, sq, sq);
    cairo_restore(cr);
    return;
  }
  tk::fill_rect(cr, c, r.x, r.y, r.w, r.h);
}

void draw_cell(Element& e, cairo_t* cr, const Rect& r, const GdkRGBA& c, bool shadowed, const GdkRGBA& bg) {
  if (r.w < 3 || r.h < 3) {
    paint_color(e, cr, r, c);
    return;
  }
  if (shadowed) {
    // Sunken: dark above and left, light below and right.
    tk::fill_rect(cr, tk::shade(bg, 0.5), r.x, r.y, r.w, 1);
    tk::fill_rect(cr, tk::shade(bg, 0.5), r.x, r.y, 1, r.h);
    tk::fill_rect(cr, tk::shade(bg, 1.8), r.x, r.y + r.h - 1, r.w, 1);
    tk::fill_rect(cr, tk::shade(bg, 1.8), r.x + r.w - 1, r.y, 1, r.h);
  } else {
    cairo_set_line_width(cr, 1);
    tk::set_source(cr, tk::shade(bg, 0.6));
    cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1);
    cairo_stroke(cr);
  }
  paint_color(e, cr, {r.x + 1, r.y + 1, r.w - 2, r.h - 2}, c);
}

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  const GdkRGBA bg = tk::background(e);
  tk::fill_rect(cr, bg, 0, 0, width, height);
  const int border = tk::draw_border(e, cr, width, height, "0 0 0");
  const Layout l = layout(e, w, border);
  const bool shadowed = !tk::is_yes(tk::get_attribute(e, "FLAT")) && tk::is_yes(tk::get_attribute(e, "SHADOWED"));
  for (int i = 0; i < l.cells; ++i) draw_cell(e, cr, l.cell(i), cell_color(e, i), shadowed, bg);
  if (l.preview.w > 0) {
    const GdkRGBA frame = tk::attr_color(e, "FLATCOLOR", "0 0 0");
    auto framed = [&](const Rect& r, int cell) {
      paint_color(e, cr, r, cell_color(e, cell));
      tk::set_source(cr, frame);
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, std::floor(r.x) + 0.5, std::floor(r.y) + 0.5, std::floor(r.w) - 1, std::floor(r.h) - 1);
      cairo_stroke(cr);
    };
    if (l.secondary.w > 0) framed(l.secondary, std::clamp(tk::attr_int(e, "SECONDARY_CELL", 15), 0, l.cells - 1));
    framed(l.primary, std::clamp(tk::attr_int(e, "PRIMARY_CELL", 0), 0, l.cells - 1));
  }
  if (gtk_widget_has_focus(w)) {
    const Rect r = l.cell(std::min(bar(e).focus, l.cells - 1));
    gtk_render_focus(gtk_widget_get_style_context(w), cr, r.x + 1, r.y + 1, r.w - 2, r.h - 2);
  }
  tk::fade_if_inactive(w, cr, bg);
  return TRUE;
}

// --- Interaction ------------------------------------------------------------------

void set_int(Element& e, const char* name, int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", v);
  tk::set_attribute(e, name, buf);
}

// select_cb decides; IGNORE keeps the old selection.
void select(Element& e, int cell, int type) {
  if (type == SECONDARY && !show_secondary(e)) return;
  if (tk::call(e, "select_cb", {cell, type}) == tk::IGNORE || !tk::alive(&e)) return;
  set_int(e, type == PRIMARY ? "PRIMARY_CELL" : "SECONDARY_CELL", cell);
}

// cell_cb may answer a new colour for the cell.
void change(Element& e, int cell) {
  const auto color = tk::call_text(e, "cell_cb", {cell});
  if (!tk::alive(&e) || !color) return;
  GdkRGBA c;
  if (!tk::parse_color(color->c_str(), c)) return;
  char name[16];
  std::snprintf(name, sizeof name, "CELL%d", cell);
  tk::set_attribute(e, name, color->c_str());
}

void extended(Element& e, int cell) {
  if (tk::call(e, "extended_cb", {cell}) != tk::IGNORE && tk::alive(&e)) tk::update(e);
}

void move_focus(Element& e, int cell) {
  Colorbar& b = bar(e);
  cell = std::clamp(cell, 0, num_cells(e) - 1);
  if (cell == b.focus) return;
  b.focus = cell;
  tk::redraw(e);
  if (tk::is_yes(tk::get_attribute(e, "FOCUSSELECT"))) select(e, cell, PRIMARY);
}

gboolean on_press(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  tk::focus_on_click(w);
  const Layout l = layout(e, w, tk::border_width(e));
  const int cell = l.cell_at(ev->x, ev->y);
  const bool dbl = ev->type == GDK_2BUTTON_PRESS;
  if (ev->type != GDK_BUTTON_PRESS && !dbl) return TRUE;
  if (cell >= 0) {
    if (dbl && ev->button == 1) {
      change(e, cell);
    } else if (!dbl && ev->button == 1) {
      bar(e).focus = cell;
      select(e, cell, PRIMARY);
    } else if (!dbl && ev->button == 3) {
      if (ev->state & GDK_SHIFT_MASK)
        extended(e, cell);
      else
        select(e, cell, SECONDARY);
    }
  } else if (dbl && ev->button == 1 && l.preview.has(ev->x, ev->y)) {
    const int prim = tk::attr_int(e, "PRIMARY_CELL", 0), sec = tk::attr_int(e, "SECONDARY_CELL", 15);
    if (l.primary.has(ev->x, ev->y)) {
      change(e, prim);
    } else if (l.secondary.has(ev->x, ev->y)) {
      change(e, sec);
    } else if (show_secondary(e)) {
      if (tk::call(e, "switch_cb", {prim, sec}) != tk::IGNORE && tk::alive(&e)) {
        set_int(e, "PRIMARY_CELL", sec);
        set_int(e, "SECONDARY_CELL", prim);
      }
    }
  }
  return TRUE;
}

// Arrows move among the cells, Home and End to the first and last; Space
// selects the primary colour (Ctrl the secondary, Shift calls
// extended_cb), Shift+Enter calls cell_cb.
gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const unsigned base = static_cast<unsigned>(tk::key_code(ev)) & ~tk::KEY_MODIFIERS;
  const bool shift = ev->state & GDK_SHIFT_MASK, ctrl = ev->state & GDK_CONTROL_MASK;
  Colorbar& b = bar(e);
  const int cells = num_cells(e), along = (cells + num_parts(e) - 1) / num_parts(e);
  const bool vert = vertical(e);
  switch (base) {
    case GDK_KEY_Up: move_focus(e, b.focus - (vert ? 1 : along)); return TRUE;
    case GDK_KEY_Down: move_focus(e, b.focus + (vert ? 1 : along)); return TRUE;
    case GDK_KEY_Left: move_focus(e, b.focus - (vert ? along : 1)); return TRUE;
    case GDK_KEY_Right: move_focus(e, b.focus + (vert ? along : 1)); return TRUE;
    case GDK_KEY_Home: move_focus(e, 0); return TRUE;
    case GDK_KEY_End: move_focus(e, cells - 1); return TRUE;
    case ' ':
      if (shift)
        extended(e, b.focus);
      else
        select(e, b.focus, ctrl ? SECONDARY : PRIMARY);
      return TRUE;
    case 13:
      if (shift) change(e, b.focus);
      return TRUE;
    default: return FALSE;
  }
}

void map(Element& e) {
  e.widget = tk::new_canvas(true);
  g_signal_connect(e.widget, "draw", G_CALLBACK(on_draw), &e);
  g_signal_connect(e.widget, "button-press-event", G_CALLBACK(on_press), &e);
  g_signal_connect(e.widget, "key-press-event", G_CALLBACK(on_key), &e);
  g_signal_connect_swapped(e.widget, "focus-in-event", G_CALLBACK(gtk_widget_queue_draw), e.widget);
  g_signal_connect_swapped(e.widget, "focus-out-event", G_CALLBACK(gtk_widget_queue_draw), e.widget);
}

// --- Attributes ---------------------------------------------------------------------

bool set_num_cells(Element& e, const char* v) {
  double d;
  if (v && (!tk::to_double(v, d) || d < 1 || d > MAX_CELLS)) return false;
  tk::update(e);
  return true;
}

bool set_num_parts(Element& e, const char* v) {
  double d;
  if (v && (!tk::to_double(v, d) || d < 1)) return false;
  tk::update(e);
  return true;
}

bool set_cell_index(Element& e, const char* v) {
  double d;
  if (v && (!tk::to_double(v, d) || d < 0 || d >= num_cells(e))) return false;
  tk::update(e);
  return true;
}

bool set_show_preview(Element& e, const char* v) {
  // Without a preview its size goes back to the default.
  if (v && !tk::is_yes(v)) e.attrs.erase("PREVIEW_SIZE");
  tk::update(e);
  return true;
}

const char* get_count(Element& e) { return tk::ret_printf("%d", num_cells(e)); }

bool set_numbered(Element& e, const char* name, const char* v) {
  if (cell_number(name) < 0) return true;
  return tk::set_color_update(e, v);
}

const char* get_numbered(Element& e, const char* name) {
  const int i = cell_number(name);
  return i < 0 ? nullptr : cell_color_text(e, i);
}

const tk::AttrDef attributes[] = {
    {"NUM_CELLS", "16", set_num_cells, nullptr, tk::ATTR_NOT_MAPPED},
    {"COUNT", nullptr, nullptr, get_count, tk::ATTR_NOT_MAPPED | tk::ATTR_READONLY},
    {"NUM_PARTS", "1", set_num_parts, nullptr, tk::ATTR_NOT_MAPPED},
    {"ORIENTATION", "VERTICAL", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"PREVIEW_SIZE", nullptr, tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHOW_PREVIEW", "YES", set_show_preview, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHOW_SECONDARY", "NO", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"PRIMARY_CELL", "0", set_cell_index, nullptr, tk::ATTR_NOT_MAPPED},
    {"SECONDARY_CELL", "15", set_cell_index, nullptr, tk::ATTR_NOT_MAPPED},
    {"SQUARED", "YES", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHADOWED", "YES", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"TRANSPARENCY", nullptr, tk::set_color_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"FLAT", "NO", tk::set_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"FLATCOLOR", "0 0 0", tk::set_color_update, nullptr, tk::ATTR_NOT_MAPPED},
    {"FOCUSSELECT", "NO", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"BUFFERIZE", "NO", tk::set_bufferize, nullptr, tk::ATTR_NOT_MAPPED},
};

const char* const callbacks[] = {"cell_cb", "select_cb", "switch_cb", "extended_cb"};

const tk::ClassDef colorbar_class{
    .name = "colorbar",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
    .callbacks = callbacks,
    .set_numbered = set_numbered,
    .get_numbered = get_numbered,
};

}  // namespace

extern const tk::Module colorbar_module{&colorbar_class, nullptr};
