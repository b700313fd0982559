// matrixlist: a list whose items are the lines of a matrix, in up to three
// columns (COLUMNORDER): the item's label, a colour box and a check image.
// The element is a matrix: its class puts the list's attributes and
// callbacks before the matrix's, and the matrix calls back (matrix.h) for
// the list's callbacks, the focus item's colour and clicks on the images.
// With EDITABLE a last, empty line takes new items and the focus item
// shows a button that removes it.
#include "callback.h"
#include "canvas.h"
#include "cd/callback_canvas.h"
#include "element.h"
#include "image.h"
#include "matrix.h"
#include "mouse_status.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

using tk::Element;

// Column numbers in the matrix, 0 for a column the list does not have.
struct Columns {
  int label = 0, color = 0, image = 0, count = 0;
};

struct ListData : tk::State {
  Columns cols;
  bool editable = false;
  int item = 0;  // the focus item as listaction_cb last told it
};

Columns parse_columns(const char* order) {
  Columns c;
  std::string s = order ? order : "LABEL";
  size_t b = 0;
  while (b <= s.size() && c.count < 3) {
    const size_t end = std::min(s.find(':', b), s.size());
    const std::string w = s.substr(b, end - b);
    int* slot = strcasecmp(w.c_str(), "LABEL") == 0   ? &c.label
                : strcasecmp(w.c_str(), "COLOR") == 0 ? &c.color
                : strcasecmp(w.c_str(), "IMAGE") == 0 ? &c.image
                                                      : nullptr;
    if (slot && !*slot) *slot = ++c.count;
    b = end + 1;
  }
  if (!c.count) c.label = c.count = 1;
  return c;
}

ListData* list_data(Element& e) { return static_cast<ListData*>(tk::matrix_hook_data(e)); }
bool mapped(Element& e) { return e.is_mapped && list_data(e); }

Columns columns(Element& e) {
  if (ListData* d = list_data(e)) return d->cols;
  return parse_columns(tk::get_attribute(e, "COLUMNORDER"));
}

bool editable(Element& e) {
  if (ListData* d = list_data(e)) return d->editable;
  return tk::is_yes(tk::get_attribute(e, "EDITABLE"));
}

