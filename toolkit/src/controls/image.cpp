// image, imagergb and imagergba: pixels that controls show (IMAGE,
// IMINACTIVE, IMPRESS, a dialog's ICON, ...). An image has no widget; its
// pixbuf is made when a control first asks for it and again after its
// colours change.
//
// iup.image takes colour indices: one table per line, or WIDTH, HEIGHT and
// a flat PIXELS table; the colours are the attributes "0" to "255" ("R G B",
// or "BGCOLOR" for a transparent pixel), which the COLORS table fills from
// index 1. iup.imagergb and iup.imagergba take 3 or 4 values per pixel in
// the same two forms.
#include "image.h"

#include "binding.h"
#include "element.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Image : tk::State {
  int width = 0, height = 0, channels = 1;
  std::vector<guint8> pixels;  // channels values per pixel, line after line
  GdkPixbuf* pixbuf = nullptr;
  GdkPixbuf* greyed = nullptr;

  void drop_pixbufs() {
    if (pixbuf) g_object_unref(pixbuf);
    if (greyed) g_object_unref(greyed);
    pixbuf = greyed = nullptr;
  }
  ~Image() override { drop_pixbufs(); }
};

// Colours of the indices that no attribute sets: the usual 16-colour
// palette, black above it.
const guint8 default_palette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The RGBA colour of index i.
void index_color(tk::Element& e, int i, guint8 out[4]) {
  const char* v = tk::stored(e, std::to_string(i).c_str());
  GdkRGBA c;
  if (v && strcasecmp(v, "BGCOLOR") == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
  } else if (tk::parse_color(v, c)) {
    out[0] = static_cast<guint8>(c.red * 255 + 0.5);
    out[1] = static_cast<guint8>(c.green * 255 + 0.5);
    out[2] = static_cast<guint8>(c.blue * 255 + 0.5);
    out[3] = 255;
  } else {
    for (int k = 0; k < 3; ++k) out[k] = i < 16 ? default_palette[i][k] : 0;
    out[3] = 255;
  }
}

GdkPixbuf* make_pixbuf(tk::Element& e, Image& im) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, im.width, im.height);
  if (!p) return nullptr;
  guint8 palette[256][4];
  if (im.channels == 1)
    for (int i = 0; i < 256; ++i) index_color(e, i, palette[i]);
  guint8* dst = gdk_pixbuf_get_pixels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  const guint8* src = im.pixels.data();
  for (int y = 0; y < im.height; ++y) {
    guint8* d = dst + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < im.width; ++x, d += 4, src += im.channels) {
      if (im.channels == 1) {
        std::memcpy(d, palette[*src], 4);
      } else {
        std::memcpy(d, src, 3);
        d[3] = im.channels == 4 ? src[3] : 255;
      }
    }
  }
  return p;
}

// The disabled look: light greys of the pixels' brightness, same alpha.
GdkPixbuf* make_greyed(GdkPixbuf* src) {
  GdkPixbuf* p = gdk_pixbuf_copy(src);
  if (!p) return nullptr;
  const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  guint8* pixels = gdk_pixbuf_get_pixels(p);
  for (int y = 0; y < h; ++y) {
    guint8* d = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < w; ++x, d += 4) {
      const int lum = (d[0] * 30 + d[1] * 59 + d[2] * 11) / 100;
      d[0] = d[1] = d[2] = static_cast<guint8>(128 + lum / 2);
    }
  }
  return p;
}

// --- Classes -----------------------------------------------------------------------

Image& image(tk::Element& e) { return e.data<Image>(); }

// Colours changed: the next use makes the pixbuf again.
bool set_color(tk::Element& e, const char*, const char*) {
  if (e.state && image(e).channels == 1) image(e).drop_pixbufs();
  return true;
}

const char* get_width(tk::Element& e) { return tk::ret_printf("%d", image(e).width); }
const char* get_height(tk::Element& e) { return tk::ret_printf("%d", image(e).height); }
const char* get_channels(tk::Element& e) { return tk::ret_printf("%d", image(e).channels); }
const char* get_bpp(tk::Element& e) { return tk::ret_printf("%d", 8 * image(e).channels); }
const char* get_rastersize(tk::Element& e) {
  return tk::ret_printf("%dx%d", image(e).width, image(e).height);
}

