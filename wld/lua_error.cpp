#include "wld/lua_error.h"

namespace wld {

int RaiseWldError(lua_State* L, int arg, WldError error, const WldTexts& texts) {
  return luaL_argerror(L, arg, error == WldError::kCannotOpen ? texts.cannot_open : texts.not_wld);
}

}  // namespace wld
