// The status text of mouse events: one character position per key or
// button, a space when it is up.
#include "element.h"
#include "mouse_status.h"

#include <lua5.1/lua.hpp>

#include <iterator>

namespace {

// Positions and their letters, in the order of the text.
const struct {
  const char* function;
  char letter;
} flags[] = {
    {"isshift", 'S'},   {"iscontrol", 'C'}, {"isbutton1", '1'}, {"isbutton2", '2'},
    {"isbutton3", '3'}, {"isdouble", 'D'},  {"isalt", 'A'},     {"issys", 'Y'},
    {"isbutton4", '4'}, {"isbutton5", '5'},
};

// iup.is<flag>(status), for the flag at position I.
template <size_t I>
int l_is(lua_State* L) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  lua_pushboolean(L, I < len && s[I] == flags[I].letter);
  return 1;
}

const luaL_Reg functions[] = {
    {flags[0].function, l_is<0>}, {flags[1].function, l_is<1>}, {flags[2].function, l_is<2>},
    {flags[3].function, l_is<3>}, {flags[4].function, l_is<4>}, {flags[5].function, l_is<5>},
    {flags[6].function, l_is<6>}, {flags[7].function, l_is<7>}, {flags[8].function, l_is<8>},
    {flags[9].function, l_is<9>}, {nullptr, nullptr},
};

}  // namespace

namespace tk {

std::string button_status(const GdkEventButton* ev) {
  const unsigned st = ev->state;
  const bool on[] = {
      (st & GDK_SHIFT_MASK) != 0,
      (st & GDK_CONTROL_MASK) != 0,
      (st & GDK_BUTTON1_MASK) || ev->button == 1,
      (st & GDK_BUTTON2_MASK) || ev->button == 2,
      (st & GDK_BUTTON3_MASK) || ev->button == 3,
      ev->type == GDK_2BUTTON_PRESS,
      (st & GDK_MOD1_MASK) != 0,
      (st & GDK_SUPER_MASK) != 0,
      (st & GDK_BUTTON4_MASK) || ev->button == 8,
      (st & GDK_BUTTON5_MASK) || ev->button == 9,
  };
  std::string s(std::size(flags), ' ');
  for (size_t i = 0; i < s.size(); ++i)
    if (on[i]) s[i] = flags[i].letter;
  return s;
}

}  // namespace tk

extern const tk::Module mouse_status_module{nullptr, functions};