constexpr unsigned RO = tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED;
const tk::AttrDef attributes[] = {
    {"WIDTH", nullptr, nullptr, get_width, RO},
    {"HEIGHT", nullptr, nullptr, get_height, RO},
    {"RASTERSIZE", nullptr, nullptr, get_rastersize, RO},
    {"CHANNELS", nullptr, nullptr, get_channels, RO},
    {"BPP", nullptr, nullptr, get_bpp, RO},
    {"HOTSPOT", "0:0", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef image_class{.name = "image", .attributes = attributes, .set_numbered = set_color};
const tk::ClassDef imagergb_class{.name = "imagergb", .attributes = attributes, .set_numbered = set_color};
const tk::ClassDef imagergba_class{.name = "imagergba", .attributes = attributes, .set_numbered = set_color};

// --- Constructors ------------------------------------------------------------------

// Large enough for any icon or picture a script draws in numbers.
constexpr lua_Integer MAX_SIDE = 8192;

lua_Integer size_field(lua_State* L, const char* fn, const char* key) {
  lua_getfield(L, 1, key);
  const lua_Integer v = lua_isnumber(L, -1) ? lua_tointeger(L, -1) : 0;
  lua_pop(L, 1);
  if (v < 1 || v > MAX_SIDE) luaL_error(L, "iup.%s: %s must be a number from 1 to %d", fn, key, int(MAX_SIDE));
  return v;
}

// Copies the n values of the table at idx to out, each a number from 0 to
// 255; `what` names the table in the error.
void read_values(lua_State* L, const char* fn, int idx, int n, guint8* out, const char* what, int which) {
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    const lua_Number v = lua_tonumber(L, -1);
    if (!lua_isnumber(L, -1) || v < 0 || v > 255)
      luaL_error(L, "iup.%s: value %d of %s %d is not a number from 0 to 255", fn, i, what, which);
    out[i - 1] = static_cast<guint8>(v);
    lua_pop(L, 1);
  }
}

bool is_layout_key(lua_State* L, int key, int lines) {
  if (lua_type(L, key) == LUA_TNUMBER) {
    const lua_Number n = lua_tonumber(L, key);
    return n >= 1 && n <= lines && n == static_cast<int>(n);
  }
  if (lua_type(L, key) != LUA_TSTRING) return false;
  const char* k = lua_tostring(L, key);
  for (const char* name : {"width", "height", "pixels", "colors"})
    if (strcasecmp(k, name) == 0) return true;
  return false;
}

tk::Element* make(const tk::ClassDef& cls, int w, int h, int channels, const guint8* pixels) {
  tk::Element* e = tk::create(cls);
  auto im = std::make_unique<Image>();
  im->width = w;
  im->height = h;
  im->channels = channels;
  im->pixels.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(channels));
  e->state = std::move(im);
  return e;
}

