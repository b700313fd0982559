// normalizer: makes the natural size of the controls it lists (which are
// not its children) the largest among them, as NORMALIZE says (HORIZONTAL,
// VERTICAL or BOTH), by giving them that user size. It does so whenever
// NORMALIZE is set, and, when it is in a dialog's tree, whenever the
// layout computes natural sizes (before the elements that follow it).
// iup.normalizer{a, b, ...} adds a, b, ... as ADDCONTROL does.
#include "boxes.h"

#include <algorithm>
#include <vector>

namespace {

using tk::Element;

struct Normalizer : tk::State {
  std::vector<Element*> controls;
};

// Controls that were to be normalized before they all had widgets (and so
// natural sizes): normalized by the first layout after that, even when
// the normalizer has gone since, as scripts often destroy it at once.
struct Group {
  std::vector<Element*> controls;
  bool w, h;
};
std::vector<Group> pending;

void drop_dead(std::vector<Element*>& v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](Element* c) { return !tk::alive(c); }), v.end());
}

std::vector<Element*>& controls(Element& e) {
  auto& v = e.state_as<Normalizer>().controls;
  drop_dead(v);
  return v;
}

bool all_mapped(const std::vector<Element*>& v) {
  return std::all_of(v.begin(), v.end(), [](Element* c) { return c->is_mapped; });
}

void apply(const Group& g) {
  int max_w = 0, max_h = 0;
  for (Element* c : g.controls) {
    tk::compute_natural(*c);
    max_w = std::max(max_w, c->nat_w);
    max_h = std::max(max_h, c->nat_h);
  }
  for (Element* c : g.controls) {
    if (g.w) c->user_w = max_w;
    if (g.h) c->user_h = max_h;
    // Kept in pixels: SIZE would give the old size back at the next layout.
    if ((g.w || g.h) && tk::stored(*c, "SIZE")) {
      c->attrs.erase("SIZE");
      c->attrs["RASTERSIZE"] = tk::ret_printf("%dx%d", c->user_w, c->user_h);
    }
  }
}

// Normalizes now when every control has its widget; else, when `later`,
// at the next layout.
bool normalize(Element& e, bool later) {
  Group g{controls(e), false, false};
  tk::normalize_ways(tk::get_attribute(e, "NORMALIZE"), g.w, g.h);
  if (!g.w && !g.h) return false;
  if (!all_mapped(g.controls)) {
    if (later) pending.push_back(std::move(g));
    return false;
  }
  apply(g);
  return true;
}

bool set_normalize(Element& e, const char* v) {
  tk::keep(e, "NORMALIZE", v);
  if (normalize(e, true))
    for (Element* c : controls(e)) tk::relayout(*c);
  return false;
}

bool set_addcontrol(Element& e, const char* v) {
  Element* c = v ? tk::by_name(v) : nullptr;
  auto& list = controls(e);
  if (c && c != &e && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  return false;
}

void natural(Element& e, int& w, int& h) {
  normalize(e, false);
  w = h = 0;
}

const tk::AttrDef attributes[] = {
    {"NORMALIZE", "HORIZONTAL", set_normalize, nullptr, tk::ATTR_NOT_MAPPED},
    {"ADDCONTROL", nullptr, set_addcontrol, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"ADDCONTROL_HANDLE", nullptr, set_addcontrol, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
};

const tk::ClassDef normalizer_class{
    .name = "normalizer",
    .children = tk::Children::NONE,
    .attributes = attributes,
    .layout = {natural, nullptr},
    .array_attribute = "ADDCONTROL",
};

}  // namespace

namespace tk {

void normalize_pending() {
  for (auto it = pending.begin(); it != pending.end();) {
    drop_dead(it->controls);
    if (!all_mapped(it->controls)) {
      ++it;
      continue;
    }
    const Group g = std::move(*it);
    it = pending.erase(it);
    apply(g);
  }
}

}  // namespace tk

extern const tk::Module normalizer_module{&normalizer_class, nullptr};
