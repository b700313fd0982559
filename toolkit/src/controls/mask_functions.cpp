// The mask functions of the additional controls' binding: iup.maskSet and
// friends set the mask attributes of a text (MASK, MASKINT, MASKFLOAT,
// MASKCASEI) or of a matrix cell (MASKL:C, MASKINTL:C, MASKFLOATL:C,
// MASKCASEIL:C); the checks test the current text against the mask.
// `autofill` is accepted and has no effect, as with the attributes.
#include "binding.h"
#include "text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A flag argument: a number (0 is off) or a boolean.
bool flag_arg(lua_State* L, int idx) {
  if (lua_isboolean(L, idx)) return lua_toboolean(L, idx);
  return luaL_optinteger(L, idx, 0) != 0;
}

// A cell's attribute name: "MASK" + "2:3".
std::string cell(const char* attr, lua_Integer lin, lua_Integer col) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%lld:%lld", attr, static_cast<long long>(lin),
                static_cast<long long>(col));
  return buf;
}

// "min:max" as the range attributes read it (C locale, shortest exact form).
std::string limits(double min, double max) {
  char buf[64];
  char* p = std::to_chars(buf, buf + 30, min).ptr;
  *p++ = ':';
  p = std::to_chars(p, buf + sizeof buf, max).ptr;
  return std::string(buf, p);
}

std::string limits(lua_Integer min, lua_Integer max) {
  return std::to_string(static_cast<long long>(min)) + ":" + std::to_string(static_cast<long long>(max));
}

// A cell has one kind of mask: setting one clears the others, whichever
// the matrix would look at first.
void set_cell_mask(tk::Element& e, const char* kind, lua_Integer lin, lua_Integer col, const char* value) {
  for (const char* k : {"MASK", "MASKINT", "MASKFLOAT"})
    if (std::strcmp(k, kind) != 0) tk::set_attribute(e, cell(k, lin, col).c_str(), nullptr);
  tk::set_attribute(e, cell(kind, lin, col).c_str(), value);
}

int push_int(lua_State* L, int v) {
  lua_pushinteger(L, v);
  return 1;
}

// iup.maskSet(ih, mask, autofill, casei): 0 when the pattern is not valid.
int l_maskset(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const char* pattern = luaL_checkstring(L, 2);
  const bool casei = flag_arg(L, 4);
  if (!tk::Mask::compile(pattern)) return push_int(L, 0);
  tk::set_attribute(*e, "MASKCASEI", casei ? "YES" : "NO");
  tk::set_attribute(*e, "MASK", pattern);
  return push_int(L, 1);
}

// iup.maskMatSet(ih, mask, autofill, casei, lin, col)
int l_maskmatset(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const char* pattern = luaL_checkstring(L, 2);
  const bool casei = flag_arg(L, 4);
  const lua_Integer lin = luaL_checkinteger(L, 5), col = luaL_checkinteger(L, 6);
  if (!tk::Mask::compile(pattern)) return push_int(L, 0);
  tk::set_attribute(*e, cell("MASKCASEI", lin, col).c_str(), casei ? "YES" : "NO");
  set_cell_mask(*e, "MASK", lin, col, pattern);
  return push_int(L, 1);
}

// iup.maskSetInt(ih, autofill, min, max)
int l_masksetint(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const lua_Integer min = luaL_checkinteger(L, 3), max = luaL_checkinteger(L, 4);
  tk::set_attribute(*e, "MASKINT", limits(min, max).c_str());
  return push_int(L, 1);
}

// iup.maskSetFloat(ih, autofill, min, max)
int l_masksetfloat(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const double min = luaL_checknumber(L, 3), max = luaL_checknumber(L, 4);
  tk::set_attribute(*e, "MASKFLOAT", limits(min, max).c_str());
  return push_int(L, 1);
}

// iup.maskMatSetInt(ih, autofill, min, max, lin, col)
int l_maskmatsetint(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const lua_Integer min = luaL_checkinteger(L, 3), max = luaL_checkinteger(L, 4);
  const lua_Integer lin = luaL_checkinteger(L, 5), col = luaL_checkinteger(L, 6);
  set_cell_mask(*e, "MASKINT", lin, col, limits(min, max).c_str());
  return push_int(L, 1);
}

// iup.maskMatSetFloat(ih, autofill, min, max, lin, col)
int l_maskmatsetfloat(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const double min = luaL_checknumber(L, 3), max = luaL_checknumber(L, 4);
  const lua_Integer lin = luaL_checkinteger(L, 5), col = luaL_checkinteger(L, 6);
  set_cell_mask(*e, "MASKFLOAT", lin, col, limits(min, max).c_str());
  return push_int(L, 1);
}

// iup.maskRemove(ih)
int l_maskremove(lua_State* L) {
  tk::set_attribute(*tk::check_element(L, 1), "MASK", nullptr);
  return 0;
}

// iup.maskMatRemove(ih, lin, col)
int l_maskmatremove(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const lua_Integer lin = luaL_checkinteger(L, 2), col = luaL_checkinteger(L, 3);
  set_cell_mask(*e, "MASK", lin, col, nullptr);
  return 0;
}

// The mask that attributes of the form <name><suffix> describe, or null.
std::unique_ptr<tk::Mask> mask_from(tk::Element& e, const std::string& suffix) {
  auto attr = [&](const char* name) { return tk::get_attribute(e, (name + suffix).c_str()); };
  std::unique_ptr<tk::Mask> m;
  if (const char* v = attr("MASKINT")) m = tk::Mask::int_range(v);
  if (!m)
    if (const char* v = attr("MASKFLOAT")) m = tk::Mask::float_range(v);
  if (!m)
    if (const char* v = attr("MASK")) m = tk::Mask::compile(v);
  if (m) {
    m->set_casei(tk::is_yes(attr("MASKCASEI")));
    m->set_noempty(tk::is_yes(attr("MASKNOEMPTY")));
  }
  return m;
}

bool passes(const tk::Mask* m, const char* value) { return !m || m->matches(value ? value : ""); }

// iup.maskCheck(ih): 1 when the text is a complete match (or there is no mask).
int l_maskcheck(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const char* value = tk::get_attribute(*e, "VALUE");
  if (tk::is_text(*e)) return push_int(L, passes(tk::text_mask(*e), value));
  return push_int(L, passes(mask_from(*e, "").get(), value));
}

// iup.maskMatCheck(ih, lin, col)
int l_maskmatcheck(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const lua_Integer lin = luaL_checkinteger(L, 2), col = luaL_checkinteger(L, 3);
  const std::string at = cell("", lin, col);
  return push_int(L, passes(mask_from(*e, at).get(), tk::get_attribute(*e, at.c_str())));
}

const luaL_Reg functions[] = {
    {"maskSet", l_maskset},
    {"maskMatSet", l_maskmatset},
    {"maskSetInt", l_masksetint},
    {"maskSetFloat", l_masksetfloat},
    {"maskMatSetInt", l_maskmatsetint},
    {"maskMatSetFloat", l_maskmatsetfloat},
    {"maskRemove", l_maskremove},
    {"maskMatRemove", l_maskmatremove},
    {"maskCheck", l_maskcheck},
    {"maskMatCheck", l_maskmatcheck},
    {nullptr, nullptr},
};

}  // namespace

extern const tk::Module mask_module{nullptr, functions};
