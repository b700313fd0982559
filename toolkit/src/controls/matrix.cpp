// matrix: a grid of text cells with a line of column titles and a column of
// line titles, drawn with cairo in a scrollable drawing area, with a text
// entry laid over a cell to edit it (or a drop-down, when drop_cb fills
// the list it is given). Cells are kept sparsely and only the
// visible ones are drawn (and, in callback mode, asked for), so that a
// matrix of many lines stays smooth.
#include "binding.h"
#include "callback.h"
#include "canvas.h"
#include "cd/callback_canvas.h"
#include "element.h"
#include "keys.h"
#include "mask.h"
#include "matrix.h"
#include "mouse_status.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using tk::Element;

// What a cell adds to its content size: the text inset on both sides and
// the frame line at its right and bottom.
constexpr int PAD_X = 3, PAD_Y = 2, FRAME = 1;
constexpr int DECOR_W = 2 * PAD_X + FRAME, DECOR_H = 2 * PAD_Y + FRAME;

uint64_t cell_key(int l, int c) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(l)) << 32) | static_cast<uint32_t>(c);
}
int key_lin(uint64_t k) { return static_cast<int>(k >> 32); }
int key_col(uint64_t k) { return static_cast<int>(k & 0xFFFFFFFFu); }

// One direction of the grid: the lines (heights) or the columns (widths).
struct Axis {
  int count = 0;                 // NUMLIN or NUMCOL, titles not counted
  std::vector<int> size;         // pixels of items 0..count with decoration; 0 = hidden
  std::vector<long long> start;  // start[i], i >= 1: offset of item i among the scrollable ones

  int title() const { return size.empty() ? 0 : size[0]; }
  long long total() const { return start.empty() ? 0 : start[count + 1]; }
  // The scrollable item at offset pos, or -1.
  int at(long long pos) const {
    if (count == 0 || pos < 0 || pos >= total()) return -1;
    auto it = std::upper_bound(start.begin() + 1, start.begin() + count + 2, pos);
    return static_cast<int>(it - start.begin()) - 1;
  }
};

enum class MarkMode { NO, LIN, COL, LINCOL, CELL };
enum class Drag { NONE, CELLS, LINES, COLUMNS };

struct Matrix : tk::State {
  std::unordered_map<uint64_t, std::string> cells;  // normal mode only
  Axis lin, col;
  bool sizes_dirty = true;
  bool callback_mode = false;
  int focus_lin = 1, focus_col = 1;

  // Marks: cells (MARKMODE=CELL), or whole lines and columns.
  std::unordered_set<uint64_t> marked;
  std::set<int> marked_lin, marked_col;
  int anchor_lin = 1, anchor_col = 1;
  Drag drag = Drag::NONE;

  int last_key = 0, key_repeat = 0;  // Home Home Home, End End End

  GtkWidget* overlay = nullptr;  // e.widget: the area (in a scrolled window) and the editor
  GtkWidget* area = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* combo = nullptr;  // the drop-down editor
  Element* drop = nullptr;     // the list drop_cb filled for the edit under way

  bool editing = false;
  bool dropdown = false;     // the edit under way uses the drop-down
  bool ending = false;       // an edit is being ended (its callbacks may move the focus)
  bool refocusing = false;   // the area takes the focus back from the editor
  bool setting_text = false; // the editor's text is set by the program, not typed
  int edit_lin = 0, edit_col = 0;
  std::string edit_old;

  // Compiled masks by the numbers of their attribute names ("2:3", "2:*",
  // "*:3"); a null entry means no mask there.
  std::unordered_map<std::string, std::unique_ptr<tk::Mask>> masks;

  // A control built on the matrix (matrix.h): its hooks and its data.
  const tk::MatrixHooks* hooks = nullptr;
  std::unique_ptr<tk::State> hook_data;
};

Matrix& mat(Element& e) {
  if (!e.state) e.state = std::make_unique<Matrix>();
  return e.data<Matrix>();
}

void repaint(Element& e) {
  if (e.state && mat(e).area) gtk_widget_queue_draw(mat(e).area);
}

// Sizes changed: the layout and the drawing follow.
void resized(Element& e) {
  Matrix& m = mat(e);
  m.sizes_dirty = true;
  if (m.area) gtk_widget_queue_resize(m.area);
  tk::relayout(e);
}

// The script's callbacks, or what a control built on the matrix answers
// in their place.
int callback(Element& e, const char* name, std::initializer_list<tk::Arg> args = {}) {
  const tk::MatrixHooks* h = mat(e).hooks;
  return h ? h->call(e, name, args) : tk::call(e, name, args);
}

bool has_handler(Element& e, const char* name) {
  const tk::MatrixHooks* h = mat(e).hooks;
  return h ? h->has(e, name) : tk::has_callback(e, name);
}

bool parse_int(const char* v, int& out) {
  if (!v) return false;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (end == v || n < 0 || n > 100000000) return false;
  out = static_cast<int>(n);
  return true;
}

// "L:C" with numbers; '*' is -1 where `star` allows it.
bool parse_pair(const char* v, int& l, int& c, bool star = false) {
  if (!v) return false;
  auto one = [star](const char*& p, int& out) {
    if (star && *p == '*') {
      out = -1;
      ++p;
      return true;
    }
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n < 0 || n > 100000000) return false;
    out = static_cast<int>(n);
    p = end;
    return true;
  };
  const char* p = v;
  if (!one(p, l) || *p != ':') return false;
  ++p;
  return one(p, c) && *p == '\0';
}

// --- Names with numbers -------------------------------------------------------

// An attribute name such as "2:3", "BGCOLOR2:*", "MASK*:3" or "WIDTH4".
struct Numbered {
  std::string base;
  int lin = -1, col = -1;  // -1: '*' or not given
  bool pair = false;       // "L:C" form; otherwise one number
  int id = -1;             // the one number
};

bool parse_numbered(const char* name, Numbered& n) {
  const char* p = name;
  while (*p && !(*p >= '0' && *p <= '9') && *p != '*') ++p;
  n.base.assign(name, static_cast<size_t>(p - name));
  if (!*p) return false;
  if (std::strchr(p, ':')) {
    n.pair = true;
    return parse_pair(p, n.lin, n.col, true);
  }
  return parse_int(p, n.id) && std::strspn(p, "0123456789") == std::strlen(p);
}

// The bases of the matrix's own numbered attributes. Others (a script's own
// "ITEM3") are stored as they are and are not renumbered by ADDLIN & co.
bool is_pair_base(const std::string& b) {
  static const char* const names[] = {"",     "BGCOLOR",   "FGCOLOR",     "FONT",
                                      "MASK", "MASKINT",   "MASKFLOAT",   "MASKCASEI",
                                      "MASKNOEMPTY", "MARK", "CELLOFFSET", "CELLSIZE"};
  for (const char* n : names)
    if (b == n) return true;
  return false;
}

bool is_width_base(const std::string& b) {
  return b == "WIDTH" || b == "RASTERWIDTH" || b == "ALIGNMENT";
}
bool is_height_base(const std::string& b) { return b == "HEIGHT" || b == "RASTERHEIGHT"; }

// --- Cells ----------------------------------------------------------------------

bool in_range(Matrix& m, int l, int c) {
  return l >= 0 && c >= 0 && l <= m.lin.count && c <= m.col.count;
}

// The text of a cell: stored, or in callback mode what value_cb answers.
// Callback mode calls Lua: check tk::alive(&e) afterwards.
std::string cell_value(Element& e, int l, int c, bool* has = nullptr) {
  Matrix& m = mat(e);
  if (m.callback_mode) {
    auto v = tk::call_text(e, "value_cb", {l, c});
    if (has) *has = v.has_value();
    return v ? *v : std::string();
  }
  auto it = m.cells.find(cell_key(l, c));
  if (has) *has = it != m.cells.end();
  return it == m.cells.end() ? std::string() : it->second;
}

void store_cell(Matrix& m, int l, int c, const char* v) {
  if (v)
    m.cells[cell_key(l, c)] = v;
  else
    m.cells.erase(cell_key(l, c));
}

// A cell, line or column attribute in its order of precedence: L:C, L:*, *:C.
const char* cell_attr(Element& e, const char* base, int l, int c) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%d:%d", base, l, c);
  if (const char* v = tk::stored(e, name)) return v;
  std::snprintf(name, sizeof name, "%s%d:*", base, l);
  if (const char* v = tk::stored(e, name)) return v;
  std::snprintf(name, sizeof name, "%s*:%d", base, c);
  return tk::stored(e, name);
}

// --- Sizes ------------------------------------------------------------------------

void text_size(PangoLayout* layout, const std::string& s, int& w, int& h) {
  w = h = 0;
  if (s.empty() || !layout) return;
  pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
  pango_layout_get_pixel_size(layout, &w, &h);
}

// Computes both axes: explicit sizes first (WIDTHn in the toolkit's size
// units, then RASTERWIDTHn in pixels), then titles measured from their
// text, then the defaults.
void compute_sizes(Element& e) {
  Matrix& m = mat(e);
  if (!m.sizes_dirty) return;
  m.sizes_dirty = false;
  int cw, ch;
  tk::char_size(e, cw, ch);
  const bool use_title = tk::is_yes(tk::get_attribute(e, "USETITLESIZE"));
  const bool measure_titles = use_title || !m.callback_mode;

  std::unordered_map<int, int> user_w, user_h;  // content pixels
  for (const auto& [name, value] : e.attrs) {
    Numbered n;
    if (!parse_numbered(name.c_str(), n) || n.pair) continue;
    const int v = std::atoi(value.c_str());
    if (n.base == "WIDTH") user_w[n.id] = v * cw / 4;
    if (n.base == "RASTERWIDTH" && !e.attrs.count("WIDTH" + std::to_string(n.id))) user_w[n.id] = v;
    if (n.base == "HEIGHT") user_h[n.id] = v * ch / 8;
    if (n.base == "RASTERHEIGHT" && !e.attrs.count("HEIGHT" + std::to_string(n.id)))
      user_h[n.id] = v;
  }

  PangoLayout* layout = m.area ? gtk_widget_create_pango_layout(m.area, nullptr) : nullptr;
  // The title column is as wide as its widest title, the title line as
  // high as its highest one (text may have several lines).
  int title_col_w = 0, title_lin_h = 0;
  std::unordered_map<int, int> title_w, title_h;  // 0:C widths, L:0 heights (USETITLESIZE)
  auto measure = [&](int l, int c, const std::string& s) {
    int w, h;
    text_size(layout, s, w, h);
    if (c == 0) title_col_w = std::max(title_col_w, w);
    if (l == 0) title_lin_h = std::max(title_lin_h, h);
    if (l == 0 && c > 0) title_w[c] = w;
    if (c == 0 && l > 0) title_h[l] = h;
  };
  if (measure_titles) {
    if (!m.callback_mode) {
      for (const auto& [k, v] : m.cells)
        if ((key_lin(k) == 0 || key_col(k) == 0) && in_range(m, key_lin(k), key_col(k)))
          measure(key_lin(k), key_col(k), v);
    } else {
      for (int l = 0; l <= m.lin.count && tk::alive(&e); ++l) measure(l, 0, cell_value(e, l, 0));
      for (int c = 1; c <= m.col.count && tk::alive(&e); ++c) measure(0, c, cell_value(e, 0, c));
      if (!tk::alive(&e)) {
        if (layout) g_object_unref(layout);
        return;
      }
    }
  }
  if (layout) g_object_unref(layout);

  const int def_w = tk::attr_int(e, "WIDTHDEF", 80) * cw / 4;
  const int def_h = tk::attr_int(e, "HEIGHTDEF", 8) * ch / 8;
  auto fill = [&](Axis& a, std::unordered_map<int, int>& user, int title, std::unordered_map<int, int>& titles,
                  int def, int decor) {
    a.size.assign(static_cast<size_t>(a.count) + 1, 0);
    a.start.assign(static_cast<size_t>(a.count) + 2, 0);
    for (int i = 0; i <= a.count; ++i) {
      int content;
      if (auto it = user.find(i); it != user.end())
        content = it->second;
      else if (i == 0)
        content = measure_titles ? title : 0;
      else if (use_title && titles[i] > 0)
        content = titles[i];
      else
        content = def;
      a.size[static_cast<size_t>(i)] = content > 0 ? content + decor : 0;
    }
    for (int i = 1; i <= a.count; ++i) a.start[static_cast<size_t>(i) + 1] = a.start[static_cast<size_t>(i)] + a.size[static_cast<size_t>(i)];
  };
  fill(m.col, user_w, title_col_w, title_w, def_w, DECOR_W);
  fill(m.lin, user_h, title_lin_h, title_h, def_h, DECOR_H);
}

