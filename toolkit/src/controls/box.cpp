// vbox and hbox: containers without a widget that stack their children.
//
// MARGIN and GAP are inherited (a box without its own takes its parents');
// CMARGIN and CGAP give them in SIZE's units; the N- forms are the box's
// own and are not inherited. On one element the character form wins over
// the pixel form.
#include "boxes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <utility>

namespace {

// Looks for the first of the named attributes that is set: the box's own
// non-inheritable ones first, then the inheritable ones on it or a parent.
// `chars` tells whether the one found is in SIZE's units.
const char* spacing_value(tk::Element& e, const char* own_c, const char* own_px, const char* c,
                          const char* px, bool& chars) {
  for (const auto& [name, is_chars] : {std::pair{own_c, true}, std::pair{own_px, false}})
    if (const char* v = tk::stored(e, name)) {
      chars = is_chars;
      return v;
    }
  for (tk::Element* p = &e; p; p = p->parent)
    for (const auto& [name, is_chars] : {std::pair{c, true}, std::pair{px, false}})
      if (const char* v = tk::stored(*p, name)) {
        chars = is_chars;
        return v;
      }
  chars = false;
  return nullptr;
}

}  // namespace

namespace tk {

void box_margin(Element& e, int& mx, int& my) {
  bool chars;
  const char* m = spacing_value(e, "NCMARGIN", "NMARGIN", "CMARGIN", "MARGIN", chars);
  if (!parse_size(m, mx, my)) mx = my = 0;
  if (!chars) return;
  int cw, ch;
  char_size(e, cw, ch);
  mx = mx * cw / 4;
  my = my * ch / 8;
}

int box_gap(Element& e, const char* name, bool vertical) {
  const std::string n = name;
  bool chars;
  const char* g = spacing_value(e, ("NC" + n).c_str(), ("N" + n).c_str(), ("C" + n).c_str(), name, chars);
  if (!g) return 0;
  const int gap = std::max(0, std::atoi(g));
  if (!chars) return gap;
  int cw, ch;
  char_size(e, cw, ch);
  return vertical ? gap * ch / 8 : gap * cw / 4;
}

void normalize_ways(const char* how, bool& w, bool& h) {
  w = how && (strcasecmp(how, "HORIZONTAL") == 0 || strcasecmp(how, "BOTH") == 0);
  h = how && (strcasecmp(how, "VERTICAL") == 0 || strcasecmp(how, "BOTH") == 0);
}

void normalize_children(Element& e) {
  bool w, h;
  normalize_ways(get_attribute(e, "NORMALIZESIZE"), w, h);
  int max_w = 0, max_h = 0;
  for (Element* c : e.children) {
    max_w = std::max(max_w, c->nat_w);
    max_h = std::max(max_h, c->nat_h);
  }
  for (Element* c : e.children) {
    if (w) c->nat_w = max_w;
    if (h) c->nat_h = max_h;
  }
}

}  // namespace tk

