-- The matrix's attributes: defaults, round trips before and after mapping,
-- cells as "L:C" and through setcell/getcell, sizes, marks, and lines and
-- columns added and removed with their cells and attributes.
local t = require("testlib")

t.eq(iup.GetClassName(iup.matrix{}), "matrix", "class name")

local mat = iup.matrix{numlin = 4, numcol = 3}
local defaults = {
  numlin_visible = "3", numcol_visible = "4", focuscell = "1:1", focus_cell = "1:1",
  markmode = "NO", markmultiple = "NO", markarea = "CONTINUOUS", readonly = "NO",
  expand = "YES", widthdef = "80", heightdef = "8", editmode = "NO", usetitlesize = "NO",
  alignment0 = "ALEFT", alignment1 = "ACENTER", alignmentlin0 = "ACENTER", marked = false,
}
for name, want in pairs(defaults) do
  t.eq(mat[name], want or nil, "default " .. name)
end

-- {field written, value, field read, expected}
local cases = {
  {"1:1", "one", "1:1", "one"},
  {"0:2", "Title 2", "0:2", "Title 2"},
  {"3:0", "Line 3", "3:0", "Line 3"},
  {"2:3", 42, "2:3", "42"},
  {"alignment2", "ARIGHT", "ALIGNMENT2", "ARIGHT"},
  {"bgcolor1:2", "255 0 0", "BGCOLOR1:2", "255 0 0"},
  {"bgcolor2:*", "0 255 0", "BGCOLOR2:*", "0 255 0"},
  {"fgcolor*:3", "0 0 255", "FGCOLOR*:3", "0 0 255"},
  {"mask1:3", "[01]*", "MASK1:3", "[01]*"},
  {"mask*:1", iup.MASK_UINT, "MASK*:1", "/d+"},
  {"readonly", "YES", "READONLY", "YES"},
  {"readonly", "NO", "READONLY", "NO"},
  {"numlin_visible", 5, "NUMLIN_VISIBLE", "5"},
  {"numcol_visible", 3, "NUMCOL_VISIBLE", "3"},
  {"focuscell", "2:3", "FOCUSCELL", "2:3"},
  {"focus_cell", "3:1", "FOCUSCELL", "3:1"},
  {"markmode", "CELL", "MARKMODE", "CELL"},
}
local function round_trips(when)
  for i, c in ipairs(cases) do
    local set, value, get, want = unpack(c)
    mat[set] = value
    t.eq(mat[get], want, when .. " case " .. i .. " (" .. set .. ")")
  end
end
round_trips("unmapped")

-- setcell and getcell are the same cells.
mat:setcell(4, 3, "via setcell")
t.eq(mat["4:3"], "via setcell", "setcell")
t.eq(mat:getcell(1, 1), "one", "getcell")
t.eq(mat:getcell(4, 2), nil, "empty cell")
t.check(not pcall(function() iup.button{}:setcell(1, 1, "x") end), "setcell is the matrix's")
t.check(not pcall(function() mat:getcell("x", 1) end), "getcell checks its arguments")

-- Cells past NUMLIN/NUMCOL are kept until the matrix maps, then dropped.
mat["9:1"] = "beyond"
t.eq(mat["9:1"], "beyond", "unmapped matrix keeps every cell")
local dlg = iup.dialog{mat; title = "matrix attributes"}
dlg:map()
t.eq(mat["9:1"], nil, "cells past NUMLIN dropped at map")
mat["9:1"] = "again"
t.eq(mat["9:1"], nil, "and ignored afterwards")
round_trips("mapped")

