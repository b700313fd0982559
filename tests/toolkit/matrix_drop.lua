-- The matrix's drop-down editor (drop_cb fills the list it is given,
-- dropcheck_cb shows the arrow that opens it, dropselect_cb hears the
-- choices) with real clicks and keys, and FITTOSIZE.
local t = require("testlib")
t.deadline(30000)

local note, take = t.recorder()
local mat = iup.matrix{numlin = 3, numcol = 2, numlin_visible = 3, numcol_visible = 2, expand = "YES",
                       ["0:1"] = "Name", ["0:2"] = "Colour", ["1:0"] = "1", ["2:0"] = "2", ["3:0"] = "3",
                       ["1:1"] = "apple", ["1:2"] = "Red", ["2:2"] = "Green"}
local answer = iup.DEFAULT  -- what dropselect_cb answers for a chosen item
function mat:dropcheck_cb(l, c) return c == 2 and iup.DEFAULT or iup.IGNORE end
function mat:drop_cb(drop, l, c)
  if c ~= 2 then return iup.IGNORE end
  note("drop", l, c, drop.previousvalue)
  drop[1], drop[2], drop[3] = "Red", "Green", "Blue"
  drop.value = 2
  return iup.DEFAULT
end
function mat:dropselect_cb(l, c, drop, text, item, state)
  note("select", l, c, text, item, state, iup.GetClassName(drop))
  if state == 1 then return answer end
end
function mat:value_edit_cb(l, c, v) note("edit", l, c, v) end
local dlg = iup.dialog{mat; title = "matrix drop", rastersize = "420x200"}
dlg:showxy(40, 40)

local function cell(l, c)
  local sx, sy = mat.screenposition:match("^(%d+),(%d+)$")
  local ox, oy = mat["CELLOFFSET" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  local w, h = mat["CELLSIZE" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  return sx + ox, sy + oy, tonumber(w), tonumber(h)
end
-- The room right of the last column's content. Fitted, it is only the
-- cell's inset and the place kept for the vertical scrollbar.
local FITTED = 22
local function fit_gap()
  local sx = tonumber(mat.screenposition:match("^(%d+)"))
  local x, _, w = cell(0, 2)
  return tonumber(mat.rastersize:match("^(%d+)")) - (x - sx + w)
end

t.steps(400, {
  function()
    t.xdo("windowfocus --sync " .. t.windows("matrix drop")[1])
    -- A click on the arrow of cell 1:2 opens the drop-down at once.
    local x, y, w, h = cell(1, 2)
    t.xdo(string.format("mousemove %d %d click 1", x + w - 5, y + math.floor(h / 2)))
  end,
  function()
    t.screenshot("matrix_drop.png")
    t.eq(take(), "drop 1 2 Red", "drop_cb with PREVIOUSVALUE")
    answer = iup.CONTINUE
    t.xdo("key Down Return")
  end,
  function()
    t.eq(take(), "select 1 2 Green 2 0 list; select 1 2 Blue 3 1 list; edit 1 2 Blue",
         "dropselect_cb, then CONTINUE ends the edit with the item")
    t.eq(mat["1:2"], "Blue", "the cell's new value")
    t.eq(mat.focuscell, "2:2", "the focus moved on, as after Enter")
    -- Enter on a drop cell: the drop-down, closed; a choice that is not
    -- CONTINUE goes on editing, Esc drops it.
    answer = iup.DEFAULT
    t.xdo("key Return")
  end,
  function() t.xdo("key Down") end,
  function()
    t.eq(take(), "drop 2 2 Green; select 2 2 Green 2 0 list; select 2 2 Blue 3 1 list", "a choice")
    t.eq(mat.editmode, "YES", "still editing")
    t.xdo("key Escape")
  end,
  function()
    t.eq(take(), "", "Esc: no new value")
    t.eq(mat["2:2"], "Green", "the value stayed")
    -- A cell that drop_cb leaves to the text editor.
    mat.focuscell = "1:1"
    t.xdo("key Return ctrl+a")
    t.xdo("type pear")
    t.xdo("key Return")
  end,
  function()
    t.eq(take(), "edit 1 1 pear", "text edit")
    t.check(fit_gap() > 40, "room left before FITTOSIZE: " .. fit_gap())
    mat.fittosize = "COLUMNS"
  end,
  function()
    t.check(fit_gap() >= 0 and fit_gap() <= FITTED, "the columns fill the matrix: " .. fit_gap())
    t.eq(dlg.rastersize, "420x200", "the dialog kept its size")
    dlg.rastersize = "520x200"
  end,
  function()
    mat.fittosize = "YES"
  end,
  function()
    t.check(fit_gap() >= 0 and fit_gap() <= FITTED, "and again at the new size: " .. fit_gap())
    t.eq(dlg.rastersize, "520x200", "the dialog kept its new size")
    t.screenshot("matrix_fit.png")
  end,
})
iup.MainLoop()
dlg:destroy()