// The natural size: the titles and NUMCOL_VISIBLE columns, NUMLIN_VISIBLE
// lines (defaults past the last ones, which leaves room for more).
void natural_size(Element& e, int& w, int& h) {
  compute_sizes(e);
  Matrix& m = mat(e);
  int cw, ch;
  tk::char_size(e, cw, ch);
  auto sum = [](const Axis& a, int visible, int def) {
    long long s = a.title();
    for (int i = 1; i <= visible; ++i) s += i <= a.count ? a.size[static_cast<size_t>(i)] : def;
    return static_cast<int>(std::min<long long>(s, 30000));
  };
  // The numbers asked for: once mapped, reading NUMLIN_VISIBLE gives the
  // lines in view, which would feed the size back into itself.
  auto asked = [&e](const char* name, int def) {
    double v;
    return tk::to_double(tk::stored(e, name), v) ? static_cast<int>(v) : def;
  };
  w = sum(m.col, asked("NUMCOL_VISIBLE", 4), tk::attr_int(e, "WIDTHDEF", 80) * cw / 4 + DECOR_W);
  h = sum(m.lin, asked("NUMLIN_VISIBLE", 3), tk::attr_int(e, "HEIGHTDEF", 8) * ch / 8 + DECOR_H);
}

// --- The drawing area: a GtkScrollable that draws the visible cells ----------------

struct TkMatrixArea {
  GtkDrawingArea parent;
  Element* owner;
  GtkAdjustment* hadj;
  GtkAdjustment* vadj;
  guint hpolicy, vpolicy;
};
struct TkMatrixAreaClass {
  GtkDrawingAreaClass parent_class;
};

