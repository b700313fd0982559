// radio: a container without a widget for one child (usually a box of
// toggles); the toggles inside it are radio buttons of one group, so that
// one of them is on at a time. VALUE (VALUE_HANDLE) names that toggle.
#include "radio.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using tk::Element;

bool is_toggle(const Element& e) { return std::strcmp(e.cls->name, "toggle") == 0; }

// The toggles of radio e, in order (a radio inside has its own).
void collect(Element& e, std::vector<Element*>& out) {
  for (Element* c : e.children) {
    if (is_toggle(*c)) out.push_back(c);
    if (std::strcmp(c->cls->name, "radio") != 0) collect(*c, out);
  }
}

std::vector<Element*> toggles(Element& e) {
  std::vector<Element*> out;
  collect(e, out);
  return out;
}

// The named toggle goes on; the others go off (by themselves once mapped).
bool set_value(Element& e, const char* v) {
  Element* chosen = v ? tk::by_name(v) : nullptr;
  const auto all = toggles(e);
  if (std::find(all.begin(), all.end(), chosen) == all.end()) return false;
  for (Element* t : all)
    if (!t->is_mapped) t->attrs["VALUE"] = t == chosen ? "ON" : "OFF";
  tk::set_attribute(*chosen, "VALUE", "ON");
  return false;
}

const char* get_value(Element& e) {
  for (Element* t : toggles(e))
    if (tk::is_yes(tk::stored(*t, "VALUE"))) return tk::name_of(*t);
  return nullptr;
}

void natural(Element& e, int& w, int& h) { tk::stack_natural(e, w, h); }
void arrange(Element& e) { tk::stack_arrange(e, 0, 0); }

const tk::AttrDef attributes[] = {
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"VALUE_HANDLE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef radio_class{
    .name = "radio",
    .children = tk::Children::ONE,
    .attributes = attributes,
    .layout = {natural, arrange},
};

}  // namespace

namespace tk {

Element* radio_of(Element& e) {
  for (Element* p = e.parent; p; p = p->parent)
    if (p->cls == &radio_class) return p;
  return nullptr;
}

GtkWidget* radio_member(Element& radio, Element& except) {
  for (Element* t : toggles(radio))
    if (t != &except && t->widget && GTK_IS_RADIO_BUTTON(t->widget)) return t->widget;
  return nullptr;
}

}  // namespace tk

extern const tk::Module radio_module{&radio_class, nullptr};
