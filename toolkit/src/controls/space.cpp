// space and user: elements without a widget. A space only takes room in
// the layout: none of its own (0x0), SIZE or RASTERSIZE when set, and it
// expands as EXPAND says. A user element holds attributes for the script;
// CLEARATTRIBUTES forgets them all.
#include "element.h"

namespace {

using tk::Element;

void no_size(Element&, int& w, int& h) { w = h = 0; }

const tk::ClassDef space_class{
    .name = "space",
    .children = tk::Children::NONE,
    .layout = {no_size, nullptr},
};

bool set_clearattributes(Element& e, const char*) {
  e.attrs.clear();
  return false;
}

const tk::AttrDef user_attributes[] = {
    {"CLEARATTRIBUTES", nullptr, set_clearattributes, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
};

const tk::ClassDef user_class{
    .name = "user",
    .children = tk::Children::NONE,
    .attributes = user_attributes,
    .layout = {no_size, nullptr},
};

}  // namespace

extern const tk::Module space_module{&space_class, nullptr};
extern const tk::Module user_module{&user_class, nullptr};
