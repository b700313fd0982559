// The drawing library's Lua modules (lua.h): the `cd` table and the
// methods of canvas values, named as the library's Lua binding names them
// (cdCanvasLine -> canvas:Line, wdCanvasLine -> canvas:wLine, CD_RED ->
// cd.RED). Colours are light userdata holding the encoded colour.
//
// Every function checks all its arguments before it does any work, and the
// work never raises a Lua error, so no error unwinds through C++ objects.
#include "cd/callback_canvas.h"
#include "cd/cd.h"
#include "cd/drivers.h"
#include "cd/lua.h"

#include "binding.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace cd {

namespace {

const char* const CANVAS = "cdCanvas";
const char* const PATTERN_TYPE = "cdPattern";

// Contexts, told apart by address.
char ctx_iup, ctx_iupdbuffer, ctx_dbuffer;

// A canvas value. Several values may name one canvas; they compare equal.
struct Handle {
  std::shared_ptr<Canvas> c;
};

// A pattern value: width by height colours, line by line from the bottom.
struct PatternData {
  int width, height;
  Color colors[1];
};

// Pushes a canvas value that names no canvas yet; the caller gives it one.
Handle* new_handle(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_newuserdata(L, sizeof(Handle)));
  new (h) Handle{};
  luaL_getmetatable(L, CANVAS);
  lua_setmetatable(L, -2);
  return h;
}

Handle* to_handle(lua_State* L, int i) {
  void* p = lua_touserdata(L, i);
  if (!p || !lua_getmetatable(L, i)) return nullptr;
  luaL_getmetatable(L, CANVAS);
  const bool ours = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return ours ? static_cast<Handle*>(p) : nullptr;
}

Canvas& check_canvas(lua_State* L, int i) {
  auto* h = static_cast<Handle*>(luaL_checkudata(L, i, CANVAS));
  if (!h->c || h->c->killed) luaL_argerror(L, i, "the canvas was killed");
  return *h->c;
}

double check_number(lua_State* L, int i) {
  const double v = luaL_checknumber(L, i);
  if (!std::isfinite(v)) luaL_argerror(L, i, "finite number expected");
  return v;
}

// A colour: light userdata, or a number holding the encoded colour.
Color check_color(lua_State* L, int i) {
  if (lua_islightuserdata(L, i)) return static_cast<Color>(reinterpret_cast<intptr_t>(lua_touserdata(L, i)));
  if (lua_type(L, i) == LUA_TNUMBER) return static_cast<Color>(lua_tonumber(L, i));
  luaL_typerror(L, i, "color");
  return 0;
}

void push_color(lua_State* L, Color c) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<intptr_t>(c)));
}

int push_numbers(lua_State* L, const double* v, int n) {
  for (int i = 0; i < n; ++i) lua_pushnumber(L, v[i]);
  return n;
}

// --- Primitives, in pixels and in world coordinates ----------------------------

// Arguments after the canvas: 'x' and 'y' coordinates, 'w' and 'h' sizes
// along them, 'a' angles. Pixel calls round coordinates and sizes to whole
// pixels; world calls map them onto the viewport.
struct Primitive {
  const char* name;
  const char* args;
  void (*draw)(Canvas& c, const double* a);
};

const Primitive primitives[] = {
    {"Line", "xyxy", [](Canvas& c, const double* a) { line(c, a[0], a[1], a[2], a[3]); }},
    {"Rect", "xxyy", [](Canvas& c, const double* a) { rect(c, a[0], a[1], a[2], a[3]); }},
    {"Box", "xxyy", [](Canvas& c, const double* a) { box(c, a[0], a[1], a[2], a[3]); }},
    {"Arc", "xywhaa", [](Canvas& c, const double* a) { arc(c, a[0], a[1], a[2], a[3], a[4], a[5]); }},
    {"Sector", "xywhaa", [](Canvas& c, const double* a) { sector(c, a[0], a[1], a[2], a[3], a[4], a[5]); }},
    {"Chord", "xywhaa", [](Canvas& c, const double* a) { chord(c, a[0], a[1], a[2], a[3], a[4], a[5]); }},
    {"Vertex", "xy", [](Canvas& c, const double* a) { vertex(c, a[0], a[1]); }},
    {"Mark", "xy", [](Canvas& c, const double* a) { mark(c, a[0], a[1]); }},
    {"ClipArea", "xxyy",
     [](Canvas& c, const double* a) {
       std::copy(a, a + 4, c.s.clip);
       c.s.clip_set = true;
     }},
};

