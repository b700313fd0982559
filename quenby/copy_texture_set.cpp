#include "quenby/texture_sets.h"

// Registered now so that the script sees its final set of globals; the copy
// itself is not written yet.
int CopyTextureSet(lua_State* L) {
  return luaL_error(L, "CopyTextureSet is not implemented yet");
}