G_DEFINE_TYPE_WITH_CODE(TkMatrixArea, tk_matrix_area, GTK_TYPE_DRAWING_AREA,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

enum { PROP_0, PROP_HADJUSTMENT, PROP_VADJUSTMENT, PROP_HSCROLL_POLICY, PROP_VSCROLL_POLICY };

TkMatrixArea* area_of(Matrix& m) { return reinterpret_cast<TkMatrixArea*>(m.area); }

double hscroll(Matrix& m) { return m.area && area_of(m)->hadj ? gtk_adjustment_get_value(area_of(m)->hadj) : 0; }
double vscroll(Matrix& m) { return m.area && area_of(m)->vadj ? gtk_adjustment_get_value(area_of(m)->vadj) : 0; }

// Page sizes: the area less the titles, which do not scroll.
int page_w(Matrix& m) { return std::max(0, gtk_widget_get_allocated_width(m.area) - m.col.title()); }
int page_h(Matrix& m) { return std::max(0, gtk_widget_get_allocated_height(m.area) - m.lin.title()); }

void configure_adjustments(TkMatrixArea* a) {
  Element& e = *a->owner;
  compute_sizes(e);
  Matrix& m = mat(e);
  auto set = [](GtkAdjustment* adj, long long total, int page, int step) {
    if (!adj) return;
    const double upper = static_cast<double>(std::max<long long>(total, page));
    const double value = std::clamp(gtk_adjustment_get_value(adj), 0.0, upper - page);
    gtk_adjustment_configure(adj, value, 0, upper, step, std::max(1, page * 9 / 10), page);
  };
  int cw, ch;
  tk::char_size(e, cw, ch);
  set(a->hadj, m.col.total(), page_w(m), cw * 4);
  set(a->vadj, m.lin.total(), page_h(m), ch + DECOR_H);
}

bool end_edit(Element& e, bool confirm, bool forced, bool refocus);

void on_scrolled(GtkAdjustment*, gpointer data) {
  auto* a = static_cast<TkMatrixArea*>(data);
  Element& e = *a->owner;
  // As in the toolkit, scrolling ends an edit.
  if (mat(e).editing && !mat(e).ending) end_edit(e, true, true, true);
  if (tk::alive(&e) && mat(e).area) gtk_widget_queue_draw(mat(e).area);
}

void set_adjustment(TkMatrixArea* a, GtkAdjustment** slot, GtkAdjustment* adj) {
  if (adj && *slot == adj) return;
  if (*slot) {
    g_signal_handlers_disconnect_by_data(*slot, a);
    g_object_unref(*slot);
  }
  if (!adj) adj = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
  *slot = GTK_ADJUSTMENT(g_object_ref_sink(adj));
  g_signal_connect(adj, "value-changed", G_CALLBACK(on_scrolled), a);
  if (a->owner && gtk_widget_get_realized(GTK_WIDGET(a))) configure_adjustments(a);
}

void area_set_property(GObject* o, guint id, const GValue* v, GParamSpec* pspec) {
  auto* a = reinterpret_cast<TkMatrixArea*>(o);
  switch (id) {
    case PROP_HADJUSTMENT: set_adjustment(a, &a->hadj, GTK_ADJUSTMENT(g_value_get_object(v))); break;
    case PROP_VADJUSTMENT: set_adjustment(a, &a->vadj, GTK_ADJUSTMENT(g_value_get_object(v))); break;
    case PROP_HSCROLL_POLICY: a->hpolicy = g_value_get_enum(v); break;
    case PROP_VSCROLL_POLICY: a->vpolicy = g_value_get_enum(v); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(o, id, pspec);
  }
}

void area_get_property(GObject* o, guint id, GValue* v, GParamSpec* pspec) {
  auto* a = reinterpret_cast<TkMatrixArea*>(o);
  switch (id) {
    case PROP_HADJUSTMENT: g_value_set_object(v, a->hadj); break;
    case PROP_VADJUSTMENT: g_value_set_object(v, a->vadj); break;
    case PROP_HSCROLL_POLICY: g_value_set_enum(v, static_cast<gint>(a->hpolicy)); break;
    case PROP_VSCROLL_POLICY: g_value_set_enum(v, static_cast<gint>(a->vpolicy)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(o, id, pspec);
  }
}

void area_dispose(GObject* o) {
  auto* a = reinterpret_cast<TkMatrixArea*>(o);
  for (GtkAdjustment** slot : {&a->hadj, &a->vadj})
    if (*slot) {
      g_signal_handlers_disconnect_by_data(*slot, a);
      g_object_unref(*slot);
      *slot = nullptr;
    }
  G_OBJECT_CLASS(tk_matrix_area_parent_class)->dispose(o);
}

void area_preferred_width(GtkWidget* w, int* min, int* nat) {
  int width, height;
  natural_size(*reinterpret_cast<TkMatrixArea*>(w)->owner, width, height);
  *min = 1;
  *nat = width;
}

void area_preferred_height(GtkWidget* w, int* min, int* nat) {
  int width, height;
  natural_size(*reinterpret_cast<TkMatrixArea*>(w)->owner, width, height);
  *min = 1;
  *nat = height;
}

void area_size_allocate(GtkWidget* w, GtkAllocation* alloc) {
  GTK_WIDGET_CLASS(tk_matrix_area_parent_class)->size_allocate(w, alloc);
  configure_adjustments(reinterpret_cast<TkMatrixArea*>(w));
}

gboolean area_draw(GtkWidget* w, cairo_t* cr);

void tk_matrix_area_class_init(TkMatrixAreaClass* klass) {
  GObjectClass* oc = G_OBJECT_CLASS(klass);
  oc->set_property = area_set_property;
  oc->get_property = area_get_property;
  oc->dispose = area_dispose;
  g_object_class_override_property(oc, PROP_HADJUSTMENT, "hadjustment");
  g_object_class_override_property(oc, PROP_VADJUSTMENT, "vadjustment");
  g_object_class_override_property(oc, PROP_HSCROLL_POLICY, "hscroll-policy");
  g_object_class_override_property(oc, PROP_VSCROLL_POLICY, "vscroll-policy");
  GtkWidgetClass* wc = GTK_WIDGET_CLASS(klass);
  wc->get_preferred_width = area_preferred_width;
  wc->get_preferred_height = area_preferred_height;
  wc->size_allocate = area_size_allocate;
  wc->draw = area_draw;
}

void tk_matrix_area_init(TkMatrixArea* a) {
  a->owner = nullptr;
  a->hadj = a->vadj = nullptr;
  a->hpolicy = a->vpolicy = GTK_SCROLL_MINIMUM;
}

// --- Geometry -----------------------------------------------------------------------

// The rectangle of a cell in the area (decoration included); false when the
// cell is hidden or out of the matrix.
bool cell_rect(Matrix& m, int l, int c, int& x, int& y, int& w, int& h) {
  if (!in_range(m, l, c) || m.lin.size.empty()) return false;
  w = m.col.size[static_cast<size_t>(c)];
  h = m.lin.size[static_cast<size_t>(l)];
  if (!w || !h) return false;
  x = c == 0 ? 0 : m.col.title() + static_cast<int>(m.col.start[static_cast<size_t>(c)] - static_cast<long long>(hscroll(m)));
  y = l == 0 ? 0 : m.lin.title() + static_cast<int>(m.lin.start[static_cast<size_t>(l)] - static_cast<long long>(vscroll(m)));
  return true;
}

// Is the cell on the screen (at least partly)?
bool cell_visible(Matrix& m, int l, int c, int& x, int& y, int& w, int& h) {
  if (!m.area || !cell_rect(m, l, c, x, y, w, h)) return false;
  const int aw = gtk_widget_get_allocated_width(m.area), ah = gtk_widget_get_allocated_height(m.area);
  const int left = c == 0 ? 0 : m.col.title(), top = l == 0 ? 0 : m.lin.title();
  return x + w > left && x < aw && y + h > top && y < ah;
}

// The cell under a point of the area (titles included).
bool hit(Matrix& m, double px, double py, int& l, int& c) {
  compute_sizes(*area_of(m)->owner);
  c = px < m.col.title() ? 0 : m.col.at(static_cast<long long>(px - m.col.title() + hscroll(m)));
  l = py < m.lin.title() ? 0 : m.lin.at(static_cast<long long>(py - m.lin.title() + vscroll(m)));
  return l >= 0 && c >= 0;
}

// Scrolls so that a cell is wholly visible (as far as it fits).
void show_cell(Element& e, int l, int c) {
  Matrix& m = mat(e);
  if (!m.area) return;
  compute_sizes(e);
  TkMatrixArea* a = area_of(m);
  auto show = [](GtkAdjustment* adj, const Axis& ax, int i, int page) {
    if (!adj || i < 1 || i > ax.count) return;
    const double first = static_cast<double>(ax.start[static_cast<size_t>(i)]);
    const double last = first + ax.size[static_cast<size_t>(i)];
    const double v = gtk_adjustment_get_value(adj);
    if (first < v)
      gtk_adjustment_set_value(adj, first);
    else if (last > v + page)
      gtk_adjustment_set_value(adj, std::min(first, last - page));
  };
  show(a->vadj, m.lin, l, page_h(m));
  show(a->hadj, m.col, c, page_w(m));
}

// The scrollable items at least partly in view: first..last, or none.
void visible_range(const Axis& a, double scroll, int page, int& first, int& last) {
  first = a.at(static_cast<long long>(scroll));
  last = a.at(static_cast<long long>(scroll) + page - 1);
  if (first < 0) {
    last = -1;
    return;
  }
  if (last < 0) last = a.count;
}

// --- Drawing ----------------------------------------------------------------------------

GdkRGBA color_or(const char* v, GdkRGBA def) {
  GdkRGBA c;
  return tk::parse_color(v, c) ? c : def;
}

MarkMode mark_mode(Element& e) {
  const char* v = tk::get_attribute(e, "MARKMODE");
  if (!v) return MarkMode::NO;
  if (strcasecmp(v, "CELL") == 0) return MarkMode::CELL;
  if (strcasecmp(v, "LIN") == 0) return MarkMode::LIN;
  if (strcasecmp(v, "COL") == 0) return MarkMode::COL;
  if (strcasecmp(v, "LINCOL") == 0) return MarkMode::LINCOL;
  return MarkMode::NO;
}

bool is_marked(Element& e, int l, int c) {
  Matrix& m = mat(e);
  switch (mark_mode(e)) {
    case MarkMode::CELL: return l > 0 && c > 0 && m.marked.count(cell_key(l, c));
    case MarkMode::LIN: return l > 0 && m.marked_lin.count(l);
    case MarkMode::COL: return c > 0 && m.marked_col.count(c);
    case MarkMode::LINCOL: return (l > 0 && m.marked_lin.count(l)) || (c > 0 && m.marked_col.count(c));
    case MarkMode::NO: return false;
  }
  return false;
}

// Horizontal alignment of a cell's text: 0 left, 1 centre, 2 right.
int alignment(Element& e, int l, int c) {
  char name[32];
  std::snprintf(name, sizeof name, "ALIGNMENT%d", c);
  const char* v = l == 0 ? tk::get_attribute(e, "ALIGNMENTLIN0") : tk::stored(e, name);
  if (!v && l > 0) v = tk::stored(e, "ALIGNMENT");
  if (!v) return l == 0 || c > 0 ? 1 : 0;
  if (strcasecmp(v, "ARIGHT") == 0) return 2;
  if (strcasecmp(v, "ACENTER") == 0) return 1;
  return 0;
}

struct DrawCtx {
  Element* e;
  cairo_t* cr;
  cd::CallbackCanvas* canvas;  // what draw_cb draws with
  PangoLayout* layout;
  bool draw_cb;
  bool focus_shown;
  bool sensitive;
  bool drop_check;  // dropcheck_cb is set
  GdkRGBA cell_bg, title_bg, cell_fg, title_fg, frame;
};

// The width of the drop-down arrow at the right of a cell h pixels high.
int feedback_width(int h) { return std::clamp(h - FRAME, 8, 16); }

// dropcheck_cb, which the caller knows is set: DEFAULT when cell l:c
// shows the drop-down arrow.
bool drop_feedback(Element& e, int l, int c) { return callback(e, "dropcheck_cb", {l, c}) == tk::DEFAULT; }

void draw_feedback(cairo_t* cr, int x, int y, int w, int h, bool sensitive) {
  const int bw = feedback_width(h);
  const double cx = x + w - FRAME - bw / 2.0, cy = y + (h - FRAME) / 2.0;
  const double g = sensitive ? 0.25 : 0.6;
  cairo_set_source_rgb(cr, g, g, g);
  cairo_move_to(cr, cx - bw / 4.0, cy - bw / 8.0);
  cairo_line_to(cr, cx + bw / 4.0, cy - bw / 8.0);
  cairo_line_to(cr, cx, cy + bw / 6.0);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Draws one cell; false when a callback destroyed the matrix.
bool draw_cell(DrawCtx& d, int l, int c, int x, int y, int w, int h) {
  Element& e = *d.e;
  Matrix& m = mat(e);
  cairo_t* cr = d.cr;
  const bool title = l == 0 || c == 0;
  GdkRGBA bg = color_or(cell_attr(e, "BGCOLOR", l, c), title ? d.title_bg : d.cell_bg);
  GdkRGBA fg = color_or(cell_attr(e, "FGCOLOR", l, c), title ? d.title_fg : d.cell_fg);
  if (is_marked(e, l, c)) {
    // A marked cell's background is tinted with the selection colour.
    const GdkRGBA hl{0.20, 0.55, 0.95, 1};
    bg = {bg.red * 0.55 + hl.red * 0.45, bg.green * 0.55 + hl.green * 0.45, bg.blue * 0.55 + hl.blue * 0.45, 1};
  }
  if (m.hooks) m.hooks->colors(e, l, c, bg, fg);
  if (!d.sensitive) fg = {0.55, 0.55, 0.55, 1};

  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  tk::fill_rect(cr, bg, x, y, w, h);
  tk::fill_rect(cr, d.frame, x + w - FRAME, y, FRAME, h);
  tk::fill_rect(cr, d.frame, x, y + h - FRAME, w, FRAME);
  if (title) {
    // Titles look raised.
    tk::fill_rect(cr, {1, 1, 1, 1}, x, y, 1, h - FRAME);
    tk::fill_rect(cr, {1, 1, 1, 1}, x, y, w - FRAME, 1);
  }

  // The drop-down arrow takes the right of the content.
  const bool feedback = !title && d.drop_check && drop_feedback(e, l, c);
  if (!tk::alive(&e)) {
    cairo_restore(cr);
    return false;
  }
  if (feedback) draw_feedback(cr, x, y, w, h, d.sensitive);
  // Content rectangle (inclusive pixels); draw_cb gets it with y upward.
  const int x1 = x + PAD_X, x2 = x + w - FRAME - PAD_X - 1 - (feedback ? feedback_width(h) : 0);
  const int y1 = y + PAD_Y, y2 = y + h - FRAME - PAD_Y - 1;
  bool draw_text = true;
  if (d.draw_cb) {
    cairo_save(cr);
    cairo_rectangle(cr, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    cairo_clip(cr);
    const int r = callback(e, "draw_cb", {l, c, x1, x2, d.canvas->flip(y2), d.canvas->flip(y1), d.canvas->arg()});
    cairo_restore(cr);
    if (!tk::alive(&e)) {
      cairo_restore(cr);
      return false;
    }
    draw_text = r == tk::IGNORE;
  }
  if (draw_text) {
    const std::string text = cell_value(e, l, c);
    if (!tk::alive(&e)) {
      cairo_restore(cr);
      return false;
    }
    if (!text.empty()) {
      int tw, th;
      text_size(d.layout, text, tw, th);
      const int room = x2 - x1 + 1;
      int align = alignment(e, l, c);
      if (tw > room) align = 0;  // what does not fit starts at the left
      const int tx = x1 + (align == 0 ? 0 : align == 1 ? (room - tw) / 2 : room - tw);
      const int ty = y1 + ((y2 - y1 + 1) - th) / 2;
      cairo_rectangle(cr, x1, y1, room, y2 - y1 + 1);
      cairo_clip(cr);
      tk::set_source(cr, fg);
      cairo_move_to(cr, tx, ty);
      pango_cairo_show_layout(cr, d.layout);
    }
  }
  cairo_restore(cr);

  if (!title && d.focus_shown && l == m.focus_lin && c == m.focus_col) {
    cairo_save(cr);
    const double dash[] = {1.0, 1.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, x + 1.5, y + 1.5, w - FRAME - 3, h - FRAME - 3);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  return true;
}

// Draws the cells of lines l1..l2 and columns c1..c2 within the clip box.
bool draw_block(DrawCtx& d, int l1, int l2, int c1, int c2, int cx, int cy, int cw, int ch) {
  if (cw <= 0 || ch <= 0 || l1 < 0 || c1 < 0) return true;
  Matrix& m = mat(*d.e);
  cairo_save(d.cr);
  cairo_rectangle(d.cr, cx, cy, cw, ch);
  cairo_clip(d.cr);
  bool ok = true;
  for (int l = l1; ok && l <= l2; ++l)
    for (int c = c1; ok && c <= c2; ++c) {
      int x, y, w, h;
      if (cell_rect(m, l, c, x, y, w, h)) ok = draw_cell(d, l, c, x, y, w, h);
    }
  cairo_restore(d.cr);
  return ok;
}

gboolean area_draw(GtkWidget* w, cairo_t* cr) {
  Element& e = *reinterpret_cast<TkMatrixArea*>(w)->owner;
  compute_sizes(e);
  if (!tk::alive(&e)) return TRUE;
  Matrix& m = mat(e);
  const int aw = gtk_widget_get_allocated_width(w), ah = gtk_widget_get_allocated_height(w);
  const int tw = m.col.title(), th = m.lin.title();

  cd::CallbackCanvas canvas(cr, aw, ah);
  DrawCtx d{};
  d.e = &e;
  d.cr = cr;
  d.canvas = &canvas;
  d.layout = gtk_widget_create_pango_layout(w, nullptr);
  d.draw_cb = has_handler(e, "draw_cb");
  d.focus_shown = (gtk_widget_has_focus(w) || m.editing) && !tk::is_yes(tk::get_attribute(e, "HIDEFOCUS"));
  d.sensitive = gtk_widget_is_sensitive(w);
  d.drop_check = has_handler(e, "dropcheck_cb");
  d.cell_bg = color_or(tk::stored(e, "BGCOLOR"), color_or(tk::get_global("TXTBGCOLOR"), {1, 1, 1, 1}));
  d.title_bg = color_or(e.parent ? tk::inherited(*e.parent, "BGCOLOR") : nullptr,
                        color_or(tk::get_global("DLGBGCOLOR"), {0.90, 0.90, 0.90, 1}));
  d.cell_fg = color_or(tk::stored(e, "FGCOLOR"), color_or(tk::get_global("TXTFGCOLOR"), {0, 0, 0, 1}));
  d.title_fg = color_or(tk::get_global("DLGFGCOLOR"), {0, 0, 0, 1});
  d.frame = color_or(tk::stored(e, "FRAMECOLOR"), {0.47, 0.47, 0.47, 1});

  int l1, l2, c1, c2;
  visible_range(m.lin, vscroll(m), page_h(m), l1, l2);
  visible_range(m.col, hscroll(m), page_w(m), c1, c2);
  // Cells, then the titles over them (they do not scroll), then the corner;
  // no more once a callback destroyed the matrix.
  bool on = draw_block(d, l1, l2, c1, c2, tw, th, aw - tw, ah - th);
  on = on && draw_block(d, 0, 0, c1, c2, tw, 0, aw - tw, th);
  on = on && draw_block(d, l1, l2, 0, 0, 0, th, tw, ah - th);
  on = on && draw_block(d, 0, 0, 0, 0, 0, 0, tw, th);
  g_object_unref(d.layout);
  return TRUE;
}

// --- Masks --------------------------------------------------------------------------

// The mask of a cell: MASK (or MASKINT, MASKFLOAT) of the cell, then of its
// line, then of its column; compiled once, with MASKCASEI and MASKNOEMPTY
// of the same numbers applied.
tk::Mask* cell_mask(Element& e, int l, int c) {
  Matrix& m = mat(e);
  char ids[3][40];
  std::snprintf(ids[0], sizeof ids[0], "%d:%d", l, c);
  std::snprintf(ids[1], sizeof ids[1], "%d:*", l);
  std::snprintf(ids[2], sizeof ids[2], "*:%d", c);
  for (const char* id : ids) {
    auto it = m.masks.find(id);
    if (it == m.masks.end()) {
      std::unique_ptr<tk::Mask> mask;
      const std::string s = id;
      if (const char* v = tk::stored(e, ("MASKINT" + s).c_str()))
        mask = tk::Mask::int_range(v);
      else if (const char* f = tk::stored(e, ("MASKFLOAT" + s).c_str()))
        mask = tk::Mask::float_range(f);
      else if (const char* p = tk::stored(e, ("MASK" + s).c_str()))
        mask = tk::Mask::compile(p);
      it = m.masks.emplace(s, std::move(mask)).first;
    }
    if (tk::Mask* mask = it->second.get()) {
      const std::string s = id;
      mask->set_casei(tk::is_yes(tk::stored(e, ("MASKCASEI" + s).c_str())));
      mask->set_noempty(tk::is_yes(tk::stored(e, ("MASKNOEMPTY" + s).c_str())));
      return mask;
    }
  }
  return nullptr;
}

// The editor's text after an edit, checked against the cell's mask; the
// edit is stopped when the text would fail it (typing and pasting alike).
void check_edit(Element& e, GtkEditable* ed, const std::string& after, const char* signal) {
  Matrix& m = mat(e);
  if (m.setting_text) return;
  tk::Mask* mask = cell_mask(e, m.edit_lin, m.edit_col);
  if (mask && !mask->allows(after)) g_signal_stop_emission_by_name(ed, signal);
}

void on_insert_text(GtkEditable* ed, gchar* text, gint len, gpointer pos, gpointer data) {
  std::string s = gtk_entry_get_text(GTK_ENTRY(ed));
  const gint at = *static_cast<gint*>(pos);
  const size_t off = static_cast<size_t>(g_utf8_offset_to_pointer(s.c_str(), at) - s.c_str());
  s.insert(off, text, len < 0 ? std::strlen(text) : static_cast<size_t>(len));
  check_edit(*static_cast<Element*>(data), ed, s, "insert-text");
}

void on_delete_text(GtkEditable* ed, gint from, gint to, gpointer data) {
  std::string s = gtk_entry_get_text(GTK_ENTRY(ed));
  const char* base = s.c_str();
  const size_t a = static_cast<size_t>(g_utf8_offset_to_pointer(base, from) - base);
  const size_t b = to < 0 ? s.size() : static_cast<size_t>(g_utf8_offset_to_pointer(base, to) - base);
  s.erase(a, b - a);
  check_edit(*static_cast<Element*>(data), ed, s, "delete-text");
}

// --- Focus cell and editing -----------------------------------------------------------

bool is_readonly(Element& e) { return tk::is_yes(tk::get_attribute(e, "READONLY")); }

// Moves the focus cell; leaveitem_cb may refuse (IGNORE). False when the
// focus stayed or the matrix went away.
bool move_focus(Element& e, int l, int c) {
  Matrix& m = mat(e);
  l = std::clamp(l, 1, std::max(1, m.lin.count));
  c = std::clamp(c, 1, std::max(1, m.col.count));
  if (m.lin.count < 1 || m.col.count < 1) return false;
  if (l == m.focus_lin && c == m.focus_col) {
    show_cell(e, l, c);
    return true;
  }
  if (callback(e, "leaveitem_cb", {m.focus_lin, m.focus_col}) == tk::IGNORE || !tk::alive(&e))
    return false;
  m.focus_lin = l;
  m.focus_col = c;
  show_cell(e, l, c);
  repaint(e);
  callback(e, "enteritem_cb", {l, c});
  return tk::alive(&e);
}

void destroy_drop(Matrix& m) {
  Element* drop = m.drop;
  m.drop = nullptr;
  if (drop && tk::alive(drop)) tk::destroy(*drop);
}

// The drop-down's active item, 1-based (0: none), and its text.
int drop_item(Matrix& m, std::string* text = nullptr) {
  const int i = gtk_combo_box_get_active(GTK_COMBO_BOX(m.combo)) + 1;
  if (text) {
    gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(m.combo));
    *text = t ? t : "";
    g_free(t);
  }
  return i;
}

// drop_cb(drop, lin, col) decides how cell l:c is edited: DEFAULT for a
// drop-down of the items it put in `drop` (a list, with PREVIOUSVALUE the
// cell's value, VALUE the item shown first, 1 unless set), IGNORE for
// text. True for a drop-down, which is then filled.
bool prepare_drop(Element& e, int l, int c, const std::string& value) {
  Matrix& m = mat(e);
  const tk::ClassDef* list = tk::find_class("list");
  if (!has_handler(e, "drop_cb") || !list) return false;
  destroy_drop(m);
  Element* drop = m.drop = tk::create(*list);
  tk::set_attribute(*drop, "DROPDOWN", "YES");
  tk::set_attribute(*drop, "PREVIOUSVALUE", value.c_str());
  const int r = callback(e, "drop_cb", {drop, l, c});
  if (!tk::alive(&e) || !m.combo || !tk::alive(drop) || r != tk::DEFAULT) {
    if (tk::alive(&e)) destroy_drop(m);
    return false;
  }
  m.setting_text = true;
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(m.combo));
  for (int i = 1;; ++i) {
    const char* item = tk::stored(*drop, std::to_string(i).c_str());
    if (!item) break;
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m.combo), item);
  }
  const char* v = tk::stored(*drop, "VALUE");
  gtk_combo_box_set_active(GTK_COMBO_BOX(m.combo), (v ? std::atoi(v) : 1) - 1);
  m.setting_text = false;
  return true;
}

// Starts editing the focus cell with its text, or with `typed` in place
// of it (editing that starts with a typed character), or with the
// drop-down that drop_cb asks for (`popup` opens its list at once). False
// when it did not start: read-only, refused by edition_cb or by the cell's
// mask.
bool start_edit(Element& e, const char* typed, bool popup = false) {
  Matrix& m = mat(e);
  if (m.editing || !m.area || is_readonly(e)) return false;
  const int l = m.focus_lin, c = m.focus_col;
  if (l < 1 || c < 1 || l > m.lin.count || c > m.col.count) return false;
  if (typed)
    if (tk::Mask* mask = cell_mask(e, l, c); mask && !mask->allows(typed)) return false;
  show_cell(e, l, c);
  if (callback(e, "edition_cb", {l, c, 1, 0}) == tk::IGNORE || !tk::alive(&e)) return false;
  m.edit_old = cell_value(e, l, c);
  if (!tk::alive(&e) || !m.area) return false;
  m.dropdown = prepare_drop(e, l, c, m.edit_old);
  if (!tk::alive(&e) || !m.area) return false;
  m.editing = true;
  m.edit_lin = l;
  m.edit_col = c;
  if (m.dropdown) {
    gtk_widget_show(m.combo);
    gtk_widget_queue_resize(m.overlay);
    gtk_widget_grab_focus(m.combo);
    if (popup) gtk_combo_box_popup(GTK_COMBO_BOX(m.combo));
    repaint(e);
    return true;
  }
  m.setting_text = true;
  gtk_entry_set_text(GTK_ENTRY(m.entry), typed ? typed : m.edit_old.c_str());
  m.setting_text = false;
  gtk_widget_show(m.entry);
  gtk_widget_queue_resize(m.overlay);
  gtk_widget_grab_focus(m.entry);
  gtk_editable_select_region(GTK_EDITABLE(m.entry), -1, -1);
  gtk_editable_set_position(GTK_EDITABLE(m.entry), -1);
  repaint(e);
  return true;
}

// Ends the edit. A confirmed edit asks edition_cb (mode 0): DEFAULT takes
// the new value, CONTINUE ends without it, IGNORE goes on editing unless
// the end is forced (Esc, a click elsewhere, the editor losing the focus).
// False when editing goes on. `refocus` gives the focus back to the area.
bool end_edit(Element& e, bool confirm, bool forced, bool refocus) {
  Matrix& m = mat(e);
  if (!m.editing || m.ending) return !m.editing;
  m.ending = true;
  const int l = m.edit_lin, c = m.edit_col;
  std::string value = gtk_entry_get_text(GTK_ENTRY(m.entry));
  if (m.dropdown) drop_item(m, &value);
  const int r = callback(e, "edition_cb", {l, c, 0, confirm ? 1 : 0});
  if (!tk::alive(&e)) return true;
  if (confirm && r == tk::IGNORE && !forced && m.area) {
    m.ending = false;
    return false;
  }
  if (confirm && r == tk::DEFAULT && value != m.edit_old) {
    if (!m.callback_mode) store_cell(m, l, c, value.c_str());
    e.attrs["CELL_EDITED"] = "Yes";
    callback(e, "value_edit_cb", {l, c, value.c_str()});
    if (!tk::alive(&e)) return true;
    e.attrs.erase("CELL_EDITED");
  }
  m.editing = false;
  m.ending = false;
  if (refocus && m.area) {
    m.refocusing = true;
    gtk_widget_grab_focus(m.area);
    m.refocusing = false;
  }
  if (m.entry) gtk_widget_hide(m.entry);
  if (m.combo) gtk_widget_hide(m.combo);
  m.dropdown = false;
  destroy_drop(m);
  repaint(e);
  return true;
}

// The cell after the focus one when Enter confirms an edit: the next line,
// at the last line the next column.
void focus_next(Element& e) {
  Matrix& m = mat(e);
  if (m.focus_lin < m.lin.count)
    move_focus(e, m.focus_lin + 1, m.focus_col);
  else if (m.focus_col < m.col.count)
    move_focus(e, m.focus_lin, m.focus_col + 1);
}

// --- Marks ------------------------------------------------------------------------------

void clear_marks(Matrix& m) {
  m.marked.clear();
  m.marked_lin.clear();
  m.marked_col.clear();
}

void mark_cells(Matrix& m, int l1, int c1, int l2, int c2) {
  if (l1 > l2) std::swap(l1, l2);
  if (c1 > c2) std::swap(c1, c2);
  for (int l = std::max(1, l1); l <= std::min(l2, m.lin.count); ++l)
    for (int c = std::max(1, c1); c <= std::min(c2, m.col.count); ++c) m.marked.insert(cell_key(l, c));
}

void mark_items(std::set<int>& s, int a, int b, int count) {
  if (a > b) std::swap(a, b);
  for (int i = std::max(1, a); i <= std::min(b, count); ++i) s.insert(i);
}

// A press of the first button on a cell or title: marks as MARKMODE,
// MARKMULTIPLE and MARKAREA say (Shift extends, Ctrl toggles).
void mark_click(Element& e, int l, int c, bool shift, bool ctrl) {
  Matrix& m = mat(e);
  const MarkMode mode = mark_mode(e);
  if (mode == MarkMode::NO) return;
  const bool multiple = tk::is_yes(tk::get_attribute(e, "MARKMULTIPLE"));
  const char* area = tk::get_attribute(e, "MARKAREA");
  const bool toggle = ctrl && multiple && area && strcasecmp(area, "NOT_CONTINUOUS") == 0;
  const bool extend = shift && multiple && !toggle;
  const bool at_title = !tk::stored(e, "MARKATTITLE") || tk::is_yes(tk::stored(e, "MARKATTITLE"));
  m.drag = Drag::NONE;
  if (l == 0 && c == 0) {
    if (!multiple || mode == MarkMode::LINCOL) return;
    clear_marks(m);
    if (mode == MarkMode::CELL) mark_cells(m, 1, 1, m.lin.count, m.col.count);
    if (mode == MarkMode::LIN) mark_items(m.marked_lin, 1, m.lin.count, m.lin.count);
    if (mode == MarkMode::COL) mark_items(m.marked_col, 1, m.col.count, m.col.count);
    return;
  }
  const bool line_title = c == 0, col_title = l == 0;
  if (line_title || col_title) {
    // A title marks its line or column (or all their cells).
    const bool lines = line_title;
    const bool whole = mode == MarkMode::LINCOL || mode == (lines ? MarkMode::LIN : MarkMode::COL);
    if (!whole && !(mode == MarkMode::CELL && at_title)) return;
    const int i = lines ? l : c;
    int& anchor = lines ? m.anchor_lin : m.anchor_col;
    if (whole) {
      std::set<int>& s = lines ? m.marked_lin : m.marked_col;
      if (mode == MarkMode::LINCOL) (lines ? m.marked_col : m.marked_lin).clear();
      if (toggle) {
        if (!s.erase(i)) s.insert(i);
      } else {
        if (!extend) anchor = i;
        s.clear();
        mark_items(s, anchor, i, lines ? m.lin.count : m.col.count);
      }
    } else {
      if (!toggle) m.marked.clear();
      if (!extend) anchor = i;
      if (lines)
        mark_cells(m, anchor, 1, i, m.col.count);
      else
        mark_cells(m, 1, anchor, m.lin.count, i);
    }
    if (multiple && !toggle) m.drag = lines ? Drag::LINES : Drag::COLUMNS;
    return;
  }
  if (mode != MarkMode::CELL) {
    if (!ctrl && !shift) clear_marks(m);
    return;
  }
  if (toggle) {
    if (!m.marked.erase(cell_key(l, c))) m.marked.insert(cell_key(l, c));
    m.anchor_lin = l;
    m.anchor_col = c;
    return;
  }
  if (!extend) {
    m.anchor_lin = l;
    m.anchor_col = c;
  }
  m.marked.clear();
  mark_cells(m, m.anchor_lin, m.anchor_col, l, c);
  if (multiple) m.drag = Drag::CELLS;
}

// Dragging with the first button extends the area marked by the press.
void mark_drag(Element& e, int l, int c) {
  Matrix& m = mat(e);
  l = std::clamp(l, 1, std::max(1, m.lin.count));
  c = std::clamp(c, 1, std::max(1, m.col.count));
  const bool whole = mark_mode(e) != MarkMode::CELL;
  switch (m.drag) {
    case Drag::CELLS:
      m.marked.clear();
      mark_cells(m, m.anchor_lin, m.anchor_col, l, c);
      break;
    case Drag::LINES:
      if (whole) {
        m.marked_lin.clear();
        mark_items(m.marked_lin, m.anchor_lin, l, m.lin.count);
      } else {
        m.marked.clear();
        mark_cells(m, m.anchor_lin, 1, l, m.col.count);
      }
      break;
    case Drag::COLUMNS:
      if (whole) {
        m.marked_col.clear();
        mark_items(m.marked_col, m.anchor_col, c, m.col.count);
      } else {
        m.marked.clear();
        mark_cells(m, 1, m.anchor_col, m.lin.count, c);
      }
      break;
    case Drag::NONE: break;
  }
}

// Del on marked cells clears them, each as edition_cb allows.
void clear_marked(Element& e) {
  Matrix& m = mat(e);
  if (is_readonly(e)) return;
  std::vector<uint64_t> keys;
  const MarkMode mode = mark_mode(e);
  if (mode == MarkMode::CELL) keys.assign(m.marked.begin(), m.marked.end());
  if (mode == MarkMode::LIN || mode == MarkMode::LINCOL)
    for (int l : m.marked_lin)
      for (int c = 1; c <= m.col.count; ++c) keys.push_back(cell_key(l, c));
  if (mode == MarkMode::COL || mode == MarkMode::LINCOL)
    for (int c : m.marked_col)
      for (int l = 1; l <= m.lin.count; ++l) keys.push_back(cell_key(l, c));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (uint64_t k : keys) {
    const int l = key_lin(k), c = key_col(k);
    if (callback(e, "edition_cb", {l, c, 1, 1}) == tk::IGNORE) continue;
    if (!tk::alive(&e)) return;
    if (!m.callback_mode) store_cell(m, l, c, nullptr);
    callback(e, "value_edit_cb", {l, c, ""});
    if (!tk::alive(&e)) return;
  }
  repaint(e);
}

// --- Input --------------------------------------------------------------------------------

// The text a key code types, or empty for keys that type nothing.
std::string typed_text(int code) {
  const unsigned u = static_cast<unsigned>(code);
  if (u & (tk::KEY_CTRL | tk::KEY_ALT | tk::KEY_SYS)) return {};
  const unsigned base = u & ~tk::KEY_MODIFIERS;
  if (base < 32 || base == 127 || (base >= 0xFE00 && base < 0x01000000)) return {};
  const gunichar ch = gdk_keyval_to_unicode(base);
  if (!ch || !g_unichar_isprint(ch)) return {};
  char buf[8];
  buf[g_unichar_to_utf8(ch, buf)] = '\0';
  return buf;
}

// action_cb: DEFAULT or CONTINUE let the key through, IGNORE drops it, and
// a key code answers the key that the matrix is to treat instead. Returns
// the code to treat, or 0 to drop the key.
int action(Element& e, int code, bool edition, const std::string& value, bool has_value) {
  Matrix& m = mat(e);
  const int r = callback(e, "action_cb", {code, m.focus_lin, m.focus_col, edition ? 1 : 0,
                                          has_value ? value.c_str() : nullptr});
  if (!tk::alive(&e) || r == tk::IGNORE) return 0;
  if (r > 0 || r < tk::CONTINUE) return r;
  return code;
}

unsigned base_of(int code) { return static_cast<unsigned>(code) & ~tk::KEY_MODIFIERS; }

// Arrow keys: the cell they lead to from the focus cell.
bool arrow_target(Matrix& m, unsigned base, int& l, int& c) {
  l = m.focus_lin;
  c = m.focus_col;
  switch (base) {
    case GDK_KEY_Up: --l; return true;
    case GDK_KEY_Down: ++l; return true;
    case GDK_KEY_Left: --c; return true;
    case GDK_KEY_Right: ++c; return true;
    default: return false;
  }
}

// Keys outside an edit: navigation, starting an edit, Del.
bool navigate(Element& e, int code) {
  Matrix& m = mat(e);
  const unsigned base = base_of(code);
  const bool shift = static_cast<unsigned>(code) & tk::KEY_SHIFT;
  const int repeat = (static_cast<int>(base) == m.last_key) ? std::min(m.key_repeat + 1, 3) : 1;
  m.last_key = static_cast<int>(base);
  m.key_repeat = repeat;
  int l = m.focus_lin, c = m.focus_col;
  int fl, ll, fc, lc;
  visible_range(m.lin, vscroll(m), page_h(m), fl, ll);
  visible_range(m.col, hscroll(m), page_w(m), fc, lc);
  const int page = std::max(1, ll - fl);
  switch (base) {
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Left:
    case GDK_KEY_Right: arrow_target(m, base, l, c); break;
    case GDK_KEY_Page_Up: l -= page; break;
    case GDK_KEY_Page_Down: l += page; break;
    case GDK_KEY_Home:
      if (repeat == 1) c = 1;
      if (repeat == 2) l = std::max(1, fl), c = std::max(1, fc);
      if (repeat == 3) l = 1, c = 1;
      break;
    case GDK_KEY_End:
      if (repeat == 1) c = m.col.count;
      if (repeat == 2) l = ll, c = lc;
      if (repeat == 3) l = m.lin.count, c = m.col.count;
      break;
    case 13:
    case ' ':
    case GDK_KEY_F2:
      start_edit(e, nullptr);
      return true;
    case GDK_KEY_Delete: clear_marked(e); return true;
    default: {
      const std::string t = typed_text(code);
      if (t.empty()) return false;
      start_edit(e, t.c_str());
      return true;
    }
  }
  if (!move_focus(e, l, c)) return true;
  if (shift && mark_mode(e) == MarkMode::CELL && tk::is_yes(tk::get_attribute(e, "MARKMULTIPLE"))) {
    m.marked.clear();
    mark_cells(m, m.anchor_lin, m.anchor_col, m.focus_lin, m.focus_col);
    repaint(e);
  } else {
    m.anchor_lin = m.focus_lin;
    m.anchor_col = m.focus_col;
  }
  return true;
}

gboolean on_area_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  int code = tk::key_code(ev);
  if (has_handler(e, "action_cb")) {
    // Its value: the typed character, or the focus cell's text.
    std::string value = typed_text(code);
    bool has = !value.empty();
    if (!has) value = cell_value(e, m.focus_lin, m.focus_col, &has);
    if (!tk::alive(&e)) return TRUE;
    code = action(e, code, false, value, has);
    if (!tk::alive(&e) || code == 0) return TRUE;
  }
  return navigate(e, code);
}

