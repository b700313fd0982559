// The drawing library's Lua modules: "cdlua" (the `cd` table: colours,
// constants, canvases and their methods) and "iupluacd" (the contexts that
// draw on iup.canvas elements).
#pragma once

struct lua_State;

namespace cd {

// Makes require "cdlua" and require "iupluacd" load the modules, as the
// installed libraries would, with no file on disk (package.preload).
void preload(lua_State* L);

}  // namespace cd