int construct(lua_State* L, const tk::ClassDef& cls, int channels) {
  const char* fn = cls.name;
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  const int lines = static_cast<int>(lua_objlen(L, 1));
  lua_Integer w = 0, h = 0;
  if (lines > 0) {
    lua_rawgeti(L, 1, 1);
    if (!lua_istable(L, -1)) luaL_error(L, "iup.%s: line 1 is not a table", fn);
    const size_t len = lua_objlen(L, -1);
    lua_pop(L, 1);
    w = static_cast<lua_Integer>(len) / channels;
    h = lines;
    if (w < 1 || w > MAX_SIDE || len % static_cast<size_t>(channels) != 0 || h > MAX_SIDE)
      luaL_error(L, "iup.%s: line 1 must have a multiple of %d values", fn, channels);
  } else {
    w = size_field(L, fn, "width");
    h = size_field(L, fn, "height");
  }
  const int row = static_cast<int>(w) * channels;
  const size_t total = static_cast<size_t>(row) * static_cast<size_t>(h);
  // The tables' shapes first, then the values into a Lua buffer: a bad
  // table or value raises an error before anything large or any C++
  // object is made.
  if (lines > 0) {
    lua_pushnil(L);  // 2: no flat table
    for (int y = 1; y <= lines; ++y) {
      lua_rawgeti(L, 1, y);
      if (!lua_istable(L, -1) || lua_objlen(L, -1) != static_cast<size_t>(row))
        luaL_error(L, "iup.%s: line %d does not have %d values like line 1", fn, y, row);
      lua_pop(L, 1);
    }
  } else {
    lua_getfield(L, 1, "pixels");  // 2
    if (!lua_istable(L, 2) || lua_objlen(L, 2) < total)
      luaL_error(L, "iup.%s: pixels must be a table of %d values", fn, static_cast<int>(total));
  }
  lua_getfield(L, 1, "colors");  // 3
  if (!lua_isnil(L, 3) && !lua_istable(L, 3)) luaL_error(L, "iup.%s: colors must be a table", fn);
  const int ncolors = lua_istable(L, 3) ? static_cast<int>(lua_objlen(L, 3)) : 0;
  for (int i = 1; i <= ncolors; ++i) {
    lua_rawgeti(L, 3, i);
    if (!lua_isstring(L, -1)) luaL_error(L, "iup.%s: color %d is not a string", fn, i);
    lua_pop(L, 1);
  }
  auto* buf = static_cast<guint8*>(lua_newuserdata(L, total));  // 4
  if (lines > 0) {
    for (int y = 1; y <= lines; ++y) {
      lua_rawgeti(L, 1, y);
      read_values(L, fn, lua_gettop(L), row, buf + static_cast<size_t>(y - 1) * static_cast<size_t>(row), "line", y);
      lua_pop(L, 1);
    }
  } else {
    read_values(L, fn, 2, static_cast<int>(total), buf, "pixels", 1);
  }

  tk::push_element(L, make(cls, static_cast<int>(w), static_cast<int>(h), channels, buf));  // 5
  for (int i = 1; i <= ncolors; ++i) {
    lua_pushinteger(L, i);
    lua_rawgeti(L, 3, i);
    lua_settable(L, 5);
  }
  // Other fields are attributes ("0" = "BGCOLOR", hotspot, a name...).
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    if (!is_layout_key(L, -2, lines)) {
      lua_pushvalue(L, -2);
      lua_pushvalue(L, -2);
      lua_settable(L, 5);
    }
    lua_pop(L, 1);
  }
  return 1;
}

int l_image(lua_State* L) { return construct(L, image_class, 1); }
int l_imagergb(lua_State* L) { return construct(L, imagergb_class, 3); }
int l_imagergba(lua_State* L) { return construct(L, imagergba_class, 4); }

const luaL_Reg functions[] = {
    {"image", l_image},
    {"imagergb", l_imagergb},
    {"imagergba", l_imagergba},
    {nullptr, nullptr},
};

tk::Element* image_named(const char* value) {
  tk::Element* e = value ? tk::by_name(value) : nullptr;
  if (!e || !e->state) return nullptr;
  if (e->cls != &image_class && e->cls != &imagergb_class && e->cls != &imagergba_class) return nullptr;
  return e;
}

}  // namespace

namespace tk {

GdkPixbuf* image_pixbuf(const char* value) {
  Element* e = image_named(value);
  if (!e) return nullptr;
  Image& im = image(*e);
  if (!im.pixbuf) im.pixbuf = make_pixbuf(*e, im);
  return im.pixbuf;
}

GdkPixbuf* image_pixbuf_inactive(const char* value) {
  GdkPixbuf* p = image_pixbuf(value);
  if (!p) return nullptr;
  Image& im = image(*image_named(value));
  if (!im.greyed) im.greyed = make_greyed(p);
  return im.greyed;
}

GdkPixbuf* state_pixbuf(Element& e, bool inactive, bool pressed) {
  const char* img = get_attribute(e, "IMAGE");
  if (!image_pixbuf(img)) return nullptr;
  if (inactive) {
    GdkPixbuf* p = image_pixbuf(get_attribute(e, "IMINACTIVE"));
    return p ? p : image_pixbuf_inactive(img);
  }
  if (pressed)
    if (GdkPixbuf* p = image_pixbuf(get_attribute(e, "IMPRESS"))) return p;
  return image_pixbuf(img);
}

GtkWidget* new_image_widget() {
  GtkWidget* w = gtk_image_new();
  static GtkCssProvider* plain = nullptr;
  if (!plain) {
    plain = gtk_css_provider_new();
    gtk_css_provider_load_from_data(plain, "image { -gtk-icon-effect: none; }", -1, nullptr);
  }
  gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(plain),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return w;
}

}  // namespace tk

extern const tk::Module image_module{&image_class, functions};