// A whole name of digits as a number, else -1.
int number(const char* s) {
  if (!s || !*s || std::strlen(s) > 9) return -1;
  for (const char* p = s; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
  return std::atoi(s);
}

// The items set before the list maps: "1", "2", ... up to the first gap.
int items_before_map(Element& e) {
  if (const char* v = tk::stored(e, "COUNT")) return std::max(0, std::atoi(v));
  int n = 0;
  while (tk::stored(e, std::to_string(n + 1).c_str())) ++n;
  return n;
}

int count(Element& e) {
  if (!mapped(e)) return items_before_map(e);
  return std::max(0, tk::attr_int(e, "NUMLIN", 0) - (editable(e) ? 1 : 0));
}

std::string cell(int l, int c) { return std::to_string(l) + ":" + std::to_string(c); }

int focus_line(Element& e) {
  int l = 0, c = 0;
  std::sscanf(tk::get_attribute(e, "FOCUSCELL"), "%d:%d", &l, &c);
  return l;
}

// Per-item attributes of the list itself, by base name; they are
// renumbered when items come and go (the matrix renumbers its own).
const char* const item_bases[] = {"COLOR", "IMAGE", "IMAGEVALUE", "IMAGEACTIVE", "ITEMACTIVE"};

// "IMAGEVALUE12" -> "IMAGEVALUE", 12.
bool split(const char* name, std::string& base, int& n) {
  const char* p = name;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  base.assign(name, static_cast<size_t>(p - name));
  n = number(p);
  return n >= 0 && !base.empty();
}

bool is_item_base(const std::string& b) {
  return std::any_of(std::begin(item_bases), std::end(item_bases), [&b](const char* x) { return b == x; });
}

const char* item_attr(Element& e, const char* base, int n, const char* def) {
  const char* v = tk::stored(e, (base + std::to_string(n)).c_str());
  return v ? v : def;
}

bool is_no(const char* v) { return v && strcasecmp(v, "NO") == 0; }

bool item_active(Element& e, int l) { return !is_no(item_attr(e, "ITEMACTIVE", l, "YES")); }

template <class F>
void renumber(Element& e, F to) {
  std::vector<std::pair<std::string, std::string>> moved;
  for (auto it = e.attrs.begin(); it != e.attrs.end();) {
    std::string base;
    int n;
    if (!split(it->first.c_str(), base, n) || !is_item_base(base) || to(n) == n) {
      ++it;
      continue;
    }
    if (to(n) > 0) moved.emplace_back(base + std::to_string(to(n)), std::move(it->second));
    it = e.attrs.erase(it);
  }
  for (auto& [k, v] : moved) e.attrs[k] = std::move(v);
}

// Sets an attribute with the matrix's own handler (for the names the list
// handles itself first).
void matrix_set(Element& e, const char* name, const char* v) {
  for (const tk::AttrDef& d : tk::matrix_class_def().attributes)
    if (std::strcmp(d.name, name) == 0 && d.set) {
      if (d.set(e, v)) e.attrs[name] = v;
      return;
    }
}

void insert_items(Element& e, int after, int n) {
  matrix_set(e, "ADDLIN", (std::to_string(after) + "-" + std::to_string(n)).c_str());
  renumber(e, [after, n](int i) { return i > after ? i + n : i; });
}

void remove_items(Element& e, int first, int n) {
  matrix_set(e, "DELLIN", (std::to_string(first) + "-" + std::to_string(n)).c_str());
  renumber(e, [first, n](int i) { return i < first ? i : i < first + n ? -1 : i - n; });
}

void set_label(Element& e, int item, const char* v) {
  const int l = columns(e).label;
  if (l) tk::set_attribute(e, cell(item, l).c_str(), v);
}

// --- Drawing ------------------------------------------------------------------

struct Box {
  double x, y, s;
};

// A square of up to 13 pixels in the middle of the content rectangle.
Box image_box(int x1, int x2, int y1, int y2) {
  const double s = std::min({13.0, x2 - x1 + 1.0, y2 - y1 + 1.0});
  return {std::floor(x1 + (x2 - x1 + 1 - s) / 2), std::floor(y1 + (y2 - y1 + 1 - s) / 2), s};
}

// The list's images: a check box (ticked or not), a button that removes
// the item, or one that adds an item.
enum class Image { UNCHECK, CHECK, DEL, ADD };

void draw_image(cairo_t* cr, const Box& b, Image image, bool active) {
  const double grey = active ? 0 : 0.6;
  cairo_set_line_width(cr, 1);
  if (image == Image::UNCHECK || image == Image::CHECK) {
    tk::fill_rect(cr, {1, 1, 1, 1}, b.x, b.y, b.s, b.s);
    cairo_set_source_rgb(cr, 0.35 + grey / 2, 0.35 + grey / 2, 0.35 + grey / 2);
    cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.s - 1, b.s - 1);
    cairo_stroke(cr);
    if (image == Image::CHECK) {
      cairo_set_source_rgb(cr, grey, grey, grey);
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, b.x + b.s * 0.22, b.y + b.s * 0.52);
      cairo_line_to(cr, b.x + b.s * 0.42, b.y + b.s * 0.75);
      cairo_line_to(cr, b.x + b.s * 0.8, b.y + b.s * 0.25);
      cairo_stroke(cr);
    }
    return;
  }
  cairo_set_line_width(cr, 2);
  if (image == Image::DEL) {
    cairo_set_source_rgb(cr, 0.8, 0.1 + grey, 0.1 + grey);
    cairo_move_to(cr, b.x + 2, b.y + 2);
    cairo_line_to(cr, b.x + b.s - 2, b.y + b.s - 2);
    cairo_move_to(cr, b.x + b.s - 2, b.y + 2);
    cairo_line_to(cr, b.x + 2, b.y + b.s - 2);
  } else {
    cairo_set_source_rgb(cr, 0.1 + grey, 0.55, 0.1 + grey);
    cairo_move_to(cr, b.x + b.s / 2, b.y + 1);
    cairo_line_to(cr, b.x + b.s / 2, b.y + b.s - 1);
    cairo_move_to(cr, b.x + 1, b.y + b.s / 2);
    cairo_line_to(cr, b.x + b.s - 1, b.y + b.s / 2);
  }
  cairo_stroke(cr);
}

