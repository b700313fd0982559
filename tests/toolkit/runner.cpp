// Runs one toolkit test script: opens Lua, its standard libraries and the
// toolkit exactly as a host does, then runs the script with the remaining
// command-line arguments as the chunk's arguments. A script fails by raising
// an error (exit code 1) or by calling os.exit with a non-zero code.
#include "iup.h"

#include <cstdio>
#include <lua5.1/lua.hpp>

static int traceback(lua_State* L) {
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s script.lua [args...]\n", argv[0]);
    return 2;
  }
  lua_State* L = luaL_newstate();
  if (!L) return 2;
  luaL_openlibs(L);
  IupOpen(nullptr, nullptr);
  IupControlsOpen();
  iuplua_open(L);
  iupcontrolslua_open(L);

  lua_pushcfunction(L, traceback);
  if (luaL_loadfile(L, argv[1]) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_close(L);
    return 1;
  }
  for (int i = 2; i < argc; ++i) lua_pushstring(L, argv[i]);
  const int rc = lua_pcall(L, argc - 2, 0, 1);
  if (rc != 0) std::fprintf(stderr, "FAIL: %s\n", lua_tostring(L, -1));
  lua_close(L);
  return rc == 0 ? 0 : 1;
}