// Reads one number per letter of `kinds` (x, y, w, h; anything else is
// taken as it is) from argument `first` on into a, as pixels.
// False when world coordinates fall outside what a number holds: the
// primitive is then not drawn.
bool read_coords(lua_State* L, Canvas& c, const char* kinds, bool world, int first, double* a) {
  const int n = static_cast<int>(std::strlen(kinds));
  for (int i = 0; i < n; ++i) a[i] = check_number(L, first + i);
  double ox = 0, oy = 0, sx = 1, sy = 1;
  if (world) {
    world_to_canvas(c, 0, 0, ox, oy);
    world_scale(c, sx, sy);
  }
  for (int i = 0; i < n; ++i) {
    switch (kinds[i]) {
      case 'x': a[i] = world ? ox + a[i] * sx : std::nearbyint(a[i]); break;
      case 'y': a[i] = world ? oy + a[i] * sy : std::nearbyint(a[i]); break;
      case 'w': a[i] = world ? a[i] * sx : std::nearbyint(a[i]); break;
      case 'h': a[i] = world ? a[i] * sy : std::nearbyint(a[i]); break;
      default: break;
    }
    if (!std::isfinite(a[i])) return false;
  }
  return true;
}

// Upvalues: the Primitive, and whether the call is in world coordinates.
int l_primitive(lua_State* L) {
  const auto* p = static_cast<const Primitive*>(lua_touserdata(L, lua_upvalueindex(1)));
  const bool world = lua_toboolean(L, lua_upvalueindex(2));
  Canvas& c = check_canvas(L, 1);
  double a[6];
  if (read_coords(L, c, p->args, world, 2, a)) p->draw(c, a);
  return 0;
}

int pixel_call(lua_State* L, bool world) {
  Canvas& c = check_canvas(L, 1);
  double a[2];
  const bool ok = read_coords(L, c, "xy", world, 2, a);
  const Color color = check_color(L, 4);
  if (ok) pixel(c, a[0], a[1], color);
  return 0;
}
int l_pixel(lua_State* L) { return pixel_call(L, false); }
int l_wpixel(lua_State* L) { return pixel_call(L, true); }

int text_call(lua_State* L, bool world) {
  Canvas& c = check_canvas(L, 1);
  double a[2];
  const bool ok = read_coords(L, c, "xy", world, 2, a);
  const char* s = luaL_checkstring(L, 4);
  if (ok) text(c, a[0], a[1], s);
  return 0;
}
int l_text(lua_State* L) { return text_call(L, false); }
int l_wtext(lua_State* L) { return text_call(L, true); }

// The box from pixels to world coordinates, in place.
void box_to_world(Canvas& c, double b[4]) {
  canvas_to_world(c, b[0], b[2], b[0], b[2]);
  canvas_to_world(c, b[1], b[3], b[1], b[3]);
}

int text_box_call(lua_State* L, bool world) {
  Canvas& c = check_canvas(L, 1);
  double a[2] = {0, 0}, b[4];
  read_coords(L, c, "xy", world, 2, a);
  text_box(c, a[0], a[1], luaL_checkstring(L, 4), b);
  if (world) box_to_world(c, b);
  return push_numbers(L, b, 4);
}
int l_gettextbox(lua_State* L) { return text_box_call(L, false); }
int l_wgettextbox(lua_State* L) { return text_box_call(L, true); }

