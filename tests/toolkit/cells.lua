-- Cells: the grid comes from the callbacks (nlines_cb, ncols_cb,
-- height_cb, width_cb), draw_cb is asked for the cells in view with their
-- rectangles (as LIMITSL:C has them, y growing upward) and a canvas
-- without methods (no drawing library module is loaded), spans
-- join cells, non-scrollable lines and columns stay while the rest
-- scrolls (ORIGIN, FULL_VISIBLE, FIRST_LINE/FIRST_COL, the wheel with
-- scrolling_cb), and real clicks and moves reach mouseclick_cb and
-- mousemotion_cb.
local t = require("testlib")
t.deadline(30000)

t.eq(iup.GetClassName(iup.cells{}), "cells", "class name")
local c0 = iup.cells{}
local defaults = {boxed = "YES", clipped = "YES", bufferize = "NO", non_scrollable_lines = "0",
                  non_scrollable_cols = "0", scrollbar = "YES", bgcolor = "255 255 255"}
for name, want in pairs(defaults) do t.eq(c0[name], want, "default " .. name) end
local cases = {
  {"boxed", "NO", "NO"}, {"clipped", "NO", "NO"}, {"non_scrollable_lines", 2, "2"},
  {"non_scrollable_cols", 1, "1"}, {"bgcolor", "1 2 3", "1 2 3"}, {"bgcolor", "sky", "1 2 3"},
  {"bufferize", "YES", "YES"},
}
for i, c in ipairs(cases) do
  c0[c[1]] = c[2]
  t.eq(c0[c[1]], c[3], "case " .. i .. " (" .. c[1] .. ")")
end
c0:destroy()

-- 30 lines of 20 pixels (the first 30), 12 columns of 50.
local cells = iup.cells{rastersize = "320x220", non_scrollable_lines = 1, non_scrollable_cols = 1,
                        bgcolor = "200 220 255"}
function cells:nlines_cb() return 30 end
function cells:ncols_cb() return 12 end
function cells:height_cb(l) return l == 1 and 30 or 20 end
function cells:width_cb() return 50 end
local drawn = {}
function cells:draw_cb(l, c, xmin, xmax, ymin, ymax, canvas)
  drawn[l .. ":" .. c] = {xmin, xmax, ymin, ymax}
  t.eq(type(canvas), "userdata", "canvas value")
  t.eq(getmetatable(canvas), nil, "canvas without methods")
end
function cells:hspan_cb(l, c) return (l == 2 and c == 2) and 2 or 1 end
function cells:vspan_cb() return 1 end
local log = {}
local function note(...) log[#log + 1] = table.concat({...}, " ") end
function cells:mouseclick_cb(button, pressed, l, c, x, y, status)
  note("click", button == iup.BUTTON1 and "b1" or button, pressed, l, c, x, y, iup.isbutton1(status) and "1" or "-")
end
local moves = {}
function cells:mousemotion_cb(l, c, x, y) moves[#moves + 1] = {l, c, x, y} end
function cells:scrolling_cb(l, c) note("scrolling", l, c) end

local plain = iup.cells{rastersize = "100x60", scrollbar = "NO", origin = "4:2"}
local dlg = iup.dialog{iup.hbox{cells, plain; margin = "10x10", gap = 10}; title = "cells"}
dlg:showxy(40, 40)

-- LIMITS and draw_cb's rectangles count y upward from the area's bottom
-- row; the checks below count rows from the top. H, the area's height, is
-- where the first (fixed) line's top row lies.
local H
local function raw_limits(l, c)
  local a, b, y1, y2 = cells["LIMITS" .. l .. ":" .. c]:match("^(-?%d+):(-?%d+):(-?%d+):(-?%d+)$")
  return {tonumber(a), tonumber(b), tonumber(y1), tonumber(y2)}
end
local function from_top(r) return {r[1], r[2], H - 1 - r[4], H - 1 - r[3]} end
local function limits(l, c) return from_top(raw_limits(l, c)) end
local function same(a, b, what) t.eq(table.concat(a, ","), table.concat(b, ","), what) end
local function xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end
local function screen(x, y)
  local sx, sy = cells.screenposition:match("^(-?%d+),(-?%d+)$")
  return string.format("%d %d", sx + x, sy + y)
end

t.steps(250, {
  function()
    t.screenshot("cells.png")
    H = raw_limits(1, 1)[4] + 1
    t.check(H > 180 and H <= 220, "the area's height (220 less a scroll bar): " .. H)
    same(limits(1, 1), {0, 49, 0, 29}, "LIMITS of the first cell")
    same(limits(3, 2), {50, 99, 50, 69}, "LIMITS below the taller first line")
    same(drawn["3:2"], raw_limits(3, 2), "draw_cb gets the cell's rectangle")
    same(from_top(drawn["2:2"]), {50, 149, 30, 49}, "a cell spanning two columns")
    t.eq(drawn["2:3"], nil, "the cell it covers is not drawn")
    t.check(drawn["9:5"] and not drawn["15:5"] and not drawn["3:9"], "only cells in view are drawn")
    t.eq(cells.first_line, "2", "FIRST_LINE")
    t.eq(cells.first_col, "2", "FIRST_COL")
    t.eq(plain.origin, "4:2", "ORIGIN set before map, without scroll bars (the defaults: 10 by 10)")
    -- The background and the boxes.
    local sx, sy = cells.screenposition:match("^(-?%d+),(-?%d+)$")
    local seen = t.colors(sx + 60, sy + 52, 30, 30)
    t.check(seen["#C8DCFF"] and seen["#000000"], "BGCOLOR and black boxes")
    drawn = {}
    cells.origin = "11:5"
  end,
  function()
    t.eq(cells.first_line, "11", "ORIGIN sets the first line")
    t.eq(cells.first_col, "5", "and the first column")
    same(limits(11, 5), {50, 99, 30, 49}, "the origin cell follows the fixed ones")
    same(limits(1, 1), {0, 49, 0, 29}, "non-scrollable cells stay")
    t.check(drawn["1:5"] and drawn["11:1"] and drawn["1:1"] and drawn["11:5"], "fixed and scrolled cells drawn")
    t.eq(drawn["2:2"], nil, "cells scrolled out are not drawn")
    cells.full_visible = "30:12"
    local l = limits(30, 12)
    local w, h = cells.rastersize:match("^(%d+)x(%d+)$")
    t.check(l[2] < tonumber(w) and l[2] > tonumber(w) - 80 and l[4] < tonumber(h) and l[4] > tonumber(h) - 60,
            "FULL_VISIBLE brings the last cell into view: " .. table.concat(l, ","))
    cells.origin = "2:2"
    log = {}
    -- A real click in cell 3:2, at 10,5 into it.
    xdo("mousemove " .. screen(60, 55) .. " click 1")
  end,
  function()
    t.eq(table.concat(log, "; "), "click b1 1 3 2 60 55 1; click b1 0 3 2 60 55 1", "mouseclick_cb press and release")
    t.check(#moves > 0, "mousemotion_cb")
    local m = moves[#moves]
    t.eq(table.concat(m, ","), "3,2,60,55", "mousemotion_cb line, column, x, y")
    log = {}
    xdo("click 5")
  end,
  function()
    t.eq(log[1]:match("^scrolling"), "scrolling", "the wheel scrolls: " .. table.concat(log, "; "))
    local l = tonumber(log[#log]:match("^scrolling (%d+) "))
    t.eq(cells.first_line, tostring(l), "scrolling_cb gets the first visible line")
    t.check(l > 2, "scrolled down")
  end,
})
iup.MainLoop()
dlg:destroy()
