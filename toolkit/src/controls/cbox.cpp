// cbox: a container without a widget that places each child at the CX, CY
// (pixels from its top left corner) that the child has, at its natural size.
// Its own natural size is the box around them all.
#include "element.h"

#include <algorithm>
#include <cstdlib>

namespace {

using tk::Element;

// The child's own CX or CY (they are not inherited).
int offset(const Element& c, const char* name) {
  const char* v = tk::stored(c, name);
  return v ? std::max(0, std::atoi(v)) : 0;
}

void natural(Element& e, int& w, int& h) {
  w = h = 0;
  for (Element* c : e.children) {
    w = std::max(w, offset(*c, "CX") + c->nat_w);
    h = std::max(h, offset(*c, "CY") + c->nat_h);
  }
}

void arrange(Element& e) {
  for (Element* c : e.children)
    tk::place_child(*c, e.x + offset(*c, "CX"), e.y + offset(*c, "CY"), c->nat_w, c->nat_h);
}

const tk::ClassDef cbox_class{
    .name = "cbox",
    .children = tk::Children::MANY,
    .layout = {natural, arrange},
};

}  // namespace

extern const tk::Module cbox_module{&cbox_class, nullptr};