int text_size_call(lua_State* L, bool world) {
  Canvas& c = check_canvas(L, 1);
  const char* s = luaL_checkstring(L, 2);
  int w, h;
  text_size(c, s, w, h);
  double sx = 1, sy = 1;
  if (world) world_scale(c, sx, sy);
  const double v[] = {w / (sx != 0 ? sx : 1), h / (sy != 0 ? sy : 1)};
  return push_numbers(L, v, 2);
}
int l_gettextsize(lua_State* L) { return text_size_call(L, false); }
int l_wgettextsize(lua_State* L) { return text_size_call(L, true); }

int clip_area_call(lua_State* L, bool world) {
  Canvas& c = check_canvas(L, 1);
  double a[4];
  clip_area(c, a);
  if (world) box_to_world(c, a);
  push_numbers(L, a, 4);
  lua_pushinteger(L, c.s.clip_mode);
  return 5;
}
int l_getcliparea(lua_State* L) { return clip_area_call(L, false); }
int l_wgetcliparea(lua_State* L) { return clip_area_call(L, true); }

// --- Attributes ---------------------------------------------------------------------

// An attribute that a number sets and that answers its previous value;
// QUERY only answers. Values outside lo..hi are refused, but widths and
// sizes below 1 become 1.
struct IntAttribute {
  const char* name;
  int State::*field;
  int lo, hi;
};

const IntAttribute int_attributes[] = {
    {"LineStyle", &State::line_style, CONTINUOUS, CUSTOM},
    {"LineWidth", &State::line_width, 1, INT_MAX},
    {"LineJoin", &State::line_join, MITER, ROUND},
    {"LineCap", &State::line_cap, CAPFLAT, CAPROUND},
    {"InteriorStyle", &State::interior, SOLID, HOLLOW},
    {"Hatch", &State::hatch, HORIZONTAL, DIAGCROSS},
    {"BackOpacity", &State::back_opacity, OPAQUE, TRANSPARENT},
    {"FillMode", &State::fill_mode, EVENODD, WINDING},
    {"WriteMode", &State::write_mode, REPLACE, NOT_XOR},
    {"MarkType", &State::mark_type, PLUS, HOLLOW_DIAMOND},
    {"MarkSize", &State::mark_size, 1, INT_MAX},
    {"TextAlignment", &State::text_alignment, NORTH, BASE_RIGHT},
    {"Clip", &State::clip_mode, CLIPOFF, CLIPPOLYGON},
};

int l_int_attribute(lua_State* L) {
  const auto* a = static_cast<const IntAttribute*>(lua_touserdata(L, lua_upvalueindex(1)));
  Canvas& c = check_canvas(L, 1);
  const double v = check_number(L, 2);
  int& field = c.s.*(a->field);
  const int old = field;
  if (v != static_cast<double>(QUERY)) {
    luaL_argcheck(L, (a->lo == 1 && v < 1) || (v >= a->lo && v <= a->hi), 2, "value out of range");
    field = std::max(a->lo, static_cast<int>(v));
    if (a->field == &State::hatch) c.s.interior = HATCH;  // Hatch also selects hatching
  }
  lua_pushinteger(L, old);
  return 1;
}

// Foreground/Background answer the previous colour; QUERY only answers.
int color_attribute(lua_State* L, Color State::*field, bool answer) {
  Canvas& c = check_canvas(L, 1);
  const Color v = check_color(L, 2);
  const Color old = c.s.*field;
  if (!answer || v != QUERY) c.s.*field = v;
  if (!answer) return 0;
  push_color(L, old);
  return 1;
}
int l_foreground(lua_State* L) { return color_attribute(L, &State::foreground, true); }
int l_setforeground(lua_State* L) { return color_attribute(L, &State::foreground, false); }
int l_background(lua_State* L) { return color_attribute(L, &State::background, true); }
int l_setbackground(lua_State* L) { return color_attribute(L, &State::background, false); }

