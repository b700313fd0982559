-- The colorbar: defaults (the image colours for cells), round trips and
-- refused values; then clicks, right clicks, Shift+right clicks and double
-- clicks on cells and the preview, and the keyboard, with select_cb,
-- extended_cb, cell_cb and switch_cb and what they answer; and the colours
-- really on the screen.
local t = require("testlib")
t.deadline(40000)

t.eq(iup.GetClassName(iup.colorbar{}), "colorbar", "class name")
local c = iup.colorbar{}
local defaults = {
  num_cells = "16", count = "16", num_parts = "1", orientation = "VERTICAL", show_preview = "YES",
  show_secondary = "NO", primary_cell = "0", secondary_cell = "15", squared = "YES",
  shadowed = "YES", flat = "NO", flatcolor = "0 0 0", bufferize = "NO", focusselect = "NO",
  cell0 = "0 0 0", cell1 = "128 0 0", cell7 = "192 192 192", cell9 = "255 0 0",
  cell15 = "255 255 255", transparency = false, preview_size = false,
}
for name, want in pairs(defaults) do t.eq(c[name], want or nil, "default " .. name) end
local cases = {
  {"cell3", "1 2 3", "1 2 3"},
  {"cell3", "blue", "1 2 3"},       -- not a colour
  {"num_cells", 40, "40"},
  {"num_cells", 300, "40"},         -- at most 256
  {"count", 5, "40"},               -- read-only
  {"cell39", "9 9 9", "9 9 9"},
  {"primary_cell", 39, "39"},
  {"primary_cell", 40, "39"},       -- past the last cell
  {"secondary_cell", 0, "0"},
  {"num_parts", 4, "4"},
  {"preview_size", 30, "30"},
  {"show_preview", "NO", "NO"},
  {"preview_size", nil, nil},        -- went with the preview
  {"transparency", "255 255 255", "255 255 255"},
  {"orientation", "HORIZONTAL", "HORIZONTAL"},
}
for i, k in ipairs(cases) do
  c[k[1]] = k[2]
  t.eq(c[k[1]], k[3], "case " .. i .. " (" .. k[1] .. ")")
end
t.eq(c.preview_size, nil, "SHOW_PREVIEW=NO resets PREVIEW_SIZE")
c:destroy()

local note, take = t.recorder()

-- Two rows of eight, the preview (60 pixels) at the left.
local bar = iup.colorbar{orientation = "HORIZONTAL", num_parts = 2, show_secondary = "YES",
                         preview_size = 60, squared = "NO", rastersize = "300x80"}
function bar:select_cb(cell, kind)
  note("select", cell, kind == iup.PRIMARY and "primary" or kind == iup.SECONDARY and "secondary" or kind)
  if cell == 5 then return iup.IGNORE end
end
function bar:extended_cb(cell) note("extended", cell) end
function bar:cell_cb(cell)
  note("cell", cell)
  return "10 20 30"
end
function bar:switch_cb(p, s) note("switch", p, s) end
local vbar = iup.colorbar{rastersize = "60x200", num_cells = 8, cell7 = "100 150 200",
                          transparency = "0 0 0", flat = "YES"}
local dlg = iup.dialog{iup.hbox{bar, vbar; margin = "10x10", gap = 10}; title = "colorbar"}
dlg:showxy(40, 40)

-- The centre of cell i (rows of eight after the preview), or a point of
-- the preview (fractions of it).
local function origin()
  local x, y = bar.screenposition:match("^(-?%d+),(-?%d+)$")
  return tonumber(x), tonumber(y)
end
local function cell_point(i)
  local x, y = origin()
  local cw, ch = (300 - 6 - 60) / 8, (80 - 6) / 2
  return math.floor(x + 3 + 60 + (i % 8 + 0.5) * cw), math.floor(y + 3 + (math.floor(i / 8) + 0.5) * ch)
end
local function preview_point(fx, fy)
  local x, y = origin()
  return math.floor(x + 3 + 60 * fx), math.floor(y + 3 + 74 * fy)
end
local function xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end
local function at(x, y) return string.format("mousemove %d %d ", x, y) end

t.steps(250, {
  function()
    t.screenshot("colorbar.png")
    -- What is drawn: red in cell 9, the primary colour (black) in the
    -- preview, chequers for the transparent cell of the other bar.
    local x, y = cell_point(9)
    t.check(t.colors(x - 3, y - 3, 6, 6)["#FF0000"], "cell 9 is red")
    x, y = preview_point(0.25, 0.25)
    t.check(t.colors(x, y, 4, 4)["#000000"], "the preview shows the primary colour")
    local vx, vy = vbar.screenposition:match("^(-?%d+),(-?%d+)$")
    local seen = t.colors(vx + 5, vy + 70, 50, 120)
    t.check(seen["#6496C8"], "CELLn colour drawn")
    t.check(seen["#FFFFFF"] and seen["#BFBFBF"] and not seen["#000000"], "the TRANSPARENCY colour is chequered")
    xdo(at(cell_point(9)) .. "click 1")
  end,
  function()
    t.eq(take(), "select 9 primary", "left click")
    t.eq(bar.primary_cell, "9", "PRIMARY_CELL")
    xdo(at(cell_point(2)) .. "click 3")
  end,
  function()
    t.eq(take(), "select 2 secondary", "right click")
    t.eq(bar.secondary_cell, "2", "SECONDARY_CELL")
    xdo(at(cell_point(4)) .. "keydown shift click 3 keyup shift")
  end,
  function()
    t.eq(take(), "extended 4", "Shift+right click")
    t.eq(bar.secondary_cell, "2", "not a selection")
    xdo(at(cell_point(5)) .. "click 1")
  end,
  function()
    t.eq(take(), "select 5 primary", "asked")
    t.eq(bar.primary_cell, "9", "select_cb IGNORE keeps the selection")
    xdo(at(cell_point(3)) .. "click --repeat 2 --delay 60 1")
  end,
  function()
    t.eq(take(), "select 3 primary; select 3 primary; cell 3", "double click")
    t.eq(bar.cell3, "10 20 30", "cell_cb's colour")
    xdo(at(preview_point(0.9, 0.1)) .. "click --repeat 2 --delay 60 1")
  end,
  function()
    t.eq(take(), "switch 3 2", "double click in the preview, outside its cells")
    t.eq(bar.primary_cell, "2", "switched")
    t.eq(bar.secondary_cell, "3", "switched")
    xdo(at(preview_point(0.2, 0.2)) .. "click --repeat 2 --delay 60 1")
  end,
  function()
    t.eq(take(), "cell 2", "double click on the primary preview cell")
    -- The keyboard, from the cell clicked last (3).
    xdo("key Home Right Down space ctrl+space shift+space shift+Return")
  end,
  function()
    t.eq(take(), "select 9 primary; select 9 secondary; extended 9; cell 9", "keys")
    xdo("key End")
  end,
  function()
    bar.focusselect = "YES"
    xdo("key Left")
  end,
  function()
    t.eq(take(), "select 14 primary", "FOCUSSELECT")
    t.eq(bar.primary_cell, "14", "the focus selects")
  end,
})
iup.MainLoop()
dlg:destroy()
