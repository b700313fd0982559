// iup.GetParam(title, action, format, ...), iup.Scanf(format, ...) and
// iup.GetText(title, text [, maxsize]): their formats and values, on the
// parameter dialog of paramdlg.cpp.
//
// A GetParam format is one line per parameter, "text%x[extra]{tip}\n":
// the label (with "%%" for a percent sign and leading tabs for indenting),
// the type letter, what the type takes after it and an optional tip. Only
// lines that end in "\n" count. A Scanf format is a title line and then
// "text%t.v%f\n" per value (maximum length, visible length, a C
// conversion).
#include "binding.h"
#include "dialogs.h"
#include "element.h"
#include "mask.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Errors found before the dialog opens are written here and raised once
// no C++ object is left on the stack.
using Error = char[160];

// --- Formats -------------------------------------------------------------------

// The types that take "[...]" after the letter; strings take a mask and
// lists their "|items|" as they stand.
bool takes_brackets(char t) { return std::strchr("birRaAfudx", t) != nullptr; }

// One line of a GetParam format (without its "\n").
bool parse_line(const std::string& s, tk::ParamLine& line) {
  size_t i = 0;
  while (i < s.size() && s[i] == '\t') ++i;
  line.indent = static_cast<int>(i);
  for (; i < s.size(); ++i) {
    if (s[i] != '%') {
      line.title += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '%') {
      line.title += '%';
      ++i;
    } else {
      break;
    }
  }
  if (i + 1 >= s.size() || !std::strchr("birRaAsmlotdfcnhux", s[i + 1])) return false;
  line.type = s[i + 1];
  std::string rest = s.substr(i + 2);
  // The tip is the "{...}" that ends the line ("\r" breaks its lines).
  const size_t open = rest.rfind('{');
  if (!rest.empty() && rest.back() == '}' && open != std::string::npos) {
    line.tip = rest.substr(open + 1, rest.size() - open - 2);
    for (char& c : line.tip)
      if (c == '\r') c = '\n';
    rest.erase(open);
  }
  if (takes_brackets(line.type)) {
    const size_t close = rest.find(']');
    if (!rest.empty() && rest[0] == '[' && close != std::string::npos)
      line.extra = rest.substr(1, close - 1);
  } else if (std::strchr("smlo", line.type)) {
    line.extra = rest;
  }
  // A list needs at least one item.
  if ((line.type == 'l' || line.type == 'o') && line.extra.find_first_not_of('|') == std::string::npos)
    return false;
  return true;
}

// The lines of a format; false, with the message in err, when one is not
// a parameter line.
bool parse_format(const char* format, std::vector<tk::ParamLine>& lines, Error& err) {
  const std::string f = format;
  size_t b = 0;
  int n = 0;
  for (size_t end; (end = f.find('\n', b)) != std::string::npos; b = end + 1) {
    ++n;
    tk::ParamLine line;
    if (!parse_line(f.substr(b, end - b), line)) {
      std::snprintf(err, sizeof err, "invalid format line %d: \"%s\"", n, f.substr(b, end - b).c_str());
      return false;
    }
    lines.push_back(std::move(line));
  }
  return true;
}

// --- Values ---------------------------------------------------------------------

// luaL_typerror's message for the argument at idx, kept for later; false.
bool bad_argument(lua_State* L, int idx, const char* function, const char* expected, Error& err) {
  std::snprintf(err, sizeof err, "bad argument #%d to '%s' (%s expected, got %s)", idx, function, expected,
                luaL_typename(L, idx));
  return false;
}

bool number_type(char t) { return std::strchr("birRaAlo", t) != nullptr; }

