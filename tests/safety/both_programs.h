// Both programs' native functions as globals of one Lua state, under the
// names their hosts give them, for tests that use them side by side.
#pragma once

#include "ostrel/natives.h"
#include "quenby/texture_sets.h"
#include "tests/support/lua_state.h"

namespace wld_test {

inline void SetBothProgramsNatives(LuaState& lua) {
  lua.SetGlobal("GetTextureSets", GetTextureSets);
  lua.SetGlobal("CopyTextureSet", CopyTextureSet);
  lua.SetGlobal("LoadWLD", LoadWLD);
  lua.SetGlobal("WriteFlag", WriteFlag);
  lua.SetGlobal("WriteEditedBinary", WriteEditedBinary);
}

}  // namespace wld_test
