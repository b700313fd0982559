// GetTextureSets over any file: it raises "File is not a valid WLD file" or
// gives what the listing rules promise (ListedCodes).
#include "fuzz/harness.h"
#include "quenby/texture_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wld_fuzz::WriteInput(data, size);
  const wld_fuzz::Lua lua;
  lua_State* L = lua.get();
  lua_pushcfunction(L, GetTextureSets);
  lua_pushstring(L, wld_fuzz::InputPath().c_str());
  std::string error;
  if (wld_fuzz::Call(L, 1, 2, error)) {
    wld_fuzz::ListedCodes(L, 1, 2);
  } else if (!wld_fuzz::IsArgError(error, 1, "File is not a valid WLD file")) {
    wld_fuzz::Fail("GetTextureSets raised " + error);
  }
  return 0;
}