// Keys in the editor: Enter confirms, Esc cancels, arrows at the ends of
// the text (and Ctrl+arrows anywhere) confirm and move; others edit.
gboolean on_entry_key(GtkWidget* w, GdkEventKey* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  GtkEditable* ed = GTK_EDITABLE(w);
  const int orig = tk::key_code(ev);
  const std::string typed = typed_text(orig);
  std::string value = gtk_entry_get_text(GTK_ENTRY(w));
  if (!typed.empty()) {
    int a, b;
    if (!gtk_editable_get_selection_bounds(ed, &a, &b)) a = b = gtk_editable_get_position(ed);
    const char* s = value.c_str();
    const size_t pa = static_cast<size_t>(g_utf8_offset_to_pointer(s, a) - s);
    const size_t pb = static_cast<size_t>(g_utf8_offset_to_pointer(s, b) - s);
    value = value.substr(0, pa) + typed + value.substr(pb);
  }
  const int code = has_handler(e, "action_cb") ? action(e, orig, true, value, true) : orig;
  if (!tk::alive(&e) || code == 0) return TRUE;
  const unsigned base = base_of(code);
  const bool ctrl = static_cast<unsigned>(code) & tk::KEY_CTRL;
  const int len = static_cast<int>(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(w)), -1));
  const int pos = gtk_editable_get_position(ed);
  const bool selection = gtk_editable_get_selection_bounds(ed, nullptr, nullptr);
  bool leave = false;
  switch (base) {
    case 13:
      if (end_edit(e, true, false, true) && tk::alive(&e)) focus_next(e);
      return TRUE;
    case GDK_KEY_Escape: end_edit(e, false, true, true); return TRUE;
    case GDK_KEY_Up:
    case GDK_KEY_Down: leave = true; break;
    case GDK_KEY_Left: leave = ctrl || (pos == 0 && !selection); break;
    case GDK_KEY_Right: leave = ctrl || (pos == len && !selection); break;
    default: break;
  }
  if (leave) {
    int l, c;
    arrow_target(m, base, l, c);
    if (end_edit(e, true, false, true) && tk::alive(&e)) move_focus(e, l, c);
    return TRUE;
  }
  if (code != orig) {
    // action_cb answered another key: type it in place of this one.
    const std::string t = typed_text(code);
    if (!t.empty()) {
      int p = gtk_editable_get_position(ed);
      gtk_editable_delete_selection(ed);
      p = gtk_editable_get_position(ed);
      gtk_editable_insert_text(ed, t.c_str(), -1, &p);
      gtk_editable_set_position(ed, p);
    }
    return TRUE;
  }
  return FALSE;
}

