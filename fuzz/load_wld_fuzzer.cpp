// LoadWLD over any file: it raises "Given file is not a valid WLD file" or
// lists frag data tables with only their own keys, each "offset" naming a
// word inside the file that holds the table's "flag". Writing a listed
// "flag" back at its "offset" leaves the file as it was.
#include <cstring>

#include "fuzz/harness.h"
#include "ostrel/natives.h"

namespace {

constexpr const char* kKeys[] = {"name",   "offset", "header_flag", "flag",  "other_flag",
                                 "float1", "float2", "pair_u",      "pair_f"};

// Checks the frag data table on top of the stack; gives its "offset", or -1
// when it has none.
lua_Integer CheckFragData(lua_State* L, const uint8_t* data, size_t size) {
  if (!lua_istable(L, -1)) wld_fuzz::Fail("a listed entry is no table");
  for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1)) {
    if (lua_type(L, -2) != LUA_TSTRING) wld_fuzz::Fail("a key that is no string");
    const char* key = lua_tostring(L, -2);
    bool known = false;
    for (const char* k : kKeys) known = known || std::strcmp(k, key) == 0;
    if (!known) wld_fuzz::Fail(std::string("an unknown key ") + key);
    const int want = std::strcmp(key, "name") == 0 ? LUA_TSTRING : LUA_TNUMBER;
    if (lua_type(L, -1) != want) wld_fuzz::Fail(std::string("a value of the wrong type under ") + key);
  }
  lua_getfield(L, -1, "offset");
  const bool has_offset = !lua_isnil(L, -1);
  const lua_Integer offset = lua_tointeger(L, -1);
  lua_getfield(L, -2, "flag");
  const bool has_flag = !lua_isnil(L, -1);
  const lua_Integer flag = lua_tointeger(L, -1);
  lua_pop(L, 2);
  if (!has_offset) return -1;
  if (!has_flag || offset < 0 || static_cast<uint64_t>(offset) + 4 > size) wld_fuzz::Fail("an offset outside the file");
  const uint8_t* word = data + offset;
  const uint32_t bits = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
  if (flag != static_cast<int32_t>(bits)) wld_fuzz::Fail("a flag that is not the word at its offset");
  return offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wld_fuzz::WriteInput(data, size);
  const wld_fuzz::Lua lua;
  lua_State* L = lua.get();
  const std::string& path = wld_fuzz::InputPath();
  lua_pushcfunction(L, LoadWLD);
  lua_pushstring(L, path.c_str());
  std::string error;
  if (!wld_fuzz::Call(L, 1, 1, error)) {
    if (!wld_fuzz::IsArgError(error, 1, "Given file is not a valid WLD file")) wld_fuzz::Fail("LoadWLD raised " + error);
    return 0;
  }
  if (!lua_istable(L, 1)) wld_fuzz::Fail("LoadWLD gave no table");
  const int n = static_cast<int>(lua_objlen(L, 1));
  int written_back = 0;  // the entry whose flag goes back
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 1, i);
    if (CheckFragData(L, data, size) >= 0 && written_back == 0) written_back = i;
    lua_pop(L, 1);
  }
  if (written_back != 0) {
    lua_pushcfunction(L, WriteFlag);
    lua_pushstring(L, path.c_str());
    lua_rawgeti(L, 1, written_back);
    lua_getfield(L, -1, "flag");
    if (!wld_fuzz::Call(L, 3, 0, error)) wld_fuzz::Fail("WriteFlag raised " + error);
    if (wld_test::ReadFile(path) != wld_fuzz::Bytes(data, data + size)) wld_fuzz::Fail("writing a flag back changed the file");
  }
  return 0;
}