bool is_new_line(Element& e, int l) { return editable(e) && l == count(e) + 1; }

// The named image that stands for the list's own one on line l: IMAGEl for
// an item, else IMAGEADD, IMAGEDEL, IMAGECHECK or IMAGEUNCHECK; greyed
// when inactive. Null: the list draws its own.
GdkPixbuf* named_image(Element& e, int l, Image image, bool active) {
  const char* name = image == Image::ADD ? tk::stored(e, "IMAGEADD")
                     : image == Image::DEL ? tk::stored(e, "IMAGEDEL")
                                           : item_attr(e, "IMAGE", l, nullptr);
  if (!name && image == Image::CHECK) name = tk::stored(e, "IMAGECHECK");
  if (!name && image == Image::UNCHECK) name = tk::stored(e, "IMAGEUNCHECK");
  return active ? tk::image_pixbuf(name) : tk::image_pixbuf_inactive(name);
}

// What the image column shows for line l.
Image image_of(Element& e, int l) {
  if (is_new_line(e, l)) return Image::ADD;
  if (tk::is_yes(tk::get_attribute(e, "SHOWDELETE")) || (editable(e) && l == focus_line(e))) return Image::DEL;
  return tk::is_yes(item_attr(e, "IMAGEVALUE", l, "NO")) ? Image::CHECK : Image::UNCHECK;
}

// draw_cb of the matrix: listdraw_cb first, then the colour box or the
// image; labels and titles are the matrix's text.
int draw(Element& e, std::initializer_list<tk::Arg> args) {
  const tk::Arg* a = args.begin();
  const int l = static_cast<int>(a[0].i), c = static_cast<int>(a[1].i);
  if (tk::has_callback(e, "listdraw_cb")) {
    const int r = tk::call(e, "listdraw_cb", args);
    if (!tk::alive(&e) || r != tk::IGNORE) return tk::DEFAULT;
  }
  const Columns cols = columns(e);
  if (l < 1 || c == 0 || c == cols.label) return tk::IGNORE;
  // The matrix's canvas; its rectangle's y grows upward.
  const auto& canvas = *static_cast<const cd::CallbackCanvas*>(a[6].p);
  cairo_t* cr = canvas.context();
  const int x1 = static_cast<int>(a[2].i), x2 = static_cast<int>(a[3].i);
  const int y1 = canvas.flip(static_cast<int>(a[5].i)), y2 = canvas.flip(static_cast<int>(a[4].i));
  const Box b = image_box(x1, x2, y1, y2);
  if (c == cols.color) {
    GdkRGBA color;
    if (is_new_line(e, l) || !tk::parse_color(item_attr(e, "COLOR", l, nullptr), color)) return tk::DEFAULT;
    tk::fill_rect(cr, color, b.x, b.y, b.s, b.s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.s - 1, b.s - 1);
    cairo_stroke(cr);
  } else if (c == cols.image) {
    const Image image = image_of(e, l);
    const bool active = item_active(e, l) && !is_no(item_attr(e, "IMAGEACTIVE", l, "YES"));
    if (GdkPixbuf* p = named_image(e, l, image, active)) {
      // Centred in the content rectangle.
      gdk_cairo_set_source_pixbuf(cr, p, x1 + (x2 - x1 + 1 - gdk_pixbuf_get_width(p)) / 2,
                                  y1 + (y2 - y1 + 1 - gdk_pixbuf_get_height(p)) / 2);
      cairo_paint(cr);
    } else {
      draw_image(cr, b, image, active);
    }
  }
  return tk::DEFAULT;
}

