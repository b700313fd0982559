// The Lua side of a failed load: each program words the two failures its
// own way, and raises them only once it holds nothing (a Lua error unwinds
// with longjmp and would skip every destructor).
#pragma once

#include <lua5.1/lua.hpp>

#include "wld/image.h"

namespace wld {

struct WldTexts {
  const char* cannot_open;  // for WldError::kCannotOpen
  const char* not_wld;      // for WldError::kNotWld
};

// Raises error as an argument error against argument arg; does not return.
int RaiseWldError(lua_State* L, int arg, WldError error, const WldTexts& texts);

}  // namespace wld