int l_linestyledashes(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  const int n = static_cast<int>(luaL_optinteger(L, 3, static_cast<lua_Integer>(lua_objlen(L, 2))));
  luaL_argcheck(L, n >= 1 && n <= 64, 3, "1 to 64 dashes expected");
  double d[64];
  for (int i = 0; i < n; ++i) {
    lua_rawgeti(L, 2, i + 1);
    d[i] = lua_tonumber(L, -1);
    lua_pop(L, 1);
    luaL_argcheck(L, d[i] > 0 && std::isfinite(d[i]), 2, "dashes must be positive numbers");
  }
  c.s.dashes.assign(d, d + n);
  return 0;
}

int l_textorientation(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  const double v = check_number(L, 2);
  const double old = c.s.text_orientation;
  c.s.text_orientation = v;
  lua_pushnumber(L, old);
  return 1;
}

int l_font(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  const char* face = luaL_optstring(L, 2, nullptr);
  const int style = static_cast<int>(luaL_optinteger(L, 3, -1));
  const int size = static_cast<int>(luaL_optinteger(L, 4, 0));
  set_font(c, face, style, size);
  return 0;
}

int l_getfont(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  lua_pushstring(L, c.s.typeface.c_str());
  lua_pushinteger(L, c.s.font_style);
  lua_pushinteger(L, c.s.font_size);
  return 3;
}

int l_nativefont(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  const char* desc = luaL_optstring(L, 2, nullptr);
  std::string old;
  native_font(c, desc, old);
  lua_pushlstring(L, old.data(), old.size());
  return 1;
}

int l_pattern(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  const auto* p = static_cast<const PatternData*>(luaL_checkudata(L, 2, PATTERN_TYPE));
  set_pattern(c, p->width, p->height, p->colors);
  c.s.interior = PATTERN;
  return 0;
}

// The driver attributes: ANTIALIAS ("1" or "0") is the one there is; others
// are ignored, as the library ignores what a driver does not have.
int l_setattribute(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  const char* name = luaL_checkstring(L, 2);
  const char* value = luaL_optstring(L, 3, nullptr);
  if (std::strcmp(name, "ANTIALIAS") == 0 && value) c.s.antialias = std::strcmp(value, "0") != 0;
  return 0;
}

int l_getattribute(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  if (std::strcmp(luaL_checkstring(L, 2), "ANTIALIAS") != 0) return 0;
  lua_pushstring(L, c.s.antialias ? "1" : "0");
  return 1;
}

// --- Polygons, control, size and the y axis -------------------------------------

int l_begin(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  const lua_Integer mode = luaL_checkinteger(L, 2);
  luaL_argcheck(L, mode >= FILL && mode <= BEZIER, 2, "mode not supported (FILL, OPEN_LINES, CLOSED_LINES, CLIP or BEZIER)");
  begin(c, static_cast<int>(mode));
  return 0;
}

int l_end(lua_State* L) {
  end(check_canvas(L, 1));
  return 0;
}

int l_clear(lua_State* L) {
  clear(check_canvas(L, 1));
  return 0;
}

int l_flush(lua_State* L) {
  check_canvas(L, 1).flush();
  return 0;
}

int l_activate(lua_State* L) {
  lua_pushinteger(L, check_canvas(L, 1).activate());
  return 1;
}

int l_deactivate(lua_State* L) {
  check_canvas(L, 1);
  return 0;
}

int l_kill(lua_State* L) {
  check_canvas(L, 1).kill();
  return 0;
}

int l_getsize(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  int w, h;
  double v[4];
  size(c, w, h, v[2], v[3]);
  v[0] = w;
  v[1] = h;
  return push_numbers(L, v, 4);
}

// The library's y and the system's (rows from the top) are each other's
// mirror on every canvas here, so both calls turn one into the other.
int l_invertyaxis(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  const double y = check_number(L, 2);
  int w, h;
  double wmm, hmm;
  size(c, w, h, wmm, hmm);
  lua_pushnumber(L, h - 1 - y);
  return 1;
}

// --- World coordinates ---------------------------------------------------------------