// The first value of `line` from the argument at idx.
bool take_value(lua_State* L, int idx, tk::ParamLine& line, Error& err) {
  const char t = line.type;
  char buf[64];
  if (t == 'h') {
    line.handle = tk::to_element(L, idx);
    if (line.handle && !line.handle->parent && !line.handle->cls->is_dialog) return true;
    return bad_argument(L, idx, "GetParam", "free element", err);
  }
  if (number_type(t)) {
    if (t == 'b' && lua_isboolean(L, idx)) {
      line.value = lua_toboolean(L, idx) ? "1" : "0";
      return true;
    }
    if (!lua_isnumber(L, idx)) return bad_argument(L, idx, "GetParam", "number", err);
    if (t == 'r' || t == 'R' || t == 'a' || t == 'A')
      std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, idx));
    else if (t == 'b')
      std::snprintf(buf, sizeof buf, "%d", lua_tointeger(L, idx) != 0 ? 1 : 0);
    else
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(lua_tointeger(L, idx)));
    line.value = buf;
    return true;
  }
  if (!lua_isstring(L, idx)) return bad_argument(L, idx, "GetParam", "string", err);
  size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  line.value.assign(s, len);
  return true;
}

void push_value(lua_State* L, const tk::ParamLine& line) {
  const char t = line.type;
  if (t == 'h')
    tk::push_element(L, line.handle);
  else if (t == 'r' || t == 'R' || t == 'a' || t == 'A')
    lua_pushnumber(L, std::strtod(line.value.c_str(), nullptr));
  else if (number_type(t))
    lua_pushinteger(L, static_cast<lua_Integer>(std::strtoll(line.value.c_str(), nullptr, 10)));
  else
    lua_pushlstring(L, line.value.data(), line.value.size());
}

// Pushes status and values; -1 with err set when the format or the values
// are wrong.
int get_param(lua_State* L, Error& err) {
  const char* title = lua_tostring(L, 1);
  std::vector<tk::ParamLine> lines;
  if (!parse_format(lua_tostring(L, 3), lines, err)) return -1;
  int idx = 4;
  for (tk::ParamLine& line : lines)
    if (tk::is_parameter(line.type) && !take_value(L, idx++, line, err)) return -1;
  const bool ok = tk::run_param_dialog(L, title, lua_isfunction(L, 2) ? 2 : 0, lines);
  lua_pushboolean(L, ok);
  if (!ok) return 1;
  if (!lua_checkstack(L, static_cast<int>(lines.size()) + 1)) {
    std::snprintf(err, sizeof err, "too many parameters");
    return -1;
  }
  int n = 1;
  for (const tk::ParamLine& line : lines)
    if (tk::is_parameter(line.type)) {
      push_value(L, line);
      ++n;
    }
  return n;
}

int l_getparam(lua_State* L) {
  luaL_checkstring(L, 1);
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  luaL_checkstring(L, 3);
  Error err = "";
  const int n = get_param(L, err);
  if (n < 0) return luaL_error(L, "iup.GetParam: %s", err);
  return n;
}

// --- Scanf ------------------------------------------------------------------------

// A Scanf field, "text%t.v%f": the C conversion's letter goes in `extra`'s
// place as the line's mask; `conv` keeps the letter.
bool parse_field(const std::string& s, tk::ParamLine& line, char& conv) {
  const size_t pct = s.find('%');
  if (pct == std::string::npos) return false;
  line.title = s.substr(0, pct);
  const char* p = s.c_str() + pct + 1;
  char* end = nullptr;
  line.max_chars = static_cast<int>(std::strtol(p, &end, 10));
  p = end;
  if (*p == '.') {
    line.columns = static_cast<int>(std::strtol(p + 1, &end, 10));
    p = end;
  }
  if (*p != '%') return false;
  ++p;
  while (*p == 'l' || *p == 'h') ++p;
  if (!*p || !std::strchr("diouxXeEfgGs", *p) || p[1]) return false;
  conv = *p;
  line.type = 's';
  if (conv == 'd' || conv == 'i') line.extra = tk::MASK_INT;
  if (conv == 'u') line.extra = tk::MASK_UINT;
  if (conv == 'o') line.extra = "[0-7]+";
  if (conv == 'x' || conv == 'X') line.extra = "[0-9a-fA-F]+";
  if (std::strchr("eEfgG", conv)) line.extra = tk::MASK_EFLOAT;
  return true;
}

