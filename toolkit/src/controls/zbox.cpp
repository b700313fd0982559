// zbox: a container without a widget that piles its children up in one
// place and shows only one of them (VALUE, VALUE_HANDLE, VALUEPOS; the
// first at first). It works through the children's VISIBLE, as documented:
// the chosen one gets YES and the others NO. Its natural size fits the
// largest child, shown or not; ALIGNMENT places a child that does not fill it.
#include "element.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace {

using tk::Element;

struct Zbox : tk::State {
  Element* current = nullptr;
};

Element*& chosen(Element& e) { return e.state_as<Zbox>().current; }

// The chosen child: the first when none is, or it left.
Element* current(Element& e) {
  Element*& c = chosen(e);
  if (std::find(e.children.begin(), e.children.end(), c) == e.children.end())
    c = e.children.empty() ? nullptr : e.children.front();
  return c;
}

// Shows the chosen child alone.
Element* show_chosen(Element& e) {
  Element* c = current(e);
  for (Element* child : e.children) tk::set_attribute(*child, "VISIBLE", child == c ? "YES" : "NO");
  tk::relayout(e);
  return c;
}

void choose(Element& e, Element* child) {
  if (!child || child->parent != &e) return;
  chosen(e) = child;
  show_chosen(e);
}

void map(Element& e) { show_chosen(e); }

bool set_value(Element& e, const char* v) {
  choose(e, v ? tk::by_name(v) : nullptr);
  return false;
}

const char* get_value(Element& e) {
  Element* c = current(e);
  return c ? tk::name_of(*c) : nullptr;
}

bool set_valuepos(Element& e, const char* v) {
  const long pos = v ? std::strtol(v, nullptr, 10) : -1;
  if (pos >= 0 && pos < static_cast<long>(e.children.size())) choose(e, e.children[static_cast<size_t>(pos)]);
  return false;
}

const char* get_valuepos(Element& e) {
  Element* c = current(e);
  if (!c) return nullptr;
  return tk::ret_printf("%d", static_cast<int>(std::find(e.children.begin(), e.children.end(), c) - e.children.begin()));
}

void natural(Element& e, int& w, int& h) { tk::stack_natural(e, w, h); }

// NORTH, SOUTH, WEST, EAST, NE, SE, NW, SW or ACENTER.
void arrange(Element& e) {
  const char* a = tk::get_attribute(e, "ALIGNMENT");
  int h = 0, v = 0;
  if (a && strcasecmp(a, "ACENTER") == 0) {
    h = v = 1;
  } else if (a) {
    const bool north = strcasecmp(a, "NORTH") == 0, south = strcasecmp(a, "SOUTH") == 0;
    const bool west = strcasecmp(a, "WEST") == 0, east = strcasecmp(a, "EAST") == 0;
    if (north || south) h = 1;
    if (west || east) v = 1;
    if (south || strcasecmp(a, "SE") == 0 || strcasecmp(a, "SW") == 0) v = 2;
    if (east || strcasecmp(a, "NE") == 0 || strcasecmp(a, "SE") == 0) h = 2;
  }
  tk::stack_arrange(e, h, v);
}

const tk::AttrDef attributes[] = {
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"VALUE_HANDLE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"VALUEPOS", nullptr, set_valuepos, get_valuepos, tk::ATTR_NOT_MAPPED},
    {"ALIGNMENT", "NW", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef zbox_class{
    .name = "zbox",
    .children = tk::Children::MANY,
    .map = map,
    .attributes = attributes,
    .layout = {natural, arrange},
    .children_changed = [](Element& e) { show_chosen(e); },
};

}  // namespace

extern const tk::Module zbox_module{&zbox_class, nullptr};