int set_rectangle(lua_State* L, double (State::*field)[4], bool State::*set) {
  Canvas& c = check_canvas(L, 1);
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = check_number(L, i + 2);
  std::copy(v, v + 4, c.s.*field);
  c.s.*set = true;
  return 0;
}
int l_wwindow(lua_State* L) { return set_rectangle(L, &State::window, &State::window_set); }
int l_wviewport(lua_State* L) { return set_rectangle(L, &State::viewport, &State::viewport_set); }

int l_wgetwindow(lua_State* L) {
  double v[4];
  window(check_canvas(L, 1), v);
  return push_numbers(L, v, 4);
}

int l_wgetviewport(lua_State* L) {
  double v[4];
  viewport(check_canvas(L, 1), v);
  return push_numbers(L, v, 4);
}

int l_wworld2canvas(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  double v[2];
  world_to_canvas(c, check_number(L, 2), check_number(L, 3), v[0], v[1]);
  v[0] = std::nearbyint(v[0]);
  v[1] = std::nearbyint(v[1]);
  return push_numbers(L, v, 2);
}

int l_wcanvas2world(lua_State* L) {
  Canvas& c = check_canvas(L, 1);
  double v[2];
  canvas_to_world(c, check_number(L, 2), check_number(L, 3), v[0], v[1]);
  return push_numbers(L, v, 2);
}

// --- Metamethods -------------------------------------------------------------------------

int l_canvas_gc(lua_State* L) {
  static_cast<Handle*>(lua_touserdata(L, 1))->~Handle();
  return 0;
}

int l_canvas_eq(lua_State* L) {
  const Handle* a = to_handle(L, 1);
  const Handle* b = to_handle(L, 2);
  lua_pushboolean(L, a && b && a->c == b->c);
  return 1;
}

int l_canvas_tostring(lua_State* L) {
  const auto* h = static_cast<Handle*>(luaL_checkudata(L, 1, CANVAS));
  if (h->c && !h->c->killed)
    lua_pushfstring(L, "cdCanvas(%p)", static_cast<void*>(h->c.get()));
  else
    lua_pushliteral(L, "cdCanvas(killed)");
  return 1;
}

const luaL_Reg methods[] = {
    {"Pixel", l_pixel},
    {"wPixel", l_wpixel},
    {"Text", l_text},
    {"wText", l_wtext},
    {"GetTextBox", l_gettextbox},
    {"wGetTextBox", l_wgettextbox},
    {"GetTextSize", l_gettextsize},
    {"wGetTextSize", l_wgettextsize},
    {"GetClipArea", l_getcliparea},
    {"wGetClipArea", l_wgetcliparea},
    {"Foreground", l_foreground},
    {"SetForeground", l_setforeground},
    {"Background", l_background},
    {"SetBackground", l_setbackground},
    {"LineStyleDashes", l_linestyledashes},
    {"TextOrientation", l_textorientation},
    {"Font", l_font},
    {"GetFont", l_getfont},
    {"NativeFont", l_nativefont},
    {"Pattern", l_pattern},
    {"SetAttribute", l_setattribute},
    {"GetAttribute", l_getattribute},
    {"Begin", l_begin},
    {"End", l_end},
    {"Clear", l_clear},
    {"Flush", l_flush},
    {"Activate", l_activate},
    {"Deactivate", l_deactivate},
    {"Kill", l_kill},
    {"GetSize", l_getsize},
    {"UpdateYAxis", l_invertyaxis},
    {"InvertYAxis", l_invertyaxis},
    {"wWindow", l_wwindow},
    {"wGetWindow", l_wgetwindow},
    {"wViewport", l_wviewport},
    {"wGetViewport", l_wgetviewport},
    {"wWorld2Canvas", l_wworld2canvas},
    {"wCanvas2World", l_wcanvas2world},
    {nullptr, nullptr},
};

// --- Patterns -------------------------------------------------------------------------------

