// sbox: a container without a widget for one child, with a bar on one side
// (DIRECTION: EAST, the default, WEST, NORTH or SOUTH) that the user drags
// to make the box larger or smaller that way, never below what its child
// needs. It does not expand that way (the bar sets its size), only across,
// as its child does. The bar is its first child.
#include "bar.h"

#include <algorithm>
#include <strings.h>

namespace {

using tk::Element;
using tk::Side;

constexpr int BAR = 5;

struct Sbox : tk::State {
  int size = 0;   // the content's size along the bar's way, as dragged (0: natural)
  int start = 0;  // ...when the drag began
};

Sbox& sbox(Element& e) { return e.state_as<Sbox>(); }

// The side the bar is on: DIRECTION is the way the box grows.
Side direction(Element& e) {
  const char* v = tk::get_attribute(e, "DIRECTION");
  if (v && strcasecmp(v, "WEST") == 0) return Side::LEFT;
  if (v && strcasecmp(v, "NORTH") == 0) return Side::TOP;
  if (v && strcasecmp(v, "SOUTH") == 0) return Side::BOTTOM;
  return Side::RIGHT;
}

bool sideways(Element& e) { return tk::sideways(direction(e)); }

Element* child(Element& e) { return e.children.size() > 1 ? e.children[1] : nullptr; }

int child_along(Element& e) {
  Element* c = child(e);
  return c ? (sideways(e) ? c->nat_w : c->nat_h) : 0;
}

void natural(Element& e, int& w, int& h) {
  Element* c = child(e);
  const int along = std::max(child_along(e), sbox(e).size) + BAR;
  const int across = c ? (sideways(e) ? c->nat_h : c->nat_w) : 0;
  w = sideways(e) ? along : across;
  h = sideways(e) ? across : along;
  (sideways(e) ? e.expand_h : e.expand_v) = false;
}

void arrange(Element& e) {
  GdkRectangle r;
  tk::place_bar(e, direction(e), BAR, r);
  if (Element* c = child(e))
    tk::place_child(*c, r.x, r.y, c->expand_h ? r.width : c->nat_w, c->expand_v ? r.height : c->nat_h);
}

void on_press(Element& e) { sbox(e).start = (sideways(e) ? e.cur_w : e.cur_h) - BAR; }

void on_drag(Element& e, double dx, double dy) {
  const Side d = direction(e);
  const double delta = d == Side::RIGHT ? dx : d == Side::LEFT ? -dx : d == Side::BOTTOM ? dy : -dy;
  sbox(e).size = std::max(child_along(e), sbox(e).start + static_cast<int>(delta));
  tk::refresh(e);
}

const char* cursor(Element& e) { return sideways(e) ? "RESIZE_WE" : "RESIZE_NS"; }

const tk::BarHooks hooks{tk::draw_grip, on_press, on_drag, nullptr, cursor};

void create(Element& e) { tk::add_bar(e, hooks); }

const tk::AttrDef attributes[] = {
    {"DIRECTION", "EAST", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"COLOR", "192 192 192", tk::set_bar_look, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef sbox_class{
    .name = "sbox",
    .children = tk::Children::MANY,
    .max_children = 2,
    .create = create,
    .attributes = attributes,
    .layout = {natural, arrange},
};

}  // namespace

extern const tk::Module sbox_module{&sbox_class, nullptr};