// --- The matrix's hooks ------------------------------------------------------------

// The focus item changed: the old one loses it, the new one gets it.
void focus_moved(Element& e, int l) {
  ListData* d = list_data(e);
  if (!d || l == d->item) return;
  const int old = d->item;
  d->item = l;
  if (old >= 1 && old <= count(e)) tk::call(e, "listaction_cb", {old, 0});
  if (tk::alive(&e) && l >= 1 && l <= count(e)) tk::call(e, "listaction_cb", {l, 1});
}

int hook_call(Element& e, const char* name, std::initializer_list<tk::Arg> args) {
  const tk::Arg* a = args.begin();
  const Columns cols = columns(e);
  if (std::strcmp(name, "draw_cb") == 0) return draw(e, args);
  if (std::strcmp(name, "enteritem_cb") == 0) {
    const int l = static_cast<int>(a[0].i), c = static_cast<int>(a[1].i);
    // The focus stays on the label column: typing edits the label.
    if (cols.label && c != cols.label) tk::set_attribute(e, "FOCUSCELL", cell(l, cols.label).c_str());
    focus_moved(e, l);
    return tk::DEFAULT;
  }
  if (std::strcmp(name, "leaveitem_cb") == 0) return tk::DEFAULT;
  if (std::strcmp(name, "edition_cb") == 0) {
    const int l = static_cast<int>(a[0].i), c = static_cast<int>(a[1].i), mode = static_cast<int>(a[2].i);
    if (mode == 1 && (c != cols.label || !item_active(e, l))) return tk::IGNORE;
    return tk::call(e, "listedition_cb", args);
  }
  if (std::strcmp(name, "value_edit_cb") == 0) {
    // A label typed on the empty last line makes it an item, and a new
    // empty line follows.
    const int l = static_cast<int>(a[0].i);
    if (is_new_line(e, l) && a[2].s && *a[2].s) {
      matrix_set(e, "ADDLIN", std::to_string(l).c_str());
      if (tk::alive(&e)) tk::call(e, "listinsert_cb", {l});
    }
    return tk::DEFAULT;
  }
  // The matrix's other callbacks are the script's.
  return tk::call(e, name, args);
}

bool hook_has(Element& e, const char* name) {
  if (std::strcmp(name, "draw_cb") == 0) return true;
  if (std::strcmp(name, "value_cb") == 0) return false;
  return tk::has_callback(e, name);
}

// Clicks on items: listclick_cb and listrelease_cb first (IGNORE stops
// the list); a click on the image column toggles the check image,
// removes the item (its delete button) or starts a new one.
bool hook_button(Element& e, const GdkEventButton* ev, int l, int c) {
  if (l < 1 || l > count(e) + (editable(e) ? 1 : 0)) return false;
  const std::string status = tk::button_status(ev);
  if (ev->type == GDK_BUTTON_RELEASE) {
    const int r = tk::call(e, "listrelease_cb", {l, c, status.c_str()});
    return r == tk::IGNORE || !tk::alive(&e);
  }
  if (tk::call(e, "listclick_cb", {l, c, status.c_str()}) == tk::IGNORE || !tk::alive(&e)) return true;
  if (!item_active(e, l)) return true;
  const Columns cols = columns(e);
  if (ev->type != GDK_BUTTON_PRESS || ev->button != 1 || !cols.image || c != cols.image) return false;
  switch (image_of(e, l)) {
    case Image::ADD:
      if (cols.label) {
        tk::set_attribute(e, "FOCUSCELL", cell(l, cols.label).c_str());
        tk::set_attribute(e, "EDITMODE", "YES");
      }
      return true;
    case Image::DEL:
      remove_items(e, l, 1);
      if (tk::alive(&e)) tk::call(e, "listremove_cb", {l});
      return true;
    case Image::CHECK:
    case Image::UNCHECK: {
      if (is_no(item_attr(e, "IMAGEACTIVE", l, "YES"))) return false;
      const bool on = !tk::is_yes(item_attr(e, "IMAGEVALUE", l, "NO"));
      e.attrs["IMAGEVALUE" + std::to_string(l)] = on ? "YES" : "NO";
      tk::redraw(e);
      tk::call(e, "imagevaluechanged_cb", {l, on ? 1 : 0});
      return !tk::alive(&e);
    }
  }
  return false;
}

