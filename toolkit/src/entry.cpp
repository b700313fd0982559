// Placeholder entry points; the element model and the binding replace them.
#include "iup.h"

#include <gtk/gtk.h>
#include <lua5.1/lua.hpp>

static bool g_opened = false;

extern "C" int IupOpen(int*, char***) {
  if (g_opened) return IUP_OPENED;
  if (!gtk_init_check(nullptr, nullptr)) return IUP_ERROR;
  g_opened = true;
  return IUP_NOERROR;
}

extern "C" int IupControlsOpen(void) { return IUP_NOERROR; }

extern "C" int iuplua_open(lua_State* L) {
  if (!g_opened) return luaL_error(L, "IUP: cannot open the toolkit");
  lua_newtable(L);
  lua_pushstring(L, "EXTERNAL");
  lua_setfield(L, -2, "_IUPOPEN_CALL");
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_GLOBALSINDEX, "iup");
  lua_getfield(L, LUA_GLOBALSINDEX, "package");
  lua_getfield(L, -1, "loaded");
  lua_pushvalue(L, -3);
  lua_setfield(L, -2, "iuplua");
  lua_pop(L, 3);
  return 0;
}

extern "C" int iupcontrolslua_open(lua_State*) { return 0; }