-- Sizes: WIDTHn in size units, RASTERWIDTHn in pixels, read back as the
-- size in use; a width of 0 hides the column.
local cw, ch = mat.charsize:match("^(%d+)x(%d+)$")
cw, ch = tonumber(cw), tonumber(ch)
t.eq(mat.rasterwidth1, tostring(math.floor(80 * cw / 4)), "default width (WIDTHDEF)")
mat.width2 = 40
t.eq(mat.rasterwidth2, tostring(math.floor(40 * cw / 4)), "WIDTHn in pixels")
t.eq(mat.width2, "40", "WIDTHn")
mat.rasterwidth3 = 50
t.eq(mat.rasterwidth3, "50", "RASTERWIDTHn")
mat.width3 = 0
t.eq(mat.rasterwidth3, "0", "WIDTHn=0 hides the column")
mat.rasterheight2 = 30
t.eq(mat.rasterheight2, "30", "RASTERHEIGHTn")
t.eq(mat.rasterheight1, tostring(ch), "default height (HEIGHTDEF)")

-- Marks.
mat["mark1:1"] = 1
mat["mark2:2"] = 1
t.eq(mat["mark2:2"], "1", "MARKL:C")
t.eq(mat.marked, "100010000000", "MARKED in cell mode")
mat.marked = "L0100"
t.eq(mat.marked, "000111000000", "MARKED set by lines in cell mode")
mat.marked = nil
t.eq(mat.marked, nil, "MARKED cleared")
mat.markmode = "LIN"
mat.marked = "L0101"
t.eq(mat.marked, "L0101", "MARKED in line mode")
t.eq(mat["mark4:2"], "1", "MARKL:C of a marked line")
mat.markmode = "COL"
t.eq(mat.marked, nil, "changing MARKMODE clears the marks")

-- ADDLIN/DELLIN/ADDCOL/DELCOL move cells and their attributes.
mat["1:2"] = "r1"
mat["2:2"] = "r2"
mat["bgcolor2:2"] = "1 2 3"
mat.rasterheight2 = 31
mat.focuscell = "2:2"
mat.addlin = 1
t.eq(mat.numlin, "5", "ADDLIN adds one line")
t.eq(mat["2:2"], nil, "the new line is empty")
t.eq(mat["3:2"], "r2", "the line below moved down")
t.eq(mat["bgcolor3:2"], "1 2 3", "its cell attribute moved")
t.eq(mat.rasterheight3, "31", "its height moved")
t.eq(mat["4:0"], "Line 3", "its title moved")
t.eq(mat.focuscell, "3:2", "the focus cell follows its line")
mat.addlin = "0-2"
t.eq(mat.numlin, "7", "ADDLIN L-N adds N lines")
t.eq(mat["3:2"], "r1", "lines after the base moved")
mat.dellin = "1-2"
t.eq(mat.numlin, "5", "DELLIN L-N removes N lines")
t.eq(mat["1:2"], "r1", "lines after the removed ones moved up")
mat.dellin = 1
t.eq(mat["1:2"], nil, "DELLIN removed its cells")
mat.addcol = 1
t.eq(mat.numcol, "4", "ADDCOL")
t.eq(mat["2:3"], "r2", "column moved right")
t.eq(mat["0:3"], "Title 2", "column title moved right")
mat.delcol = "2-2"
t.eq(mat.numcol, "2", "DELCOL C-N")
t.eq(mat["0:2"], nil, "removed columns' titles gone")
mat.dellin = 0
t.eq(mat.numlin, "4", "DELLIN of the title line is refused")
mat.numlin = 2
t.eq(mat.numlin, "2", "NUMLIN after map")
t.eq(mat["3:1"], nil, "lines past NUMLIN discarded")

-- Before mapping the action attributes do nothing.
local fresh = iup.matrix{numlin = 2, numcol = 2}
fresh.addlin = 1
t.eq(fresh.numlin, "2", "ADDLIN before map is ignored")

-- VALUE is the focus cell.
mat.focuscell = "1:1"
mat.value = "focused"
t.eq(mat["1:1"], "focused", "VALUE sets the focus cell")
t.eq(mat.value, "focused", "VALUE reads it")

-- Callbacks are stored like any element's.
function mat:click_cb() end
t.eq(type(mat.click_cb), "function", "click_cb stored")
t.eq(type(mat.CLICK_CB), "function", "in any case")
dlg:destroy()
fresh:destroy()