// pattern[i], i from 0 to width*height-1, line by line from the bottom.
size_t pattern_index(lua_State* L, const PatternData* p) {
  const lua_Integer i = luaL_checkinteger(L, 2);
  luaL_argcheck(L, i >= 0 && i < static_cast<lua_Integer>(p->width) * p->height, 2, "index out of range");
  return static_cast<size_t>(i);
}

int l_pattern_index(lua_State* L) {
  const auto* p = static_cast<const PatternData*>(luaL_checkudata(L, 1, PATTERN_TYPE));
  if (lua_type(L, 2) == LUA_TSTRING) {
    const char* k = lua_tostring(L, 2);
    if (std::strcmp(k, "width") == 0 || std::strcmp(k, "height") == 0) {
      lua_pushinteger(L, k[0] == 'w' ? p->width : p->height);
      return 1;
    }
  }
  push_color(L, p->colors[pattern_index(L, p)]);
  return 1;
}

int l_pattern_newindex(lua_State* L) {
  auto* p = static_cast<PatternData*>(luaL_checkudata(L, 1, PATTERN_TYPE));
  const size_t i = pattern_index(L, p);
  p->colors[i] = check_color(L, 3);
  return 0;
}

// --- Functions of cd ---------------------------------------------------------------------------

int l_createcanvas(lua_State* L) {
  void* ctx = lua_touserdata(L, 1);
  luaL_argcheck(L, lua_islightuserdata(L, 1) && (ctx == &ctx_iup || ctx == &ctx_iupdbuffer || ctx == &ctx_dbuffer), 1,
                "context expected");
  Handle* front = ctx == &ctx_dbuffer ? to_handle(L, 2) : nullptr;
  if (front) {
    check_canvas(L, 2);
    new_handle(L)->c = double_buffer(front->c);
    return 1;
  }
  tk::Element* e = tk::to_element(L, 2);
  luaL_argcheck(L, e && std::strcmp(e->cls->name, "canvas") == 0, 2,
                ctx == &ctx_dbuffer ? "canvas or iup.canvas expected" : "iup.canvas expected");
  Handle* h = new_handle(L);
  h->c = iup_canvas(*e);
  if (h->c && ctx != &ctx_iup) h->c = double_buffer(h->c);
  if (!h->c) lua_pushnil(L);  // not mapped: no canvas, as the library answers
  return 1;
}

int l_killcanvas(lua_State* L) { return l_kill(L); }

int check_byte(lua_State* L, int i) {
  const lua_Integer v = luaL_checkinteger(L, i);
  luaL_argcheck(L, v >= 0 && v <= 255, i, "0 to 255 expected");
  return static_cast<int>(v);
}

int l_encodecolor(lua_State* L) {
  const int r = check_byte(L, 1), g = check_byte(L, 2), b = check_byte(L, 3);
  push_color(L, encode_color(r, g, b));
  return 1;
}

int l_decodecolor(lua_State* L) {
  int r, g, b;
  decode_color(check_color(L, 1), r, g, b);
  lua_pushinteger(L, r);
  lua_pushinteger(L, g);
  lua_pushinteger(L, b);
  return 3;
}

int l_encodealpha(lua_State* L) {
  const Color c = check_color(L, 1);
  push_color(L, encode_alpha(c, check_byte(L, 2)));
  return 1;
}

int l_decodealpha(lua_State* L) {
  lua_pushinteger(L, decode_alpha(check_color(L, 1)));
  return 1;
}

int l_createpattern(lua_State* L) {
  const lua_Integer w = luaL_checkinteger(L, 1), h = luaL_checkinteger(L, 2);
  luaL_argcheck(L, w >= 1 && w <= 1024, 1, "1 to 1024 expected");
  luaL_argcheck(L, h >= 1 && h <= 1024, 2, "1 to 1024 expected");
  const size_t n = static_cast<size_t>(w * h);
  auto* p = static_cast<PatternData*>(lua_newuserdata(L, sizeof(PatternData) + (n - 1) * sizeof(Color)));
  p->width = static_cast<int>(w);
  p->height = static_cast<int>(h);
  std::fill(p->colors, p->colors + n, WHITE);
  luaL_getmetatable(L, PATTERN_TYPE);
  lua_setmetatable(L, -2);
  return 1;
}