gboolean on_entry_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  if (!m.editing || m.ending) return FALSE;
  end_edit(e, true, true, false);
  if (!tk::alive(&e) || !m.area) return FALSE;
  // The focus left the matrix, not only its editor.
  GtkWidget* top = gtk_widget_get_toplevel(m.area);
  GtkWidget* f = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  if (f != m.area && f != m.entry) callback(e, "leaveitem_cb", {m.focus_lin, m.focus_col});
  return FALSE;
}

gboolean on_area_focus(GtkWidget*, GdkEventFocus* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  repaint(e);
  if (m.refocusing || m.editing || m.lin.count < 1 || m.col.count < 1) return FALSE;
  callback(e, ev->in ? "enteritem_cb" : "leaveitem_cb", {m.focus_lin, m.focus_col});
  return FALSE;
}

gboolean on_area_press(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_2BUTTON_PRESS) return TRUE;
  // A click in the matrix ends an edit (the value is confirmed).
  if (m.editing) end_edit(e, true, true, true);
  if (!tk::alive(&e) || !m.area) return TRUE;
  if (!gtk_widget_has_focus(w)) gtk_widget_grab_focus(w);
  if (!tk::alive(&e) || !m.area) return TRUE;
  int l, c;
  const bool on_cell = hit(m, ev->x, ev->y, l, c);
  if (m.hooks && m.hooks->button(e, ev, on_cell ? l : -1, on_cell ? c : -1)) return TRUE;
  if (!tk::alive(&e) || !m.area || !on_cell) return TRUE;
  const bool dbl = ev->type == GDK_2BUTTON_PRESS;
  if (ev->button == 1 && !dbl) {
    if (l > 0 && c > 0 && !move_focus(e, l, c)) return TRUE;
    mark_click(e, l, c, ev->state & GDK_SHIFT_MASK, ev->state & GDK_CONTROL_MASK);
    repaint(e);
    // A click on a cell's drop-down arrow opens the drop-down.
    int x, y, w, h;
    if (l > 0 && c > 0 && cell_rect(m, l, c, x, y, w, h) && ev->x >= x + w - FRAME - feedback_width(h) &&
        has_handler(e, "dropcheck_cb") && drop_feedback(e, l, c)) {
      m.drag = Drag::NONE;
      start_edit(e, nullptr, true);
      if (!tk::alive(&e)) return TRUE;
    }
  }
  if (ev->button == 1 && dbl && l > 0 && c > 0 && l == m.focus_lin && c == m.focus_col) {
    m.drag = Drag::NONE;
    start_edit(e, nullptr);
    if (!tk::alive(&e)) return TRUE;
  }
  callback(e, "click_cb", {l, c, tk::button_status(ev).c_str()});
  return TRUE;
}

