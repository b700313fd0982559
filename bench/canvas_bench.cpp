// Redraws of a 2000x2000 iup.canvas whose action draws 10,000 primitives
// through the drawing library's Lua module: the whole way a script's redraw
// goes (the Lua calls, cairo, the canvas shown on the X server). One mixed
// set and one set per kind of primitive (boxes also filled with a 64x64
// pattern); items_per_second counts primitives. Needs a display with room
// for the canvas:
//
//   xvfb-run -a -s "-screen 0 2048x2048x24" build/bin/canvas_bench
#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <lua5.1/lua.hpp>

#include <cstdio>

#include "iup.h"

namespace {

// Deterministic positions (a small generator, so every run draws the same).
const char* const SCRIPT = R"lua(
require "iupluacd"
local N, SIZE = 10000, 2000
local seed = 1
local function rnd(n) seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n end
local colors = {cd.RED, cd.GREEN, cd.BLUE, cd.BLACK, cd.DARK_CYAN, cd.DARK_MAGENTA}
local kind = "mixed"
local cnv = iup.canvas{rastersize = SIZE .. "x" .. SIZE, border = "NO"}
local c
local draw = {
  line = function(i) c:Line(rnd(SIZE), rnd(SIZE), rnd(SIZE), rnd(SIZE)) end,
  box = function(i) local x, y = rnd(SIZE), rnd(SIZE); c:Box(x, x + rnd(60), y, y + rnd(60)) end,
  arc = function(i) c:Sector(rnd(SIZE), rnd(SIZE), 20 + rnd(60), 20 + rnd(60), rnd(360), rnd(360)) end,
  text = function(i) c:Text(rnd(SIZE), rnd(SIZE), "label " .. i) end,
  mark = function(i) c:Mark(rnd(SIZE), rnd(SIZE)) end,
}
draw.pattern = draw.box
local pattern = cd.CreatePattern(64, 64)
for i = 0, 64 * 64 - 1 do pattern[i] = colors[i % #colors + 1] end
local mixed = {"line", "line", "line", "line", "box", "box", "box", "arc", "text", "mark"}
function cnv:action()
  c = c or cd.CreateCanvas(cd.IUP, self)
  c:Activate()
  c:Clear()
  seed = 1
  if kind == "pattern" then c:Pattern(pattern) else c:InteriorStyle(cd.SOLID) end
  for i = 1, N do
    c:Foreground(colors[i % #colors + 1])
    draw[kind == "mixed" and mixed[i % #mixed + 1] or kind](i)
  end
end
local dlg = iup.dialog{cnv; title = "canvas bench"}
dlg:showxy(0, 0)
for _ = 1, 20 do iup.LoopStep() end
function redraw(k)
  kind = k
  iup.Redraw(cnv, 0)
end
)lua";

lua_State* L = nullptr;

void Redraw(benchmark::State& state, const char* kind) {
  for (auto _ : state) {
    lua_getglobal(L, "redraw");
    lua_pushstring(L, kind);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      return;
    }
    // Until the X server has the pixels.
    gdk_display_sync(gdk_display_get_default());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK_CAPTURE(Redraw, mixed, "mixed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Redraw, lines, "line")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Redraw, boxes, "box")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Redraw, patterned_boxes, "pattern")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Redraw, sectors, "arc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Redraw, texts, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Redraw, marks, "mark")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  L = luaL_newstate();
  luaL_openlibs(L);
  if (IupOpen(nullptr, nullptr) != IUP_NOERROR) {
    std::fprintf(stderr, "canvas_bench: no display\n");
    return 1;
  }
  iuplua_open(L);
  if (luaL_dostring(L, SCRIPT) != 0) {
    std::fprintf(stderr, "canvas_bench: %s\n", lua_tostring(L, -1));
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  lua_close(L);
  return 0;
}
