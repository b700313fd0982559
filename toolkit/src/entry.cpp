// The entry points that a host calls at start-up.
#include "iup.h"

#include "binding.h"
#include "cd/lua.h"

namespace {
bool g_open = false;
bool g_binding_opened_it = false;  // the "INTERNAL" case
}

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
  // The drawing library's modules come with the toolkit's binding, for
  // require "cdlua" and require "iupluacd".
  cd::preload(L);
  return 0;
}

// In the "INTERNAL" case the binding makes the additional controls usable
// itself; in the "EXTERNAL" one that is the host's IupControlsOpen.
extern "C" int iupcontrolslua_open(lua_State* L) {
  if (g_binding_opened_it) IupControlsOpen();
  tk::open_additional_binding(L);
  return 0;
}