const luaL_Reg functions[] = {
    {"CreateCanvas", l_createcanvas}, {"KillCanvas", l_killcanvas}, {"EncodeColor", l_encodecolor},
    {"DecodeColor", l_decodecolor},   {"EncodeAlpha", l_encodealpha}, {"DecodeAlpha", l_decodealpha},
    {"CreatePattern", l_createpattern}, {nullptr, nullptr},
};

const struct {
  const char* name;
  int value;
} constants[] = {
    {"QUERY", QUERY}, {"OK", OK}, {"ERROR", ERROR},
    {"CONTINUOUS", CONTINUOUS}, {"DASHED", DASHED}, {"DOTTED", DOTTED}, {"DASH_DOT", DASH_DOT},
    {"DASH_DOT_DOT", DASH_DOT_DOT}, {"CUSTOM", CUSTOM},
    {"MITER", MITER}, {"BEVEL", BEVEL}, {"ROUND", ROUND},
    {"CAPFLAT", CAPFLAT}, {"CAPSQUARE", CAPSQUARE}, {"CAPROUND", CAPROUND},
    {"SOLID", SOLID}, {"HATCH", HATCH}, {"STIPPLE", STIPPLE}, {"PATTERN", PATTERN}, {"HOLLOW", HOLLOW},
    {"HORIZONTAL", HORIZONTAL}, {"VERTICAL", VERTICAL}, {"FDIAGONAL", FDIAGONAL}, {"BDIAGONAL", BDIAGONAL},
    {"CROSS", CROSS}, {"DIAGCROSS", DIAGCROSS},
    {"OPAQUE", OPAQUE}, {"TRANSPARENT", TRANSPARENT},
    {"REPLACE", REPLACE}, {"XOR", XOR}, {"NOT_XOR", NOT_XOR},
    {"EVENODD", EVENODD}, {"WINDING", WINDING},
    {"FILL", FILL}, {"OPEN_LINES", OPEN_LINES}, {"CLOSED_LINES", CLOSED_LINES}, {"CLIP", CLIP},
    {"BEZIER", BEZIER}, {"REGION", REGION}, {"PATH", PATH},
    {"CLIPOFF", CLIPOFF}, {"CLIPAREA", CLIPAREA}, {"CLIPPOLYGON", CLIPPOLYGON}, {"CLIPREGION", CLIPREGION},
    {"PLUS", PLUS}, {"STAR", STAR}, {"CIRCLE", CIRCLE}, {"X", X}, {"BOX", BOX}, {"DIAMOND", DIAMOND},
    {"HOLLOW_CIRCLE", HOLLOW_CIRCLE}, {"HOLLOW_BOX", HOLLOW_BOX}, {"HOLLOW_DIAMOND", HOLLOW_DIAMOND},
    {"NORTH", NORTH}, {"SOUTH", SOUTH}, {"EAST", EAST}, {"WEST", WEST}, {"NORTH_EAST", NORTH_EAST},
    {"NORTH_WEST", NORTH_WEST}, {"SOUTH_EAST", SOUTH_EAST}, {"SOUTH_WEST", SOUTH_WEST}, {"CENTER", CENTER},
    {"BASE_LEFT", BASE_LEFT}, {"BASE_CENTER", BASE_CENTER}, {"BASE_RIGHT", BASE_RIGHT},
    {"PLAIN", PLAIN}, {"BOLD", BOLD}, {"ITALIC", ITALIC}, {"BOLD_ITALIC", BOLD | ITALIC},
    {"UNDERLINE", UNDERLINE}, {"STRIKEOUT", STRIKEOUT},
    {"SMALL", 8}, {"STANDARD", 12}, {"LARGE", 18},
};

