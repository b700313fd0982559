// The drawing library's Lua modules: "cdlua" (the `cd` table: colours,
// constants, canvases and their methods) and "iupluacd" (the contexts that
// draw on iup.canvas elements).
#pragma once

struct lua_State;

namespace cd {

// The openers of require "cdlua" and require "iupluacd", which the toolkit
// lists among its built-in modules (no file on disk, as the installed
// libraries would be found).
int open_cdlua(lua_State* L);
int open_iupluacd(lua_State* L);

}  // namespace cd
