// fill: empty space in a box. It expands along its box unless it has a
// size, and then only when no other child of the box expands that way (the
// box's arrange sees to that). SIZE and RASTERSIZE may be one number: the
// width in an hbox, the height in a vbox; the other part is ignored.
#include "element.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tk {
// SIZE and RASTERSIZE read back as for every element (layout.cpp).
const char* get_size(Element& e);
const char* get_rastersize(Element& e);
}  // namespace tk

namespace {

enum class Along { NONE, WIDTH, HEIGHT };

Along along(tk::Element& e) {
  if (!e.parent) return Along::NONE;
  if (std::strcmp(e.parent->cls->name, "hbox") == 0) return Along::WIDTH;
  if (std::strcmp(e.parent->cls->name, "vbox") == 0) return Along::HEIGHT;
  return Along::NONE;
}

bool has_user_size(tk::Element& e) { return tk::stored(e, "SIZE") || tk::stored(e, "RASTERSIZE"); }

// The size along the box, in pixels: "n", "WxH", "Wx" or "xH".
int user_length(tk::Element& e, Along a) {
  const bool chars = tk::stored(e, "SIZE") != nullptr;
  const char* v = chars ? tk::stored(e, "SIZE") : tk::stored(e, "RASTERSIZE");
  if (!v || a == Along::NONE) return 0;
  int w = 0, h = 0;
  if (!std::strpbrk(v, "xX"))
    w = h = std::max(0, std::atoi(v));
  else if (!tk::parse_size(v, w, h))
    return 0;
  if (!chars) return a == Along::WIDTH ? w : h;
  int cw, ch;
  tk::char_size(e, cw, ch);
  return a == Along::WIDTH ? w * cw / 4 : h * ch / 8;
}

void natural(tk::Element& e, int& w, int& h) {
  const Along a = along(e);
  const int len = user_length(e, a);
  w = a == Along::WIDTH ? len : 0;
  h = a == Along::HEIGHT ? len : 0;
  // The common SIZE handling would apply both parts; only this one counts.
  e.user_w = e.user_h = 0;
}

bool set_size(tk::Element& e, const char*) {
  e.attrs.erase("RASTERSIZE");
  tk::relayout(e);
  return true;
}

bool set_rastersize(tk::Element& e, const char*) {
  e.attrs.erase("SIZE");
  tk::relayout(e);
  return true;
}

const char* get_expand(tk::Element& e) {
  if (has_user_size(e)) return "NO";
  switch (along(e)) {
    case Along::WIDTH: return "HORIZONTAL";
    case Along::HEIGHT: return "VERTICAL";
    case Along::NONE: break;
  }
  return "NO";
}

const tk::AttrDef attributes[] = {
    {"SIZE", nullptr, set_size, tk::get_size, tk::ATTR_NOT_MAPPED},
    {"RASTERSIZE", nullptr, set_rastersize, tk::get_rastersize, tk::ATTR_NOT_MAPPED},
    {"EXPAND", nullptr, nullptr, get_expand, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef fill_class{
    .name = "fill",
    .children = tk::Children::NONE,
    .attributes = attributes,
    .layout = {natural, nullptr},
};

}  // namespace

extern const tk::Module fill_module{&fill_class, nullptr};