const struct {
  const char* name;
  Color value;
} colors[] = {
    {"RED", RED},         {"DARK_RED", DARK_RED},         {"GREEN", GREEN},   {"DARK_GREEN", DARK_GREEN},
    {"BLUE", BLUE},       {"DARK_BLUE", DARK_BLUE},       {"YELLOW", YELLOW}, {"DARK_YELLOW", DARK_YELLOW},
    {"MAGENTA", MAGENTA}, {"DARK_MAGENTA", DARK_MAGENTA}, {"CYAN", CYAN},     {"DARK_CYAN", DARK_CYAN},
    {"WHITE", WHITE},     {"BLACK", BLACK},               {"DARK_GRAY", DARK_GRAY}, {"GRAY", GRAY},
};

void set_context(lua_State* L, const char* name, char* ctx) {
  lua_pushlightuserdata(L, ctx);
  lua_setfield(L, -2, name);
}

}  // namespace

// require "cdlua": the cd table, also the global cd.
int open_cdlua(lua_State* L) {
  if (luaL_newmetatable(L, CANVAS)) {
    lua_newtable(L);
    luaL_register(L, nullptr, methods);
    for (const Primitive& p : primitives)
      for (const bool world : {false, true}) {
        lua_pushlightuserdata(L, const_cast<Primitive*>(&p));
        lua_pushboolean(L, world);
        lua_pushcclosure(L, l_primitive, 2);
        lua_setfield(L, -2, (world ? std::string("w") + p.name : std::string(p.name)).c_str());
      }
    for (const IntAttribute& a : int_attributes) {
      lua_pushlightuserdata(L, const_cast<IntAttribute*>(&a));
      lua_pushcclosure(L, l_int_attribute, 1);
      lua_setfield(L, -2, a.name);
    }
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, l_canvas_gc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, l_canvas_eq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, l_canvas_tostring);
    lua_setfield(L, -2, "__tostring");
  }
  lua_pop(L, 1);
  if (luaL_newmetatable(L, PATTERN_TYPE)) {
    lua_pushcfunction(L, l_pattern_index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, l_pattern_newindex);
    lua_setfield(L, -2, "__newindex");
  }
  lua_pop(L, 1);
  luaL_register(L, "cd", functions);
  for (const auto& c : constants) {
    lua_pushinteger(L, c.value);
    lua_setfield(L, -2, c.name);
  }
  for (const auto& c : colors) {
    push_color(L, c.value);
    lua_setfield(L, -2, c.name);
  }
  set_context(L, "DBUFFER", &ctx_dbuffer);
  set_context(L, "DBUFFERRGB", &ctx_dbuffer);
  return 1;
}

// require "iupluacd": the contexts that draw on iup.canvas elements.
int open_iupluacd(lua_State* L) {
  lua_getglobal(L, "require");
  lua_pushliteral(L, "cdlua");
  lua_call(L, 1, 1);
  set_context(L, "IUP", &ctx_iup);
  set_context(L, "IUPDBUFFER", &ctx_iupdbuffer);
  set_context(L, "IUPDBUFFERRGB", &ctx_iupdbuffer);
  return 1;
}

// --- The canvas of draw callbacks (callback_canvas.h) ---------------------------------------

CallbackCanvas::CallbackCanvas(cairo_t* cr, int width, int height) : cr_(cr), width_(width), height_(height) {}

CallbackCanvas::~CallbackCanvas() {
  if (canvas_) end_context(*canvas_);
  if (L_) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
}

void CallbackCanvas::push(lua_State* L, void* data) {
  auto& self = *static_cast<CallbackCanvas*>(data);
  luaL_getmetatable(L, CANVAS);
  const bool loaded = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!loaded) {
    lua_pushlightuserdata(L, self.cr_);
    return;
  }
  if (self.L_) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, self.ref_);
    return;
  }
  Handle* h = new_handle(L);
  self.canvas_ = context_canvas(self.cr_, self.width_, self.height_);
  h->c = self.canvas_;
  lua_pushvalue(L, -1);
  self.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  self.L_ = L;
}

}  // namespace cd
