// The entry points that a host calls at start-up.
#include "iup.h"

#include "binding.h"
#include "cd/lua.h"

namespace {
bool g_open = false;
bool g_binding_opened_it = false;  // the "INTERNAL" case
bool g_controls_bound = false;     // iupcontrolslua_open has run

// --- Modules that `require` finds built in --------------------------------
// Scripts start with require "iuplua" and the like; these answer without a
// module file on disk, each with what the installed module returns.

int iuplua_module(lua_State* L) {
  tk::push_iup(L);
  return 1;
}

int iupluacontrols_module(lua_State* L) {
  if (!g_controls_bound) iupcontrolslua_open(L);
  tk::push_iup(L);
  return 1;
}

// The library of stock images ("IUP_FileOpen", ...) is not part of this
// layer: the module loads and iup.ImageLibOpen does nothing, so that its
// names name no image.
int iupluaimglib_module(lua_State* L) {
  tk::push_iup(L);
  lua_pushcfunction(L, [](lua_State*) { return 0; });
  lua_setfield(L, -2, "ImageLibOpen");
  return 1;
}

// One line per module: its name and the function that opens it.
const luaL_Reg builtin_modules[] = {
    {"iuplua", iuplua_module},
    {"iupluacontrols", iupluacontrols_module},
    {"iupluaimglib", iupluaimglib_module},
    {"cdlua", cd::open_cdlua},
    {"iupluacd", cd::open_iupluacd},
    {nullptr, nullptr},
};

// Sets package.<field>[name] to the value at the top, which it pops.
void set_package_field(lua_State* L, const char* field, const char* name) {
  const int value = lua_gettop(L);
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, field);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, value);
      lua_setfield(L, -2, name);
    }
  }
  lua_settop(L, value - 1);
}

void register_modules(lua_State* L) {
  for (const luaL_Reg* m = builtin_modules; m->name; ++m) {
    lua_pushcfunction(L, m->func);
    set_package_field(L, "preload", m->name);
  }
}

// A part of the binding that is open counts as loaded already.
void mark_loaded(lua_State* L, const char* name) {
  tk::push_iup(L);
  set_package_field(L, "loaded", name);
}

}  // namespace

namespace tk {

void close_toolkit() {
  destroy_all();
  g_open = false;
}

}  // namespace tk

extern "C" int IupOpen(int* argc, char*** argv) {
  if (g_open) return IUP_OPENED;
  if (!gtk_init_check(argc, argv)) return IUP_ERROR;
  g_open = true;
  return IUP_NOERROR;
}

extern "C" int IupControlsOpen(void) {
  if (!g_open) return IUP_ERROR;
  tk::register_additional();
  return IUP_NOERROR;
}

// When the host opened the toolkit first, IupOpen answers IUP_OPENED and the
// binding only uses it ("EXTERNAL"); otherwise the binding opens it itself
// ("INTERNAL") and iup.Close may close it again. A toolkit that cannot open
// is a Lua error, raised here outside any protected call.
extern "C" int iuplua_open(lua_State* L) {
  const int r = IupOpen(nullptr, nullptr);
  if (r == IUP_ERROR) return luaL_error(L, "cannot open the user-interface toolkit (no display?)");
  g_binding_opened_it = r != IUP_OPENED;
  tk::open_binding(L, g_binding_opened_it ? "INTERNAL" : "EXTERNAL");
  register_modules(L);
  mark_loaded(L, "iuplua");
  return 0;
}

// In the "INTERNAL" case the binding makes the additional controls usable
// itself; in the "EXTERNAL" one that is the host's IupControlsOpen.
extern "C" int iupcontrolslua_open(lua_State* L) {
  if (g_binding_opened_it) IupControlsOpen();
  tk::open_additional_binding(L);
  g_controls_bound = true;
  mark_loaded(L, "iupluacontrols");
  return 0;
}