int base_of(char conv) { return conv == 'o' ? 8 : conv == 'x' || conv == 'X' ? 16 : 10; }

int scanf_dialog(lua_State* L, Error& err) {
  const std::string f = lua_tostring(L, 1);
  const size_t first = f.find('\n');
  if (first == std::string::npos) {
    std::snprintf(err, sizeof err, "the format has no title line");
    return -1;
  }
  std::vector<tk::ParamLine> lines;
  std::string convs;
  int idx = 2;
  for (size_t b = first + 1, end; (end = f.find('\n', b)) != std::string::npos; b = end + 1) {
    tk::ParamLine line;
    char conv = 0;
    if (!parse_field(f.substr(b, end - b), line, conv)) {
      std::snprintf(err, sizeof err, "invalid format field %d", static_cast<int>(lines.size()) + 1);
      return -1;
    }
    if (conv == 's' ? !lua_isstring(L, idx) : !lua_isnumber(L, idx)) {
      bad_argument(L, idx, "Scanf", conv == 's' ? "string" : "number", err);
      return -1;
    }
    char buf[64];
    if (conv == 's')
      line.value = lua_tostring(L, idx);
    else if (std::strchr("eEfgG", conv))
      std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, idx));
    else
      std::snprintf(buf, sizeof buf, conv == 'o' ? "%llo" : conv == 'x' ? "%llx" : conv == 'X' ? "%llX" : "%lld",
                    static_cast<long long>(lua_tointeger(L, idx)));
    if (conv != 's') line.value = buf;
    ++idx;
    lines.push_back(std::move(line));
    convs += conv;
  }
  if (!tk::run_param_dialog(L, f.substr(0, first).c_str(), 0, lines)) {
    lua_pushnil(L);
    return 1;
  }
  if (!lua_checkstack(L, static_cast<int>(lines.size()))) {
    std::snprintf(err, sizeof err, "too many fields");
    return -1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const char* v = lines[i].value.c_str();
    if (convs[i] == 's')
      lua_pushstring(L, v);
    else if (std::strchr("eEfgG", convs[i]))
      lua_pushnumber(L, std::strtod(v, nullptr));
    else
      lua_pushinteger(L, static_cast<lua_Integer>(std::strtoll(v, nullptr, base_of(convs[i]))));
  }
  return static_cast<int>(lines.size());
}

int l_scanf(lua_State* L) {
  luaL_checkstring(L, 1);
  Error err = "";
  const int n = scanf_dialog(L, err);
  if (n < 0) return luaL_error(L, "iup.Scanf: %s", err);
  return n;
}

// --- GetText ------------------------------------------------------------------------

// The text edited, or nil on cancel. In Lua maxsize defaults to 10240.
int get_text(lua_State* L, const char* title, const char* text, int maxsize) {
  std::vector<tk::ParamLine> lines(1);
  lines[0].type = 'm';
  lines[0].value = text;
  lines[0].max_chars = maxsize;
  if (tk::run_param_dialog(L, title, 0, lines))
    lua_pushlstring(L, lines[0].value.data(), lines[0].value.size());
  else
    lua_pushnil(L);
  return 1;
}

int l_gettext(lua_State* L) {
  const char* title = luaL_checkstring(L, 1);
  const char* text = luaL_checkstring(L, 2);
  const int maxsize = static_cast<int>(luaL_optinteger(L, 3, 10240));
  return get_text(L, title, text, maxsize > 0 ? maxsize : 10240);
}

const luaL_Reg functions[] = {
    {"GetParam", l_getparam},
    {"Scanf", l_scanf},
    {"GetText", l_gettext},
    {nullptr, nullptr},
};

}  // namespace

extern const tk::Module getparam_module{nullptr, functions};
