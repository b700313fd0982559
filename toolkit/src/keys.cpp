// Key codes, key names and the k_any / K_<name> callbacks (see keys.h).
#include "keys.h"

#include "callback.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gdk/gdkkeysyms.h>
#include <string>

namespace tk {

namespace {

struct KeyDef {
  const char* name;  // without the "K_" prefix
  int code;
};

// The keys that have names. Printable ASCII comes first, in code order.
const KeyDef keys[] = {
    {"SP", ' '}, {"exclam", '!'}, {"quotedbl", '"'}, {"numbersign", '#'},
    {"dollar", '$'}, {"percent", '%'}, {"ampersand", '&'}, {"apostrophe", '\''},
    {"parentleft", '('}, {"parentright", ')'}, {"asterisk", '*'}, {"plus", '+'},
    {"comma", ','}, {"minus", '-'}, {"period", '.'}, {"slash", '/'},
    {"0", '0'}, {"1", '1'}, {"2", '2'}, {"3", '3'}, {"4", '4'},
    {"5", '5'}, {"6", '6'}, {"7", '7'}, {"8", '8'}, {"9", '9'},
    {"colon", ':'}, {"semicolon", ';'}, {"less", '<'}, {"equal", '='},
    {"greater", '>'}, {"question", '?'}, {"at", '@'},
    {"A", 'A'}, {"B", 'B'}, {"C", 'C'}, {"D", 'D'}, {"E", 'E'}, {"F", 'F'},
    {"G", 'G'}, {"H", 'H'}, {"I", 'I'}, {"J", 'J'}, {"K", 'K'}, {"L", 'L'},
    {"M", 'M'}, {"N", 'N'}, {"O", 'O'}, {"P", 'P'}, {"Q", 'Q'}, {"R", 'R'},
    {"S", 'S'}, {"T", 'T'}, {"U", 'U'}, {"V", 'V'}, {"W", 'W'}, {"X", 'X'},
    {"Y", 'Y'}, {"Z", 'Z'},
    {"bracketleft", '['}, {"backslash", '\\'}, {"bracketright", ']'},
    {"circum", '^'}, {"underscore", '_'}, {"grave", '`'},
    {"a", 'a'}, {"b", 'b'}, {"c", 'c'}, {"d", 'd'}, {"e", 'e'}, {"f", 'f'},
    {"g", 'g'}, {"h", 'h'}, {"i", 'i'}, {"j", 'j'}, {"k", 'k'}, {"l", 'l'},
    {"m", 'm'}, {"n", 'n'}, {"o", 'o'}, {"p", 'p'}, {"q", 'q'}, {"r", 'r'},
    {"s", 's'}, {"t", 't'}, {"u", 'u'}, {"v", 'v'}, {"w", 'w'}, {"x", 'x'},
    {"y", 'y'}, {"z", 'z'},
    {"braceleft", '{'}, {"bar", '|'}, {"braceright", '}'}, {"tilde", '~'},
    // Control keys.
    {"BS", 8}, {"TAB", 9}, {"LF", 10}, {"CR", 13},
    {"ESC", 0xFF1B}, {"PAUSE", 0xFF13}, {"SCROLL", 0xFF14},
    {"HOME", 0xFF50}, {"LEFT", 0xFF51}, {"UP", 0xFF52}, {"RIGHT", 0xFF53},
    {"DOWN", 0xFF54}, {"PGUP", 0xFF55}, {"PGDN", 0xFF56}, {"END", 0xFF57},
    {"MIDDLE", 0xFF0B}, {"Print", 0xFF61}, {"INS", 0xFF63}, {"Menu", 0xFF67},
    {"NUM", 0xFF7F}, {"DEL", 0xFFFF},
    {"F1", 0xFFBE}, {"F2", 0xFFBF}, {"F3", 0xFFC0}, {"F4", 0xFFC1},
    {"F5", 0xFFC2}, {"F6", 0xFFC3}, {"F7", 0xFFC4}, {"F8", 0xFFC5},
    {"F9", 0xFFC6}, {"F10", 0xFFC7}, {"F11", 0xFFC8}, {"F12", 0xFFC9},
    {"LSHIFT", 0xFFE1}, {"RSHIFT", 0xFFE2}, {"LCTRL", 0xFFE3}, {"RCTRL", 0xFFE4},
    {"CAPS", 0xFFE5}, {"LALT", 0xFFE9}, {"RALT", 0xFFEA},
    {"LSYS", 0xFFEB}, {"RSYS", 0xFFEC},
    // Latin-1 keys of common keyboards.
    {"ccedilla", 0xE7}, {"Ccedilla", 0xC7}, {"acute", 0xB4}, {"diaeresis", 0xA8},
};

// Older names of two of the keys above.
const KeyDef aliases[] = {{"quoteleft", '`'}, {"quoteright", '\''}};

const struct {
  char prefix;
  unsigned bit;
} modifiers[] = {{'s', KEY_SHIFT}, {'c', KEY_CTRL}, {'m', KEY_ALT}, {'y', KEY_SYS}};

bool printable(unsigned c) { return c > 31 && c < 127; }

// Which single-modifier names a key has: Shift only where it does not
// change the character; the others not for lower-case letters, which
// arrive upper case with them.
bool has_modified_name(const KeyDef& k, unsigned bit) {
  const unsigned c = static_cast<unsigned>(k.code);
  if (bit == KEY_SHIFT) return !printable(c);
  return !std::islower(static_cast<int>(c)) || !printable(c);
}

int to_int(unsigned code) { return static_cast<int>(static_cast<std::int32_t>(code)); }

// Key pad keys and the other keysyms that mean one of the named keys.
unsigned base_keyval(unsigned kv) {
  switch (kv) {
    case GDK_KEY_BackSpace: return 8;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab: return 9;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return 13;
    case GDK_KEY_Linefeed: return 10;
    case GDK_KEY_KP_Home: return GDK_KEY_Home;
    case GDK_KEY_KP_Left: return GDK_KEY_Left;
    case GDK_KEY_KP_Up: return GDK_KEY_Up;
    case GDK_KEY_KP_Right: return GDK_KEY_Right;
    case GDK_KEY_KP_Down: return GDK_KEY_Down;
    case GDK_KEY_KP_Page_Up: return GDK_KEY_Page_Up;
    case GDK_KEY_KP_Page_Down: return GDK_KEY_Page_Down;
    case GDK_KEY_KP_End: return GDK_KEY_End;
    case GDK_KEY_KP_Begin: return GDK_KEY_Begin;
    case GDK_KEY_KP_Insert: return GDK_KEY_Insert;
    case GDK_KEY_KP_Delete: return GDK_KEY_Delete;
    case GDK_KEY_KP_Space: return ' ';
    case GDK_KEY_Super_L:
    case GDK_KEY_Meta_L: return 0xFFEB;
    case GDK_KEY_Super_R:
    case GDK_KEY_Meta_R: return 0xFFEC;
    default: break;
  }
  // Key pad digits and operators, and anything else that types a printable
  // ASCII character, are that character.
  const gunichar u = gdk_keyval_to_unicode(kv);
  if (printable(u)) return u;
  return kv;
}

}  // namespace

int key_code(const GdkEventKey* ev) {
  unsigned code = base_keyval(ev->keyval);
  // A modifier key itself comes without modifier bits (K_LSHIFT...).
  if (code >= 0xFFE1 && code <= 0xFFEE) return to_int(code);
  const unsigned state = ev->state;
  unsigned mods = 0;
  if (state & GDK_CONTROL_MASK) mods |= KEY_CTRL;
  if (state & GDK_MOD1_MASK) mods |= KEY_ALT;
  if (state & GDK_SUPER_MASK) mods |= KEY_SYS;
  if (mods && code < 128 && std::islower(static_cast<int>(code)))
    code = static_cast<unsigned>(std::toupper(static_cast<int>(code)));
  // Shift is part of a printable character already, unless another
  // modifier comes with it (Ctrl+Shift+A is not Ctrl+A).
  if ((state & GDK_SHIFT_MASK) && (!printable(code) || mods)) mods |= KEY_SHIFT;
  return to_int(code | mods);
}

const char* key_name(int code) {
  const unsigned c = static_cast<unsigned>(code);
  const unsigned base = c & ~KEY_MODIFIERS, mods = c & KEY_MODIFIERS;
  for (const KeyDef& k : keys) {
    if (static_cast<unsigned>(k.code) != base) continue;
    if (!mods) return ret(std::string("K_") + k.name);
    for (const auto& m : modifiers)
      if (mods == m.bit && has_modified_name(k, m.bit))
        return ret(std::string("K_") + m.prefix + k.name);
    return nullptr;
  }
  return nullptr;
}

int key_callbacks(Element& e, int code) {
  // The name is looked up once: key_name's text lives in tk::ret's ring.
  const char* n = key_name(code);
  const std::string name = n ? n : "";
  int r = CONTINUE;
  for (Element* p = &e; p; p = p->parent) {
    if (has_callback(*p, "k_any")) {
      r = call(*p, "k_any", {code});
      if (r != CONTINUE || !alive(p)) return r;
    }
    if (!name.empty() && has_callback(*p, name.c_str())) {
      r = call(*p, name.c_str());
      if (r != CONTINUE || !alive(p)) return r;
    }
  }
  return r;
}

bool key_press(Element& dlg, const GdkEventKey* ev) {
  Element* focus = element_of(gtk_window_get_focus(GTK_WINDOW(dlg.widget)));
  if (!focus || dialog_of(*focus) != &dlg) focus = &dlg;
  const int code = key_code(ev);
  const int r = key_callbacks(*focus, code);
  if (!alive(&dlg) || r == IGNORE || r == CLOSE) return true;
  if (!alive(focus)) focus = &dlg;
  return dlg.cls->key && dlg.cls->key(dlg, *focus, code);
}

// --- Lua ---------------------------------------------------------------------

namespace {

unsigned check_code(lua_State* L, int idx) {
  return static_cast<unsigned>(static_cast<std::uint64_t>(luaL_checkinteger(L, idx)));
}

int push_bool(lua_State* L, bool b) {
  lua_pushboolean(L, b);
  return 1;
}

int push_code(lua_State* L, unsigned c) {
  lua_pushinteger(L, to_int(c));
  return 1;
}

int l_isprint(lua_State* L) { return push_bool(L, printable(check_code(L, 1))); }
int l_isxkey(lua_State* L) { return push_bool(L, check_code(L, 1) >= 128); }
int l_isshift(lua_State* L) { return push_bool(L, check_code(L, 1) & KEY_SHIFT); }
int l_isctrl(lua_State* L) { return push_bool(L, check_code(L, 1) & KEY_CTRL); }
int l_isalt(lua_State* L) { return push_bool(L, check_code(L, 1) & KEY_ALT); }
int l_issys(lua_State* L) { return push_bool(L, check_code(L, 1) & KEY_SYS); }
int l_base(lua_State* L) { return push_code(L, check_code(L, 1) & ~KEY_MODIFIERS); }
int l_shift(lua_State* L) { return push_code(L, check_code(L, 1) | KEY_SHIFT); }
int l_ctrl(lua_State* L) { return push_code(L, check_code(L, 1) | KEY_CTRL); }
int l_alt(lua_State* L) { return push_code(L, check_code(L, 1) | KEY_ALT); }
int l_sys(lua_State* L) { return push_code(L, check_code(L, 1) | KEY_SYS); }

const luaL_Reg key_functions[] = {
    {"isprint", l_isprint},         {"isXkey", l_isxkey},         {"isxkey", l_isxkey},
    {"isShiftXkey", l_isshift},     {"isCtrlXkey", l_isctrl},     {"isAltXkey", l_isalt},
    {"isSysXkey", l_issys},         {"XkeyBase", l_base},         {"XkeyShift", l_shift},
    {"XkeyCtrl", l_ctrl},           {"XkeyAlt", l_alt},           {"XkeySys", l_sys},
    {nullptr, nullptr},
};

// No C++ object lives here: lua_setfield may raise (out of memory).
void set_constant(lua_State* L, char prefix, const char* name, unsigned code) {
  char key[32];
  if (prefix)
    std::snprintf(key, sizeof key, "K_%c%s", prefix, name);
  else
    std::snprintf(key, sizeof key, "K_%s", name);
  lua_pushinteger(L, to_int(code));
  lua_setfield(L, -2, key);
}

}  // namespace

void open_keys(lua_State* L) {
  luaL_register(L, nullptr, key_functions);
  for (const KeyDef& k : keys) {
    set_constant(L, 0, k.name, static_cast<unsigned>(k.code));
    for (const auto& m : modifiers)
      if (has_modified_name(k, m.bit))
        set_constant(L, m.prefix, k.name, static_cast<unsigned>(k.code) | m.bit);
  }
  for (const KeyDef& k : aliases) set_constant(L, 0, k.name, static_cast<unsigned>(k.code));
}

}  // namespace tk
