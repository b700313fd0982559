#include "host/host.h"

#include <cstdio>

#include "host/lua_heap.h"
#include "iup.h"

namespace {

// lua_tolstring gives no text for an error value that is neither a string
// nor a number (a table, a boolean, nil); print a fixed one in its place.
const char* ErrorText(lua_State* L) {
  const char* text = lua_tolstring(L, -1, nullptr);
  return text != nullptr ? text : "(error object is not a string)";
}

}  // namespace

int RunHost(std::span<const NativeFunction> globals, bool print_before) {
  LuaHeap heap;  // outlives the state
  lua_State* L = NewLuaState(heap);
  if (L == nullptr) {
    std::printf("Error: Could not load interpreter.\n");
    return 1;
  }
  luaL_openlibs(L);
  for (const NativeFunction& global : globals) {
    lua_pushcclosure(L, global.function, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, global.name);
  }
  if (print_before) std::printf("before\n");

  // The toolkit opens before its binding, so the binding reports it as
  // opened from outside and leaves it open when the script closes it; the
  // additional controls are then the host's to open.
  IupOpen(nullptr, nullptr);
  IupControlsOpen();
  iuplua_open(L);
  iupcontrolslua_open(L);

  if (luaL_loadfile(L, "main.lua") != 0) {
    std::printf("Error: Could not load script: %s\n", ErrorText(L));
    lua_close(L);
    return 1;
  }
  if (lua_pcall(L, 0, 0, 0) != 0) std::printf("Runtime error: %s\n", ErrorText(L));
  lua_close(L);
  return 0;
}