gboolean on_area_release(GtkWidget*, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  if (ev->button == 1) m.drag = Drag::NONE;
  int l, c;
  if (m.hooks && m.area) {
    const bool on_cell = hit(m, ev->x, ev->y, l, c);
    m.hooks->button(e, ev, on_cell ? l : -1, on_cell ? c : -1);
  }
  return TRUE;
}

gboolean on_area_motion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  if (m.drag == Drag::NONE || !(ev->state & GDK_BUTTON1_MASK)) return FALSE;
  compute_sizes(e);
  // Past the edges the nearest cell counts.
  const int aw = gtk_widget_get_allocated_width(m.area), ah = gtk_widget_get_allocated_height(m.area);
  const double x = std::clamp(ev->x, static_cast<double>(m.col.title()), aw - 1.0);
  const double y = std::clamp(ev->y, static_cast<double>(m.lin.title()), ah - 1.0);
  int l = m.lin.at(static_cast<long long>(y - m.lin.title() + vscroll(m)));
  int c = m.col.at(static_cast<long long>(x - m.col.title() + hscroll(m)));
  if (l < 0) l = m.lin.count;
  if (c < 0) c = m.col.count;
  mark_drag(e, l, c);
  repaint(e);
  return TRUE;
}

// A choice in the drop-down: dropselect_cb(lin, col, drop, text, item, state)
// for the item left (state 0) and the one chosen (1); CONTINUE from the
// latter ends the edit with it.
void on_combo_changed(GtkComboBox*, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  if (m.setting_text || !m.editing || !m.dropdown || !m.drop) return;
  const int l = m.edit_lin, c = m.edit_col;
  std::string text;
  const int item = drop_item(m, &text);
  const char* old_v = tk::stored(*m.drop, "VALUE");
  const int old = old_v ? std::atoi(old_v) : 1;
  tk::set_attribute(*m.drop, "VALUE", std::to_string(item).c_str());
  if (old != item && old > 0) {
    const char* old_text = tk::stored(*m.drop, std::to_string(old).c_str());
    callback(e, "dropselect_cb", {l, c, m.drop, old_text ? old_text : "", old, 0});
    if (!tk::alive(&e) || !m.dropdown || !m.drop) return;
  }
  if (item < 1) return;
  if (callback(e, "dropselect_cb", {l, c, m.drop, text.c_str(), item, 1}) != tk::CONTINUE) return;
  if (tk::alive(&e) && m.editing && end_edit(e, true, false, true) && tk::alive(&e)) focus_next(e);
}

// Keys on the drop-down (its button has the focus): Enter confirms and Esc
// cancels as in the text editor; the others choose items as GTK has them.
gboolean on_combo_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  if (!m.editing || !m.dropdown) return FALSE;
  const unsigned base = base_of(tk::key_code(ev));
  if (base == 13) {
    if (end_edit(e, true, false, true) && tk::alive(&e)) focus_next(e);
    return TRUE;
  }
  if (base == GDK_KEY_Escape) {
    end_edit(e, false, true, true);
    return TRUE;
  }
  return FALSE;
}

// The focus leaving the drop-down (not for its own list) confirms the edit.
gboolean on_combo_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  gboolean shown = FALSE;
  if (m.combo) g_object_get(m.combo, "popup-shown", &shown, nullptr);
  if (m.editing && m.dropdown && !m.ending && !shown) end_edit(e, true, true, false);
  return FALSE;
}

// The drop-down's button (among its inner widgets), which takes the keys
// and the focus.
GtkWidget* combo_button(GtkWidget* w) {
  if (GTK_IS_TOGGLE_BUTTON(w)) return w;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(w))
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer out) {
          auto* f = static_cast<GtkWidget**>(out);
          if (!*f) *f = combo_button(child);
        },
        &found);
  return found;
}

// The editor sits over the cell being edited.
gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* r, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Matrix& m = mat(e);
  if ((child != m.entry && child != m.combo) || !m.area) return FALSE;
  int x, y, w, h;
  if (!cell_rect(m, m.edit_lin, m.edit_col, x, y, w, h)) x = y = w = h = 0;
  int ox = x, oy = y;
  gtk_widget_translate_coordinates(m.area, m.overlay, x, y, &ox, &oy);
  int min_h, nat_h;
  gtk_widget_get_preferred_height(child, &min_h, &nat_h);
  *r = {ox, oy, std::max(1, w - FRAME), std::max(min_h, h - FRAME)};
  return TRUE;
}

// --- Map and unmap --------------------------------------------------------------------

const char* const EDITOR_CSS =
    "entry { min-height: 0; padding: 0 2px; border-width: 1px; border-radius: 0; }";
const char* const COMBO_CSS = "button { min-height: 0; padding-top: 0; padding-bottom: 0; border-radius: 0; }";

void drop_out_of_range(Matrix& m) {
  for (auto it = m.cells.begin(); it != m.cells.end();)
    it = in_range(m, key_lin(it->first), key_col(it->first)) ? std::next(it) : m.cells.erase(it);
}

void map(Element& e) {
  Matrix& m = mat(e);
  m.lin.count = tk::attr_int(e, "NUMLIN", 0);
  m.col.count = tk::attr_int(e, "NUMCOL", 0);
  // The toolkit fixes the mode when the matrix maps: value_cb makes it
  // callback mode, read-only without value_edit_cb.
  m.callback_mode = has_handler(e, "value_cb");
  if (m.callback_mode) {
    m.cells.clear();
    if (!has_handler(e, "value_edit_cb")) e.attrs["READONLY"] = "YES";
  } else {
    drop_out_of_range(m);
  }
  m.sizes_dirty = true;
  m.masks.clear();

  m.overlay = gtk_overlay_new();
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  auto* a = static_cast<TkMatrixArea*>(g_object_new(tk_matrix_area_get_type(), nullptr));
  a->owner = &e;
  m.area = GTK_WIDGET(a);
  gtk_widget_set_can_focus(m.area, TRUE);
  gtk_widget_add_events(m.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_FOCUS_CHANGE_MASK);
  gtk_container_add(GTK_CONTAINER(scrolled), m.area);
  gtk_container_add(GTK_CONTAINER(m.overlay), scrolled);

  m.entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(m.entry), 1);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, EDITOR_CSS, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(m.entry), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_set_no_show_all(m.entry, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(m.overlay), m.entry);
  gtk_widget_show_all(scrolled);

  m.combo = gtk_combo_box_text_new();
  gtk_widget_show_all(m.combo);
  gtk_widget_hide(m.combo);
  gtk_widget_set_no_show_all(m.combo, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(m.overlay), m.combo);
  g_signal_connect(m.combo, "changed", G_CALLBACK(on_combo_changed), &e);
  if (GtkWidget* b = combo_button(m.combo)) {
    GtkCssProvider* bcss = gtk_css_provider_new();
    gtk_css_provider_load_from_data(bcss, COMBO_CSS, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(b), GTK_STYLE_PROVIDER(bcss),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(bcss);
    g_signal_connect(b, "key-press-event", G_CALLBACK(on_combo_key), &e);
    g_signal_connect(b, "focus-out-event", G_CALLBACK(on_combo_focus_out), &e);
  }

  g_signal_connect(m.overlay, "get-child-position", G_CALLBACK(on_child_position), &e);
  g_signal_connect(m.area, "key-press-event", G_CALLBACK(on_area_key), &e);
  g_signal_connect(m.area, "button-press-event", G_CALLBACK(on_area_press), &e);
  g_signal_connect(m.area, "button-release-event", G_CALLBACK(on_area_release), &e);
  g_signal_connect(m.area, "motion-notify-event", G_CALLBACK(on_area_motion), &e);
  g_signal_connect(m.area, "focus-in-event", G_CALLBACK(on_area_focus), &e);
  g_signal_connect(m.area, "focus-out-event", G_CALLBACK(on_area_focus), &e);
  g_signal_connect(m.entry, "key-press-event", G_CALLBACK(on_entry_key), &e);
  g_signal_connect(m.entry, "focus-out-event", G_CALLBACK(on_entry_focus_out), &e);
  g_signal_connect(m.entry, "insert-text", G_CALLBACK(on_insert_text), &e);
  g_signal_connect(m.entry, "delete-text", G_CALLBACK(on_delete_text), &e);
  e.widget = m.overlay;
}

void unmap(Element& e) {
  if (!e.state) return;
  Matrix& m = mat(e);
  // The widgets go with e.widget; no handler may reach the element then.
  GtkWidget* button = m.combo ? combo_button(m.combo) : nullptr;
  for (GtkWidget* w : {m.overlay, m.area, m.entry, m.combo, button})
    if (w) g_signal_handlers_disconnect_by_data(w, &e);
  m.overlay = m.area = m.entry = m.combo = nullptr;
  m.editing = m.ending = m.dropdown = false;
  destroy_drop(m);
  m.drag = Drag::NONE;
}

// --- Attributes ----------------------------------------------------------------------

