// vbox and hbox: containers without a widget that stack their children.
#include "element.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace {

struct Spacing {
  int mx, my, gap;
};

Spacing spacing(tk::Element& e) {
  Spacing s{};
  tk::parse_size(tk::get_attribute(e, "MARGIN"), s.mx, s.my);
  const char* g = tk::get_attribute(e, "GAP");
  s.gap = g ? std::max(0, std::atoi(g)) : 0;
  return s;
}

// `along` is the stacking direction: vertical for a vbox.
template <bool vertical>
void natural(tk::Element& e, int& w, int& h) {
  Spacing s = spacing(e);
  int along = 0, across = 0;
  for (tk::Element* c : e.children) {
    along += vertical ? c->nat_h : c->nat_w;
    across = std::max(across, vertical ? c->nat_w : c->nat_h);
  }
  if (e.children.size() > 1) along += s.gap * static_cast<int>(e.children.size() - 1);
  w = (vertical ? across : along) + 2 * s.mx;
  h = (vertical ? along : across) + 2 * s.my;
}

// Children get their natural size along the box; those that expand that way
// share what is left equally. Across the box, expanding children fill it and
// the others are placed by ALIGNMENT.
template <bool vertical>
void arrange(tk::Element& e) {
  Spacing s = spacing(e);
  const int inner_w = std::max(0, e.cur_w - 2 * s.mx);
  const int inner_h = std::max(0, e.cur_h - 2 * s.my);
  const int n = static_cast<int>(e.children.size());
  int used = n > 1 ? s.gap * (n - 1) : 0, expanding = 0;
  for (tk::Element* c : e.children) {
    used += vertical ? c->nat_h : c->nat_w;
    expanding += (vertical ? c->expand_v : c->expand_h) ? 1 : 0;
  }
  const int free_space = std::max(0, (vertical ? inner_h : inner_w) - used);
  const int share = expanding ? free_space / expanding : 0;
  int extra = expanding ? free_space % expanding : 0;

  const char* a = tk::get_attribute(e, "ALIGNMENT");
  // 0 = start (ALEFT/ATOP), 1 = centre, 2 = end (ARIGHT/ABOTTOM).
  int align = 0;
  if (a && strcasecmp(a, "ACENTER") == 0) align = 1;
  if (a && strcasecmp(a, vertical ? "ARIGHT" : "ABOTTOM") == 0) align = 2;

  int pos = vertical ? e.y + s.my : e.x + s.mx;
  for (tk::Element* c : e.children) {
    const bool grows = vertical ? c->expand_v : c->expand_h;
    const bool fills = vertical ? c->expand_h : c->expand_v;
    int len = (vertical ? c->nat_h : c->nat_w);
    if (grows) {
      len += share + (extra > 0 ? 1 : 0);
      if (extra > 0) --extra;
    }
    const int room = vertical ? inner_w : inner_h;
    const int thick = fills ? room : (vertical ? c->nat_w : c->nat_h);
    const int offset = (vertical ? e.x + s.mx : e.y + s.my) + (room - thick) * align / 2;
    if (vertical)
      tk::place_child(*c, offset, pos, thick, len);
    else
      tk::place_child(*c, pos, offset, len, thick);
    pos += len + s.gap;
  }
}

bool relayout_on_set(tk::Element& e, const char*) {
  tk::relayout(e);
  return true;
}

const tk::AttrDef vbox_attributes[] = {
    {"GAP", "0", relayout_on_set, nullptr, tk::ATTR_NOT_MAPPED},
    {"MARGIN", "0x0", relayout_on_set, nullptr, tk::ATTR_NOT_MAPPED},
    {"ALIGNMENT", "ALEFT", relayout_on_set, nullptr, tk::ATTR_NOT_MAPPED},
};
const tk::AttrDef hbox_attributes[] = {
    {"GAP", "0", relayout_on_set, nullptr, tk::ATTR_NOT_MAPPED},
    {"MARGIN", "0x0", relayout_on_set, nullptr, tk::ATTR_NOT_MAPPED},
    {"ALIGNMENT", "ATOP", relayout_on_set, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef vbox_class{
    .name = "vbox",
    .children = tk::Children::MANY,
    .attributes = vbox_attributes,
    .layout = {natural<true>, arrange<true>},
};
const tk::ClassDef hbox_class{
    .name = "hbox",
    .children = tk::Children::MANY,
    .attributes = hbox_attributes,
    .layout = {natural<false>, arrange<false>},
};

}  // namespace

extern const tk::Module vbox_module{&vbox_class, nullptr};
extern const tk::Module hbox_module{&hbox_class, nullptr};
