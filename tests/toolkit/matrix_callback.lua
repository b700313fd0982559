-- Callback mode with 100,000 lines: value_cb is asked only for the cells in
-- view, also after scrolling to the end; edits reach the script through
-- value_edit_cb; draw_cb gets the cell's rectangle and a canvas value
-- without methods (no drawing library module is loaded), and its answer
-- decides whether the text is drawn.
local t = require("testlib")
t.deadline(50000)

local LINES = 100000
local data = {}  -- the script keeps the values in callback mode
local asked, lowest = 0, math.huge
local mat = iup.matrix{numlin = LINES, numcol = 4, numlin_visible = 10, numcol_visible = 4,
                       rasterwidth0 = 60, rasterheight0 = 20}
function mat:value_cb(l, c)
  asked = asked + 1
  if l > 0 then lowest = math.min(lowest, l) end
  if l == 0 and c == 0 then return "" end
  if l == 0 then return "Col " .. c end
  if c == 0 then return tostring(l) end
  return data[l .. ":" .. c] or ("v" .. l .. "." .. c)
end
local edits = {}
function mat:value_edit_cb(l, c, v)
  edits[#edits + 1] = l .. ":" .. c .. "=" .. v
  data[l .. ":" .. c] = v
end
local draws = {}
function mat:draw_cb(l, c, x1, x2, y1, y2, canvas)
  if l == 3 and c == 2 then
    draws[#draws + 1] = {x1 = x1, x2 = x2, y1 = y1, y2 = y2, canvas = canvas}
    return iup.DEFAULT  -- the script drew the cell: no text
  end
  return iup.IGNORE
end

local dlg = iup.dialog{iup.vbox{mat; margin = "10x10"}; title = "matrix callback"}
dlg:showxy(40, 40)

local function xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end
local function cell_point(l, c)
  local sx, sy = mat.screenposition:match("^(-?%d+),(-?%d+)$")
  local ox, oy = mat["CELLOFFSET" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  local w, h = mat["CELLSIZE" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  return sx + ox + math.floor(w / 2), sy + oy + math.floor(h / 2)
end

-- The cells a full draw may ask for: the ones in view and the titles.
local in_view
local function steps(list) t.steps(300, list, 400) end

steps{
  function()
    local lines = tonumber(mat.numlin_visible)
    t.check(lines >= 10 and lines <= 12, "about NUMLIN_VISIBLE lines in view: " .. lines)
    in_view = (lines + 1) * 5
    t.check(asked > 0 and asked <= 3 * in_view, "value_cb asked only for visible cells: " .. asked)
    t.eq(mat.readonly, "NO", "value_edit_cb makes it editable")
    -- draw_cb: the content rectangle of its cell, a canvas without methods.
    local d = draws[#draws]
    t.check(d, "draw_cb called for 3:2")
    local ox, oy = mat["CELLOFFSET3:2"]:match("^(%d+)x(%d+)$")
    local w, h = mat["CELLSIZE3:2"]:match("^(%d+)x(%d+)$")
    t.eq(d.x1, tonumber(ox), "draw_cb x1")
    t.eq(d.x2, ox + w - 1, "draw_cb x2")
    -- y grows upward (the screen tests of the drawing library check where).
    t.check(d.y1 >= 0, "draw_cb ymin")
    t.eq(d.y2 - d.y1, h - 1, "draw_cb ymax")
    t.eq(type(d.canvas), "userdata", "canvas value")
    t.eq(getmetatable(d.canvas), nil, "canvas has no methods")
    mat.draw_cb = nil
    -- To the end of the matrix with the keyboard: only the last lines are asked for.
    xdo("mousemove " .. table.concat({cell_point(1, 1)}, " ") .. " click 1")
  end,
  function()
    asked, lowest = 0, math.huge
    xdo("key End End End")
  end,
  function()
    t.eq(mat.focuscell, LINES .. ":4", "End End End")
    t.check(asked > 0 and asked <= 3 * in_view, "value_cb asked for the cells in view: " .. asked)
    t.check(lowest > LINES - 20, "only lines near the end were asked for: " .. lowest)
    -- Page Up moves a visible page.
    xdo("key Prior")
  end,
  function()
    local l = tonumber(mat.focuscell:match("^(%d+):"))
    t.check(l < LINES - 5 and l > LINES - 20, "Page Up: " .. l)
    -- Edit a cell: the value goes to value_edit_cb, the script stores it.
    xdo("type --delay 40 'new'")
  end,
  function() xdo("key Return") end,
  function()
    local l = tonumber(mat.focuscell:match("^(%d+):")) - 1
    t.eq(edits[1], l .. ":4=new", "value_edit_cb in callback mode")
    t.eq(mat[l .. ":4"], "new", "the cell reads what value_cb answers")
    t.screenshot("matrix_callback.png")
    -- Lines added and removed in callback mode.
    mat.addlin = "0-5"
    t.eq(mat.numlin, tostring(LINES + 5), "ADDLIN")
    mat.dellin = "1-10"
    t.eq(mat.numlin, tostring(LINES - 5), "DELLIN")
    -- Cells set as attributes are ignored in callback mode.
    mat["2:2"] = "ignored"
    t.eq(mat["2:2"], "v2.2", "L:C reads value_cb")
  end,
}
iup.MainLoop()

-- Without value_edit_cb a callback-mode matrix is read-only.
local ro = iup.matrix{numlin = 3, numcol = 2}
function ro:value_cb(l, c) return l .. "," .. c end
local dlg2 = iup.dialog{ro; title = "matrix read-only"}
dlg2:map()
t.eq(ro.readonly, "YES", "callback mode without value_edit_cb")
dlg2:destroy()
dlg:destroy()