// Renumbers the lines (or columns) of everything numbered: cells, marks and
// the cell, line and column attributes. `to` gives an item's new number,
// or -1 when it goes.
template <class F>
void renumber(Element& e, bool lines, F to) {
  Matrix& m = mat(e);
  std::unordered_map<uint64_t, std::string> cells;
  cells.reserve(m.cells.size());
  for (auto& [k, v] : m.cells) {
    int l = key_lin(k), c = key_col(k);
    int& i = lines ? l : c;
    if (i > 0 && (i = to(i)) < 0) continue;
    cells.emplace(cell_key(l, c), std::move(v));
  }
  m.cells = std::move(cells);

  std::vector<std::pair<std::string, std::string>> moved;
  for (auto it = e.attrs.begin(); it != e.attrs.end();) {
    Numbered n;
    if (!parse_numbered(it->first.c_str(), n) || !(n.pair ? is_pair_base(n.base) : lines ? is_height_base(n.base) : is_width_base(n.base))) {
      ++it;
      continue;
    }
    int& i = n.pair ? (lines ? n.lin : n.col) : n.id;
    const int old = i;
    if (i <= 0 || (i = to(i)) == old) {
      ++it;
      continue;
    }
    if (i >= 0) {
      char name[96];
      if (!n.pair)
        std::snprintf(name, sizeof name, "%s%d", n.base.c_str(), n.id);
      else if (n.lin < 0)
        std::snprintf(name, sizeof name, "%s*:%d", n.base.c_str(), n.col);
      else if (n.col < 0)
        std::snprintf(name, sizeof name, "%s%d:*", n.base.c_str(), n.lin);
      else
        std::snprintf(name, sizeof name, "%s%d:%d", n.base.c_str(), n.lin, n.col);
      moved.emplace_back(name, std::move(it->second));
    }
    it = e.attrs.erase(it);
  }
  for (auto& [k, v] : moved) e.attrs[k] = std::move(v);

  auto renumber_set = [&](std::set<int>& s) {
    std::set<int> out;
    for (int i : s)
      if (int j = to(i); j > 0) out.insert(j);
    s = std::move(out);
  };
  renumber_set(lines ? m.marked_lin : m.marked_col);
  std::unordered_set<uint64_t> marked;
  for (uint64_t k : m.marked) {
    int l = key_lin(k), c = key_col(k);
    int& i = lines ? l : c;
    if ((i = to(i)) > 0) marked.insert(cell_key(l, c));
  }
  m.marked = std::move(marked);
  m.masks.clear();
}

// Sets NUMLIN or NUMCOL of a mapped matrix to n.
void set_count(Element& e, bool lines, int n) {
  Matrix& m = mat(e);
  Axis& a = lines ? m.lin : m.col;
  a.count = n;
  e.attrs[lines ? "NUMLIN" : "NUMCOL"] = std::to_string(n);
  resized(e);
  repaint(e);
}

void focus_changed(Element& e, int old_l, int old_c) {
  Matrix& m = mat(e);
  m.focus_lin = std::clamp(m.focus_lin, 1, std::max(1, m.lin.count));
  m.focus_col = std::clamp(m.focus_col, 1, std::max(1, m.col.count));
  if (m.focus_lin != old_l || m.focus_col != old_c)
    callback(e, "enteritem_cb", {m.focus_lin, m.focus_col});
}

// NUMLIN/NUMCOL: cells past the new end go; mapped or not.
bool set_num(Element& e, bool lines, const char* v) {
  int n;
  if (!parse_int(v, n)) return false;
  if (!e.is_mapped || !mat(e).area) {
    mat(e).sizes_dirty = true;
    return true;
  }
  Matrix& m = mat(e);
  end_edit(e, true, true, false);
  const int old_l = m.focus_lin, old_c = m.focus_col;
  renumber(e, lines, [n](int i) { return i > n ? -1 : i; });
  set_count(e, lines, n);
  focus_changed(e, old_l, old_c);
  return false;
}
bool set_numlin(Element& e, const char* v) { return set_num(e, true, v); }
bool set_numcol(Element& e, const char* v) { return set_num(e, false, v); }

// "N" or "N-K": an item and a count (1 when not given).
bool parse_span(const char* v, int& first, int& count) {
  count = 1;
  if (!v) return false;
  if (std::sscanf(v, "%d-%d", &first, &count) < 1) return false;
  return first >= 0 && count > 0;
}

// ADDLIN/ADDCOL (after item `at`) and DELLIN/DELCOL (from item `at`); only
// on a mapped matrix, as the toolkit documents.
bool add_del(Element& e, bool lines, bool add, const char* v) {
  int at, n;
  if (!e.is_mapped || !mat(e).area || !parse_span(v, at, n)) return false;
  Matrix& m = mat(e);
  const int count = lines ? m.lin.count : m.col.count;
  if (add && at > count) return false;
  if (!add && (at < 1 || at > count)) return false;
  if (!add) n = std::min(n, count - at + 1);
  end_edit(e, true, true, false);
  if (!tk::alive(&e)) return false;
  const int old_l = m.focus_lin, old_c = m.focus_col;
  int& focus = lines ? m.focus_lin : m.focus_col;
  if (add) {
    renumber(e, lines, [at, n](int i) { return i > at ? i + n : i; });
    if (focus > at) focus += n;
  } else {
    renumber(e, lines, [at, n](int i) { return i < at ? i : i < at + n ? -1 : i - n; });
    if (focus >= at + n) focus -= n;
    else if (focus >= at) focus = at;
  }
  set_count(e, lines, count + (add ? n : -n));
  focus_changed(e, old_l, old_c);
  return false;
}
bool set_addlin(Element& e, const char* v) { return add_del(e, true, true, v); }
bool set_dellin(Element& e, const char* v) { return add_del(e, true, false, v); }
bool set_addcol(Element& e, const char* v) { return add_del(e, false, true, v); }
bool set_delcol(Element& e, const char* v) { return add_del(e, false, false, v); }

bool set_focuscell(Element& e, const char* v) {
  int l, c;
  if (!parse_pair(v, l, c) || l < 1 || c < 1) return false;
  Matrix& m = mat(e);
  if (m.area && (l > m.lin.count || c > m.col.count)) return false;
  m.focus_lin = l;
  m.focus_col = c;
  repaint(e);
  return false;
}
const char* get_focuscell(Element& e) { return tk::ret_printf("%d:%d", mat(e).focus_lin, mat(e).focus_col); }

bool set_editmode(Element& e, const char* v) {
  if (!mat(e).area) return false;
  if (tk::is_yes(v))
    start_edit(e, nullptr);
  else
    end_edit(e, true, true, true);
  return false;
}
const char* get_editmode(Element& e) { return e.state && mat(e).editing ? "YES" : "NO"; }

// VALUE: the focus cell's text, or the editor's while editing.
bool set_value(Element& e, const char* v) {
  Matrix& m = mat(e);
  if (m.editing) {
    m.setting_text = true;
    gtk_entry_set_text(GTK_ENTRY(m.entry), v ? v : "");
    m.setting_text = false;
  } else if (!m.callback_mode && in_range(m, m.focus_lin, m.focus_col)) {
    store_cell(m, m.focus_lin, m.focus_col, v);
    repaint(e);
  }
  return false;
}
const char* get_value(Element& e) {
  Matrix& m = mat(e);
  if (m.editing) return tk::ret(gtk_entry_get_text(GTK_ENTRY(m.entry)));
  bool has = false;
  std::string v = cell_value(e, m.focus_lin, m.focus_col, &has);
  return has ? tk::ret(std::move(v)) : nullptr;
}

bool set_redraw(Element& e, const char*) {
  Matrix& m = mat(e);
  // Titles may have new texts: their sizes are measured again.
  if (m.area) resized(e);
  repaint(e);
  return false;
}

bool set_and_redraw(Element& e, const char*) {
  repaint(e);
  return true;
}

bool set_sizes(Element& e, const char*) {
  resized(e);
  repaint(e);
  return true;
}

const char* get_visible(Element& e, bool lines) {
  Matrix& m = mat(e);
  if (!m.area || !gtk_widget_get_realized(m.area)) return nullptr;
  compute_sizes(e);
  int first, last;
  if (lines)
    visible_range(m.lin, vscroll(m), page_h(m), first, last);
  else
    visible_range(m.col, hscroll(m), page_w(m), first, last);
  return tk::ret_printf("%d", first < 0 ? 0 : last - first + 1);
}
const char* get_numlin_visible(Element& e) { return get_visible(e, true); }
const char* get_numcol_visible(Element& e) { return get_visible(e, false); }

// FITTOSIZE: the visible lines or columns (the first NUMLIN_VISIBLE or
// NUMCOL_VISIBLE of them, all when not set) share the matrix's current
// size, each growing or shrinking by an equal part of the difference.
void fit(Element& e, bool lines) {
  Matrix& m = mat(e);
  const Axis& a = lines ? m.lin : m.col;
  double asked;
  int n = tk::to_double(tk::stored(e, lines ? "NUMLIN_VISIBLE" : "NUMCOL_VISIBLE"), asked)
              ? static_cast<int>(asked)
              : a.count;
  n = std::clamp(n, 0, a.count);
  std::vector<int> items;
  long long used = 0;
  for (int i = 1; i <= n; ++i)
    if (a.size[static_cast<size_t>(i)] > 0) {
      items.push_back(i);
      used += a.size[static_cast<size_t>(i)];
    }
  // The natural size keeps room for a scrollbar that is hidden; taking it
  // would make the matrix ask for more than it has.
  long long room = lines ? page_h(m) : page_w(m);
  GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(gtk_widget_get_parent(m.area));
  GtkWidget* bar = lines ? gtk_scrolled_window_get_hscrollbar(sw) : gtk_scrolled_window_get_vscrollbar(sw);
  if (bar && !(gtk_widget_get_visible(bar) && gtk_widget_get_child_visible(bar))) {
    int min = 0, nat = 0;
    if (lines)
      gtk_widget_get_preferred_height(bar, &min, &nat);
    else
      gtk_widget_get_preferred_width(bar, &min, &nat);
    room -= nat;
  }
  if (items.empty() || room <= 0) return;
  const long long extra = room - used, k = static_cast<long long>(items.size());
  const int decor = lines ? DECOR_H : DECOR_W;
  const char* base = lines ? "HEIGHT" : "WIDTH";
  for (long long j = 0; j < k; ++j) {
    const int i = items[static_cast<size_t>(j)];
    const long long share = extra * (j + 1) / k - extra * j / k;  // the shares add up to extra
    const long long content = std::max(1LL, a.size[static_cast<size_t>(i)] + share - decor);
    e.attrs.erase(base + std::to_string(i));
    e.attrs[std::string("RASTER") + base + std::to_string(i)] = std::to_string(content);
  }
}

bool set_fittosize(Element& e, const char* v) {
  Matrix& m = mat(e);
  // It needs the size the matrix has on the screen.
  if (!v || !m.area || !gtk_widget_get_realized(m.area)) return false;
  compute_sizes(e);
  const bool yes = tk::is_yes(v);
  if (yes || strcasecmp(v, "LINES") == 0) fit(e, true);
  if (yes || strcasecmp(v, "COLUMNS") == 0) fit(e, false);
  resized(e);
  repaint(e);
  return false;
}

bool set_markmode(Element& e, const char*) {
  clear_marks(mat(e));
  repaint(e);
  return true;
}

// MARKED: one '0' or '1' per cell (MARKMODE=CELL), or "L" or "C" and one
// per line or column.
const char* get_marked(Element& e) {
  Matrix& m = mat(e);
  const MarkMode mode = mark_mode(e);
  auto items = [](char kind, const std::set<int>& s, int count) {
    std::string out(static_cast<size_t>(count) + 1, '0');
    out[0] = kind;
    for (int i : s)
      if (i <= count) out[static_cast<size_t>(i)] = '1';
    return tk::ret(std::move(out));
  };
  if (mode == MarkMode::CELL) {
    if (m.marked.empty()) return nullptr;
    std::string out(static_cast<size_t>(m.lin.count) * static_cast<size_t>(m.col.count), '0');
    for (uint64_t k : m.marked)
      if (in_range(m, key_lin(k), key_col(k)))
        out[static_cast<size_t>(key_lin(k) - 1) * static_cast<size_t>(m.col.count) + static_cast<size_t>(key_col(k) - 1)] = '1';
    return tk::ret(std::move(out));
  }
  if ((mode == MarkMode::LIN || mode == MarkMode::LINCOL) && !m.marked_lin.empty())
    return items('L', m.marked_lin, m.lin.count);
  if ((mode == MarkMode::COL || mode == MarkMode::LINCOL) && !m.marked_col.empty())
    return items('C', m.marked_col, m.col.count);
  return nullptr;
}