namespace {

struct Spacing {
  int mx, my, gap;
};

template <bool vertical>
Spacing spacing(tk::Element& e) {
  Spacing s{};
  tk::box_margin(e, s.mx, s.my);
  // The gap runs along the box: a vbox's is a height.
  s.gap = tk::box_gap(e, "GAP", vertical);
  return s;
}

bool is_fill(const tk::Element& e) { return std::strcmp(e.cls->name, "fill") == 0; }

int& along(tk::Element& c, bool vertical) { return vertical ? c.nat_h : c.nat_w; }
int& across(tk::Element& c, bool vertical) { return vertical ? c.nat_w : c.nat_h; }

template <bool vertical>
void natural(tk::Element& e, int& w, int& h) {
  tk::normalize_children(e);
  Spacing s = spacing<vertical>(e);
  const bool homogeneous = tk::is_yes(tk::get_attribute(e, "HOMOGENEOUS"));
  int sum = 0, largest = 0, thick = 0;
  for (tk::Element* c : e.children) {
    sum += along(*c, vertical);
    largest = std::max(largest, along(*c, vertical));
    thick = std::max(thick, across(*c, vertical));
  }
  const int n = static_cast<int>(e.children.size());
  int length = homogeneous ? largest * n : sum;
  if (n > 1) length += s.gap * (n - 1);
  w = (vertical ? thick : length) + 2 * s.mx;
  h = (vertical ? length : thick) + 2 * s.my;
}

// Children get their natural size along the box; those that expand that way
// share what is left equally (fills only when no other child expands).
// HOMOGENEOUS gives every child an equal slot instead. Across the box,
// expanding children fill it and the others are placed by ALIGNMENT.
template <bool vertical>
void arrange(tk::Element& e) {
  Spacing s = spacing<vertical>(e);
  const int inner_w = std::max(0, e.cur_w - 2 * s.mx);
  const int inner_h = std::max(0, e.cur_h - 2 * s.my);
  const int inner_along = vertical ? inner_h : inner_w;
  const int room = vertical ? inner_w : inner_h;
  const int n = static_cast<int>(e.children.size());
  if (n == 0) return;
  const int gaps = n > 1 ? s.gap * (n - 1) : 0;

  auto grows = [](tk::Element& c) { return vertical ? c.expand_v : c.expand_h; };
  bool other_expands = false;
  for (tk::Element* c : e.children) other_expands = other_expands || (grows(*c) && !is_fill(*c));
  auto takes_space = [&](tk::Element& c) { return grows(c) && (!is_fill(c) || !other_expands); };

  const bool homogeneous = tk::is_yes(tk::get_attribute(e, "HOMOGENEOUS"));
  int used = gaps, expanding = 0;
  for (tk::Element* c : e.children) {
    used += along(*c, vertical);
    expanding += takes_space(*c) ? 1 : 0;
  }
  // Homogeneous: n equal slots; otherwise the free space shared out.
  const int pool = homogeneous ? std::max(0, inner_along - gaps) : std::max(0, inner_along - used);
  const int parts = homogeneous ? n : expanding;
  const int share = parts ? pool / parts : 0;
  int extra = parts ? pool % parts : 0;

  const char* a = tk::get_attribute(e, "ALIGNMENT");
  // 0 = start (ALEFT/ATOP), 1 = centre, 2 = end (ARIGHT/ABOTTOM).
  int align = 0;
  if (a && strcasecmp(a, "ACENTER") == 0) align = 1;
  if (a && strcasecmp(a, vertical ? "ARIGHT" : "ABOTTOM") == 0) align = 2;

  int pos = vertical ? e.y + s.my : e.x + s.mx;
  for (tk::Element* c : e.children) {
    const bool fills = vertical ? c->expand_h : c->expand_v;
    int slot = along(*c, vertical);
    if (homogeneous || takes_space(*c)) {
      slot = (homogeneous ? share : slot + share) + (extra > 0 ? 1 : 0);
      if (extra > 0) --extra;
    }
    const int len = homogeneous && !takes_space(*c) ? along(*c, vertical) : slot;
    const int thick = fills ? room : across(*c, vertical);
    const int offset = (vertical ? e.x + s.mx : e.y + s.my) + (room - thick) * align / 2;
    if (vertical)
      tk::place_child(*c, offset, pos, thick, len);
    else
      tk::place_child(*c, pos, offset, len, thick);
    pos += slot + s.gap;
  }
}

#define TK_BOX_ATTRIBUTES(align_default)                                                       \
  {"GAP", "0", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},             \
      {"CGAP", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},    \
      {"NGAP", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},                       \
      {"NCGAP", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},                      \
      {"MARGIN", "0x0", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},    \
      {"CMARGIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT}, \
      {"NMARGIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},                    \
      {"NCMARGIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},                   \
      {"ALIGNMENT", align_default, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},            \
      {"HOMOGENEOUS", "NO", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},                   \
      {"NORMALIZESIZE", "NONE", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},

const tk::AttrDef vbox_attributes[] = {TK_BOX_ATTRIBUTES("ALEFT")};
const tk::AttrDef hbox_attributes[] = {TK_BOX_ATTRIBUTES("ATOP")};
#undef TK_BOX_ATTRIBUTES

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
