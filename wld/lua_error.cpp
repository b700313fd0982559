#include "wld/lua_error.h"

namespace wld {

int RaiseWldError(lua_State* L, int arg, WldError error, const WldTexts& texts) {
  switch (error) {
    case WldError::kCannotOpen:
      return luaL_argerror(L, arg, texts.cannot_open);
    case WldError::kBusy:
      return luaL_argerror(L, arg, kBusyText);
    case WldError::kNone:
    case WldError::kNotWld:
      break;
  }
  return luaL_argerror(L, arg, texts.not_wld);
}

}  // namespace wld