bool set_marked(Element& e, const char* v) {
  Matrix& m = mat(e);
  clear_marks(m);
  repaint(e);
  if (!v) return false;
  const MarkMode mode = mark_mode(e);
  if (v[0] == 'L' || v[0] == 'C') {
    const bool lines = v[0] == 'L';
    for (int i = 1; v[i]; ++i) {
      if (v[i] != '1') continue;
      if (mode == MarkMode::CELL)
        lines ? mark_cells(m, i, 1, i, m.col.count) : mark_cells(m, 1, i, m.lin.count, i);
      else
        (lines ? m.marked_lin : m.marked_col).insert(i);
    }
    return false;
  }
  if (mode != MarkMode::CELL || m.col.count < 1) return false;
  for (size_t i = 0; v[i]; ++i)
    if (v[i] == '1') {
      const int l = static_cast<int>(i / static_cast<size_t>(m.col.count)) + 1;
      const int c = static_cast<int>(i % static_cast<size_t>(m.col.count)) + 1;
      if (l <= m.lin.count) m.marked.insert(cell_key(l, c));
    }
  return false;
}

// MARKL:C marks a cell, or in the line and column modes the line or column.
void set_mark(Element& e, int l, int c, bool on) {
  Matrix& m = mat(e);
  auto put = [on](auto& s, auto k) {
    if (on)
      s.insert(k);
    else
      s.erase(k);
  };
  switch (mark_mode(e)) {
    case MarkMode::CELL: put(m.marked, cell_key(l, c)); break;
    case MarkMode::LIN: put(m.marked_lin, l); break;
    case MarkMode::COL: put(m.marked_col, c); break;
    case MarkMode::LINCOL:
      if (l == 0)
        put(m.marked_col, c);
      else
        put(m.marked_lin, l);
      break;
    case MarkMode::NO: break;
  }
}

bool get_mark(Element& e, int l, int c) {
  Matrix& m = mat(e);
  if (mark_mode(e) == MarkMode::LINCOL && l == 0) return m.marked_col.count(c);
  return is_marked(e, l, c);
}

// Attributes named with numbers: cells, cell/line/column attributes,
// sizes, marks and masks.
bool set_numbered(Element& e, const char* name, const char* value) {
  Numbered n;
  if (!parse_numbered(name, n)) return true;
  Matrix& m = mat(e);
  if (n.pair && n.base.empty()) {
    if (n.lin < 0 || n.col < 0) return true;
    // Before mapping every cell is kept (NUMLIN may come later); after,
    // only those in the matrix, and none in callback mode.
    if (m.area && (m.callback_mode || !in_range(m, n.lin, n.col))) return false;
    store_cell(m, n.lin, n.col, value);
    if (n.lin == 0 || n.col == 0) resized(e);
    repaint(e);
    return false;
  }
  if (n.pair && n.base == "MARK") {
    if (n.lin >= 0 && n.col >= 0) set_mark(e, n.lin, n.col, value && std::strcmp(value, "1") == 0);
    return false;
  }
  if (n.pair && (n.base == "CELLOFFSET" || n.base == "CELLSIZE")) return false;
  if (n.pair && n.base.rfind("MASK", 0) == 0) {
    // One mask per cell, line or column: the kinds replace each other.
    const std::string id = name + n.base.size();
    if (n.base == "MASK" || n.base == "MASKINT" || n.base == "MASKFLOAT") {
      if (value) {
        std::unique_ptr<tk::Mask> mask = n.base == "MASK"      ? tk::Mask::compile(value)
                                         : n.base == "MASKINT" ? tk::Mask::int_range(value)
                                                               : tk::Mask::float_range(value);
        if (!mask) return false;
      }
      for (const char* kind : {"MASK", "MASKINT", "MASKFLOAT"}) e.attrs.erase(kind + id);
    }
    m.masks.clear();
    return true;
  }
  if (!n.pair && (is_width_base(n.base) || is_height_base(n.base)) && n.base != "ALIGNMENT") {
    resized(e);
    repaint(e);
    return true;
  }
  if (n.pair && (n.base == "BGCOLOR" || n.base == "FGCOLOR" || n.base == "FONT")) repaint(e);
  if (!n.pair && n.base == "ALIGNMENT") repaint(e);
  return true;
}

const char* get_numbered(Element& e, const char* name) {
  Numbered n;
  if (!parse_numbered(name, n)) return nullptr;
  Matrix& m = mat(e);
  if (n.pair && n.base.empty()) {
    if (n.lin < 0 || n.col < 0 || (m.area && !in_range(m, n.lin, n.col))) return nullptr;
    bool has = false;
    std::string v = cell_value(e, n.lin, n.col, &has);
    return has ? tk::ret(std::move(v)) : nullptr;
  }
  if (n.pair && n.base == "MARK") {
    if (n.lin < 0 || n.col < 0) return nullptr;
    return get_mark(e, n.lin, n.col) ? "1" : "0";
  }
  if (n.pair && (n.base == "CELLOFFSET" || n.base == "CELLSIZE")) {
    // The cell's content rectangle, as draw_cb has it, when it is in view.
    int x, y, w, h;
    if (!m.area || n.lin < 0 || n.col < 0) return nullptr;
    compute_sizes(e);
    if (!cell_visible(m, n.lin, n.col, x, y, w, h)) return nullptr;
    if (n.base == "CELLOFFSET") return tk::ret_printf("%dx%d", x + PAD_X, y + PAD_Y);
    return tk::ret_printf("%dx%d", w - DECOR_W, h - DECOR_H);
  }
  if (!n.pair && n.base == "ALIGNMENT") {
    if (const char* v = tk::stored(e, name)) return v;
    if (const char* v = tk::stored(e, "ALIGNMENT")) return v;
    return n.id == 0 ? "ALEFT" : "ACENTER";
  }
  if (!n.pair && (is_width_base(n.base) || is_height_base(n.base))) {
    // The size in use, once mapped.
    if (!m.area) return nullptr;
    compute_sizes(e);
    const bool width = is_width_base(n.base);
    const Axis& a = width ? m.col : m.lin;
    if (n.id > a.count) return nullptr;
    const int px = std::max(0, a.size[static_cast<size_t>(n.id)] - (width ? DECOR_W : DECOR_H));
    if (n.base.rfind("RASTER", 0) == 0) return tk::ret_printf("%d", px);
    int cw, ch;
    tk::char_size(e, cw, ch);
    return width ? tk::ret_printf("%d", (px * 4 + cw / 2) / cw) : tk::ret_printf("%d", (px * 8 + ch / 2) / ch);
  }
  return nullptr;
}

// --- Lua methods ---------------------------------------------------------------------

Element* check_matrix(lua_State* L);

int l_setcell(lua_State* L) {
  Element* e = check_matrix(L);
  const int l = static_cast<int>(luaL_checkinteger(L, 2));
  const int c = static_cast<int>(luaL_checkinteger(L, 3));
  const char* v = luaL_optstring(L, 4, nullptr);
  char name[48];
  std::snprintf(name, sizeof name, "%d:%d", l, c);
  tk::set_attribute(*e, name, v);
  return 0;
}

int l_getcell(lua_State* L) {
  Element* e = check_matrix(L);
  const int l = static_cast<int>(luaL_checkinteger(L, 2));
  const int c = static_cast<int>(luaL_checkinteger(L, 3));
  char name[48];
  std::snprintf(name, sizeof name, "%d:%d", l, c);
  if (const char* v = tk::get_attribute(*e, name))
    lua_pushstring(L, v);
  else
    lua_pushnil(L);
  return 1;
}

const luaL_Reg methods[] = {{"setcell", l_setcell}, {"getcell", l_getcell}, {nullptr, nullptr}};

const tk::AttrDef attributes[] = {
    {"NUMLIN", "0", set_numlin, nullptr, tk::ATTR_NOT_MAPPED},
    {"NUMCOL", "0", set_numcol, nullptr, tk::ATTR_NOT_MAPPED},
    {"NUMLIN_VISIBLE", "3", set_sizes, get_numlin_visible, tk::ATTR_NOT_MAPPED},
    {"NUMCOL_VISIBLE", "4", set_sizes, get_numcol_visible, tk::ATTR_NOT_MAPPED},
    {"WIDTHDEF", "80", set_sizes, nullptr, tk::ATTR_NOT_MAPPED},
    {"HEIGHTDEF", "8", set_sizes, nullptr, tk::ATTR_NOT_MAPPED},
    {"USETITLESIZE", "NO", set_sizes, nullptr, tk::ATTR_NOT_MAPPED},
    {"ADDLIN", nullptr, set_addlin, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"DELLIN", nullptr, set_dellin, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"ADDCOL", nullptr, set_addcol, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"DELCOL", nullptr, set_delcol, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"FOCUSCELL", "1:1", set_focuscell, get_focuscell, tk::ATTR_NOT_MAPPED},
    {"FOCUS_CELL", "1:1", set_focuscell, get_focuscell, tk::ATTR_NOT_MAPPED},
    {"EDITMODE", "NO", set_editmode, get_editmode, tk::ATTR_NOT_MAPPED},
    {"EDIT_MODE", "NO", set_editmode, get_editmode, tk::ATTR_NOT_MAPPED},
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"READONLY", "NO", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"REDRAW", nullptr, set_redraw, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"MARKMODE", "NO", set_markmode, nullptr, tk::ATTR_NOT_MAPPED},
    {"MARKMULTIPLE", "NO", set_markmode, nullptr, tk::ATTR_NOT_MAPPED},
    {"MARKAREA", "CONTINUOUS", set_markmode, nullptr, tk::ATTR_NOT_MAPPED},
    {"MARKED", nullptr, set_marked, get_marked, tk::ATTR_NOT_MAPPED},
    {"BGCOLOR", nullptr, set_and_redraw, nullptr, tk::ATTR_DEFAULT},
    {"FGCOLOR", nullptr, set_and_redraw, nullptr, tk::ATTR_DEFAULT},
    {"FRAMECOLOR", nullptr, set_and_redraw, nullptr, tk::ATTR_DEFAULT},
    {"HIDEFOCUS", "NO", set_and_redraw, nullptr, tk::ATTR_DEFAULT},
    {"ALIGNMENT", nullptr, set_and_redraw, nullptr, tk::ATTR_DEFAULT},
    {"ALIGNMENTLIN0", "ACENTER", set_and_redraw, nullptr, tk::ATTR_DEFAULT},
    {"EXPAND", "YES", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"FITTOSIZE", nullptr, set_fittosize, nullptr, tk::ATTR_WRITEONLY},
};

const char* const callbacks[] = {"action_cb",  "click_cb",      "enteritem_cb", "leaveitem_cb",  "edition_cb",
                                 "value_edit_cb", "value_cb", "draw_cb",      "drop_cb",       "dropcheck_cb",
                                 "dropselect_cb"};

const tk::ClassDef matrix_class{
    .name = "matrix",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .methods = methods,
    .set_numbered = set_numbered,
    .get_numbered = get_numbered,
};

Element* check_matrix(lua_State* L) {
  Element* e = tk::check_element(L, 1);
  if (e->cls != &matrix_class) luaL_argerror(L, 1, "expected a matrix");
  return e;
}

}  // namespace

namespace tk {

const ClassDef& matrix_class_def() { return matrix_class; }

void set_matrix_hooks(Element& e, const MatrixHooks* hooks, std::unique_ptr<State> data) {
  Matrix& m = mat(e);
  m.hooks = hooks;
  m.hook_data = std::move(data);
}

State* matrix_hook_data(Element& e) { return e.state ? mat(e).hook_data.get() : nullptr; }

void matrix_show_cell(Element& e, int l, int c) { show_cell(e, l, c); }

}  // namespace tk

extern const tk::Module matrix_module{&matrix_class, nullptr};