void hook_colors(Element& e, int l, int, GdkRGBA& bg, GdkRGBA& fg) {
  if (l < 1) return;
  if (l == focus_line(e) && l <= count(e)) bg = tk::attr_color(e, "FOCUSCOLOR", "255 235 155");
  if (!item_active(e, l)) fg = {0.6, 0.6, 0.6, 1};
}

const tk::MatrixHooks hooks{hook_call, hook_has, hook_button, hook_colors};

// --- Map --------------------------------------------------------------------------------

void map(Element& e) {
  const Columns cols = parse_columns(tk::get_attribute(e, "COLUMNORDER"));
  const bool ed = tk::is_yes(tk::get_attribute(e, "EDITABLE"));
  const int n = items_before_map(e);
  e.attrs["NUMCOL"] = std::to_string(cols.count);
  e.attrs["NUMLIN"] = std::to_string(n + (ed ? 1 : 0));
  if (!tk::stored(e, "NUMLIN_VISIBLE")) e.attrs["NUMLIN_VISIBLE"] = tk::get_attribute(e, "VISIBLELINES");
  if (!tk::stored(e, "NUMCOL_VISIBLE")) e.attrs["NUMCOL_VISIBLE"] = std::to_string(cols.count);
  e.attrs["READONLY"] = ed ? "NO" : "YES";
  // Narrow colour and image columns; labels to the left.
  for (const int k : {cols.color, cols.image}) {
    const std::string id = std::to_string(k);
    if (k && !tk::stored(e, ("WIDTH" + id).c_str()) && !tk::stored(e, ("RASTERWIDTH" + id).c_str()))
      e.attrs["RASTERWIDTH" + id] = "16";
  }
  if (cols.label && !tk::stored(e, ("ALIGNMENT" + std::to_string(cols.label)).c_str()))
    e.attrs["ALIGNMENT" + std::to_string(cols.label)] = "ALEFT";
  // Items and the title become the label column's cells.
  for (int i = 1; i <= n; ++i) {
    const std::string name = std::to_string(i);
    if (const char* v = tk::stored(e, name.c_str())) {
      const std::string label = v;
      e.attrs.erase(name);
      if (cols.label) tk::set_attribute(e, cell(i, cols.label).c_str(), label.c_str());
    }
  }
  if (const char* title = tk::stored(e, "TITLE"); title && cols.label)
    tk::set_attribute(e, cell(0, cols.label).c_str(), std::string(title).c_str());
  // The hooks come first: the matrix asks them whether it has value_cb.
  auto data = std::make_unique<ListData>();
  data->cols = cols;
  data->editable = ed;
  const int focus = std::clamp(tk::attr_int(e, "FOCUSITEM", 1), 1, std::max(1, n));
  data->item = n ? focus : 0;
  tk::set_matrix_hooks(e, &hooks, std::move(data));
  tk::matrix_class_def().map(e);
  if (n && cols.label) tk::set_attribute(e, "FOCUSCELL", cell(focus, cols.label).c_str());
}

void unmap(Element& e) { tk::matrix_class_def().unmap(e); }

// --- Attributes ----------------------------------------------------------------------------

bool set_count(Element& e, const char* v) {
  const int n = number(v);
  if (n < 0) return false;
  if (!mapped(e)) return true;
  const int old = count(e);
  if (n > old) insert_items(e, old, n - old);
  if (n < old) remove_items(e, n + 1, old - n);
  return false;
}
const char* get_count(Element& e) { return tk::ret_printf("%d", count(e)); }

