// split: a container without a widget for two children side by side
// (ORIENTATION=VERTICAL, the default, a vertical bar between them) or one
// above the other (HORIZONTAL), with a bar that the user drags to share
// the room out differently. VALUE is the first child's part of the room,
// 0 to 1000 (MINMAX limits what a drag can give it); without one, the
// children's natural sizes share it. The bar is its first child.
#include "bar.h"
#include "callback.h"
#include "canvas.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>

namespace {

using tk::Element;

struct Split : tk::State {
  int start = 0;  // the first child's size when a drag began
};

Split& split(Element& e) { return e.state_as<Split>(); }

// A vertical bar: the children are left and right.
bool vertical(Element& e) {
  const char* v = tk::get_attribute(e, "ORIENTATION");
  return !(v && strcasecmp(v, "HORIZONTAL") == 0);
}

int bar_size(Element& e) {
  const char* grip = tk::get_attribute(e, "SHOWGRIP");
  if (grip && !tk::is_yes(grip)) return 3;
  return std::max(0, tk::attr_int(e, "BARSIZE", 5));
}

Element* child(Element& e, size_t i) { return e.children.size() > i ? e.children[i] : nullptr; }

int along(Element& e, Element* c) { return c ? (vertical(e) ? c->nat_w : c->nat_h) : 0; }
int across(Element& e, Element* c) { return c ? (vertical(e) ? c->nat_h : c->nat_w) : 0; }

void limits(Element& e, int& lo, int& hi) {
  lo = 0;
  hi = 1000;
  if (const char* v = tk::get_attribute(e, "MINMAX")) std::sscanf(v, "%d:%d", &lo, &hi);
  lo = std::clamp(lo, 0, 1000);
  hi = std::clamp(hi, lo, 1000);
}

// The first child's part of the room, 0 to 1000.
int proportion(Element& e) {
  double v;
  if (tk::to_double(tk::stored(e, "VALUE"), v)) return std::clamp(static_cast<int>(v), 0, 1000);
  const int a = along(e, child(e, 1)), b = along(e, child(e, 2));
  return a + b ? a * 1000 / (a + b) : 500;
}

int room(Element& e) { return std::max(0, (vertical(e) ? e.cur_w : e.cur_h) - bar_size(e)); }

void natural(Element& e, int& w, int& h) {
  Element *a = child(e, 1), *b = child(e, 2);
  const int length = along(e, a) + bar_size(e) + along(e, b);
  const int thick = std::max(across(e, a), across(e, b));
  w = vertical(e) ? length : thick;
  h = vertical(e) ? thick : length;
}

// A child in its part: all of it where it expands, else no more than its
// natural size.
void place(Element& e, Element* c, int at, int length) {
  if (!c) return;
  const bool v = vertical(e);
  const int thick = v ? e.cur_h : e.cur_w;
  const int l = (v ? c->expand_h : c->expand_v) ? length : std::min(length, along(e, c));
  const int t = (v ? c->expand_v : c->expand_h) ? thick : across(e, c);
  if (v)
    tk::place_child(*c, e.x + at, e.y, l, t);
  else
    tk::place_child(*c, e.x, e.y + at, t, l);
}

void arrange(Element& e) {
  const int total = room(e), first = (total * proportion(e) + 500) / 1000, bar = bar_size(e);
  place(e, child(e, 1), 0, first);
  place(e, child(e, 2), first + bar, total - first);
  if (Element* b = tk::bar_of(e)) {
    if (vertical(e))
      tk::place_child(*b, e.x + first, e.y, bar, e.cur_h);
    else
      tk::place_child(*b, e.x, e.y + first, e.cur_w, bar);
  }
}

void on_press(Element& e) { split(e).start = (room(e) * proportion(e) + 500) / 1000; }

void on_drag(Element& e, double dx, double dy) {
  const int total = room(e);
  if (!total) return;
  int lo, hi;
  limits(e, lo, hi);
  const int size = split(e).start + static_cast<int>(vertical(e) ? dx : dy);
  const int value = std::clamp(size * 1000 / total, lo, hi);
  if (value == proportion(e) && tk::stored(e, "VALUE")) return;
  e.attrs["VALUE"] = std::to_string(value);
  if (tk::is_yes(tk::get_attribute(e, "LAYOUTDRAG"))) tk::refresh(e);
  tk::call(e, "valuechanged_cb");
}

void on_release(Element& e) {
  if (!tk::is_yes(tk::get_attribute(e, "LAYOUTDRAG"))) tk::refresh(e);
}

const char* cursor(Element& e) { return vertical(e) ? "RESIZE_WE" : "RESIZE_NS"; }

const tk::BarHooks hooks{tk::draw_grip, on_press, on_drag, on_release, cursor};

void create(Element& e) { tk::add_bar(e, hooks); }

bool set_value(Element& e, const char* v) {
  double d;
  if (v && !tk::to_double(v, d)) return false;
  if (v)
    e.attrs["VALUE"] = std::to_string(std::clamp(static_cast<int>(d), 0, 1000));
  else
    e.attrs.erase("VALUE");
  tk::refresh(e);
  return false;
}

const char* get_value(Element& e) {
  if (!tk::stored(e, "VALUE")) tk::compute_natural(e);
  return tk::ret_printf("%d", proportion(e));
}

const tk::AttrDef attributes[] = {
    {"ORIENTATION", "VERTICAL", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"MINMAX", "0:1000", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"BARSIZE", "5", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHOWGRIP", "YES", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"LAYOUTDRAG", "YES", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"COLOR", "192 192 192", tk::set_bar_look, nullptr, tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"valuechanged_cb"};

const tk::ClassDef split_class{
    .name = "split",
    .children = tk::Children::MANY,
    .max_children = 3,
    .create = create,
    .attributes = attributes,
    .callbacks = callbacks,
    .layout = {natural, arrange},
};

}  // namespace

extern const tk::Module split_module{&split_class, nullptr};