const char* get_labelcol(Element& e) { return tk::ret_printf("%d", columns(e).label); }
const char* get_colorcol(Element& e) { return tk::ret_printf("%d", columns(e).color); }
const char* get_imagecol(Element& e) { return tk::ret_printf("%d", columns(e).image); }

bool set_focusitem(Element& e, const char* v) {
  const int n = number(v);
  if (n < 1) return false;
  if (!mapped(e)) return true;
  if (n > count(e) || !columns(e).label) return false;
  tk::set_attribute(e, "FOCUSCELL", cell(n, columns(e).label).c_str());
  list_data(e)->item = n;
  return false;
}
const char* get_focusitem(Element& e) {
  return mapped(e) ? tk::ret_printf("%d", focus_line(e)) : nullptr;
}

bool set_title(Element& e, const char* v) {
  if (mapped(e) && columns(e).label) tk::set_attribute(e, cell(0, columns(e).label).c_str(), v);
  return true;
}

bool set_topitem(Element& e, const char* v) {
  const int n = number(v);
  if (mapped(e) && n >= 1 && n <= count(e)) tk::matrix_show_cell(e, n, std::max(1, columns(e).label));
  return false;
}

// VALUE: the focus item's label.
bool set_value(Element& e, const char* v) {
  if (!mapped(e)) return true;
  const int l = focus_line(e);
  if (l >= 1 && l <= count(e)) set_label(e, l, v);
  return false;
}
const char* get_value(Element& e) {
  if (!mapped(e) || !columns(e).label) return nullptr;
  const int l = focus_line(e);
  return l >= 1 && l <= count(e) ? tk::get_attribute(e, cell(l, columns(e).label).c_str()) : nullptr;
}

bool set_visiblelines(Element& e, const char* v) {
  if (number(v) < 0) return false;
  tk::set_attribute(e, "NUMLIN_VISIBLE", v);
  return true;
}

bool set_appenditem(Element& e, const char* v) {
  if (!mapped(e) || !v) return false;
  const int at = count(e) + 1;
  insert_items(e, at - 1, 1);
  set_label(e, at, v);
  return false;
}

bool set_removeitem(Element& e, const char* v) {
  const int n = number(v);
  if (mapped(e) && n >= 1 && n <= count(e)) remove_items(e, n, 1);
  return false;
}

// ADDLIN and DELLIN, "L" or "L-N": as the matrix's, and the list's own
// item attributes follow.
bool parse_span(const char* v, int& first, int& n) {
  n = 1;
  return v && std::sscanf(v, "%d-%d", &first, &n) >= 1 && n > 0;
}

bool set_addlin(Element& e, const char* v) {
  int at, n;
  if (mapped(e) && parse_span(v, at, n) && at >= 0 && at <= count(e)) insert_items(e, at, n);
  return false;
}

bool set_dellin(Element& e, const char* v) {
  int first, n;
  if (mapped(e) && parse_span(v, first, n) && first >= 1 && first <= count(e))
    remove_items(e, first, std::min(n, count(e) - first + 1));
  return false;
}

// Items, per-item attributes and INSERTITEMn; the rest is the matrix's.
bool set_numbered(Element& e, const char* name, const char* v) {
  if (const int n = number(name); n >= 0) {
    if (!mapped(e)) return true;
    if (n >= 1 && n <= count(e)) set_label(e, n, v);
    return false;
  }
  std::string base;
  int n;
  if (split(name, base, n)) {
    if (is_item_base(base)) {
      GdkRGBA c;
      if (base == "COLOR" && v && !tk::parse_color(v, c)) return false;
      tk::redraw(e);
      return true;
    }
    if (base == "ITEMFGCOLOR" || base == "ITEMBGCOLOR") {
      tk::set_attribute(e, ((base == "ITEMFGCOLOR" ? "FGCOLOR" : "BGCOLOR") + std::to_string(n) + ":*").c_str(), v);
      return false;
    }
    if (base == "INSERTITEM") {
      if (mapped(e) && v && n >= 1 && n <= count(e) + 1) {
        insert_items(e, n - 1, 1);
        set_label(e, n, v);
      }
      return false;
    }
  }
  return tk::matrix_class_def().set_numbered(e, name, v);
}

const char* get_numbered(Element& e, const char* name) {
  if (const int n = number(name); n >= 0) {
    if (!mapped(e) || n < 1 || n > count(e) || !columns(e).label) return nullptr;
    return tk::get_attribute(e, cell(n, columns(e).label).c_str());
  }
  std::string base;
  int n;
  if (split(name, base, n)) {
    if (base == "ITEMFGCOLOR" || base == "ITEMBGCOLOR")
      return tk::stored(e, ((base == "ITEMFGCOLOR" ? "FGCOLOR" : "BGCOLOR") + std::to_string(n) + ":*").c_str());
    if (base == "IMAGEVALUE") return item_attr(e, "IMAGEVALUE", n, "NO");
    if (base == "ITEMACTIVE" || base == "IMAGEACTIVE") return item_attr(e, base.c_str(), n, "YES");
    if (is_item_base(base) || base == "INSERTITEM") return nullptr;
  }
  return tk::matrix_class_def().get_numbered(e, name);
}

const tk::AttrDef own_attributes[] = {
    {"COUNT", nullptr, set_count, get_count, tk::ATTR_NOT_MAPPED},
    {"COLUMNORDER", "LABEL", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"LABELCOL", nullptr, nullptr, get_labelcol, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"COLORCOL", nullptr, nullptr, get_colorcol, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"IMAGECOL", nullptr, nullptr, get_imagecol, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"EDITABLE", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"FOCUSCOLOR", "255 235 155", tk::set_color_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"FOCUSITEM", "1", set_focusitem, get_focusitem, tk::ATTR_NOT_MAPPED},
    {"IMAGEADD", nullptr, nullptr, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"IMAGECHECK", nullptr, nullptr, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"IMAGEDEL", nullptr, nullptr, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"IMAGEUNCHECK", nullptr, nullptr, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"SHOWDELETE", "NO", tk::set_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_NOT_MAPPED},
    {"TOPITEM", nullptr, set_topitem, nullptr, tk::ATTR_WRITEONLY},
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"VISIBLELINES", "3", set_visiblelines, nullptr, tk::ATTR_NOT_MAPPED},
    {"APPENDITEM", nullptr, set_appenditem, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"REMOVEITEM", nullptr, set_removeitem, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"ADDLIN", nullptr, set_addlin, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"DELLIN", nullptr, set_dellin, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
};

// The matrix's defaults that the list changes.
const std::pair<const char*, const char*> changed_defaults[] = {
    {"EXPAND", "NO"}, {"ALIGNMENTLIN0", "ALEFT"}, {"HIDEFOCUS", "YES"}};

const char* const own_callbacks[] = {"imagevaluechanged_cb", "listaction_cb",  "listclick_cb",
                                     "listdraw_cb",          "listedition_cb", "listinsert_cb",
                                     "listrelease_cb",       "listremove_cb"};

// The list's attributes before the matrix's, which it also has.
std::vector<tk::AttrDef> all_attributes() {
  std::vector<tk::AttrDef> v(std::begin(own_attributes), std::end(own_attributes));
  for (tk::AttrDef d : tk::matrix_class_def().attributes) {
    for (const auto& [name, def] : changed_defaults)
      if (std::strcmp(d.name, name) == 0) d.default_value = def;
    v.push_back(d);
  }
  return v;
}

std::vector<const char*> all_callbacks() {
  std::vector<const char*> v(std::begin(own_callbacks), std::end(own_callbacks));
  for (const char* c : tk::matrix_class_def().callbacks) v.push_back(c);
  return v;
}

const std::vector<tk::AttrDef> attributes = all_attributes();
const std::vector<const char*> callbacks = all_callbacks();

const tk::ClassDef matrixlist_class{
    .name = "matrixlist",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .set_numbered = set_numbered,
    .get_numbered = get_numbered,
};

}  // namespace

extern const tk::Module matrixlist_module{&matrixlist_class, nullptr};
