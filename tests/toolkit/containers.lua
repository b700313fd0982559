-- The containers without a widget: gridbox, cbox, zbox, normalizer, space
-- and user. Layout checked as places and sizes in pixels (each a table of
-- cases), the zbox's chosen child by a real click, the others hidden.
local t = require("testlib")
t.deadline(20000)

local function b(title, size) return iup.button{title = title, rastersize = size} end
-- Gridbox: two columns; a column as wide as its child in line 0, a line as
-- high as its child in column 0; ALIGNMENTCOL1 for the second column.
local g = {b("g1", "80x40"), b("g2", "120x60"), b("g3", "80x40"), b("g4", "80x40"), b("g5", "100x40")}
local grid = iup.gridbox{g[1], g[2], g[3], g[4], g[5]; numdiv = 2, gapcol = 5, gaplin = 3, margin = "4x4",
                         alignmentcol1 = "ARIGHT"}
local gv = {b("v1", "60x40"), b("v2", "60x40"), b("v3", "60x40")}
local vgrid = iup.gridbox{gv[1], gv[2], gv[3]; orientation = "VERTICAL", numdiv = 2, homogeneouscol = "YES"}
t.eq(grid.numcol .. "x" .. grid.numlin, "2x3", "columns and lines")
t.eq(vgrid.numcol .. "x" .. vgrid.numlin, "2x2", "column by column")

-- Cbox: children where CX, CY put them; the box around them.
local c1, c2 = b("c1", "80x40"), b("c2", "60x60")
c1.cx, c1.cy = 5, 10
c2.cx, c2.cy = 120, 2
local cbox = iup.cbox{c1, c2}

-- Zbox: one child shown at a time, centred in the largest.
local note, take = t.recorder()
local z = {b("z1", "160x80"), b("z2", "60x40"), iup.vbox{b("z3", "40x40")}}
z[1].action = function() note("z1") end
z[2].action = function() note("z2") end
local zbox = iup.zbox{z[1], z[2], z[3]; alignment = "ACENTER"}
t.eq(zbox.value_handle, z[1], "the first child at first")
zbox.valuepos = 1
t.eq(zbox.value_handle, z[2], "VALUEPOS")
zbox.value = z[3]
zbox.value = "nothing"
t.eq(zbox.valuepos, "2", "VALUE, and one that names no child")
zbox.valuepos = 0

-- Normalizer: labels in different boxes get the widest width, though the
-- normalizer is destroyed at once, before the dialog maps.
local short, long = iup.label{title = "A"}, iup.label{title = "A much longer label"}
iup.normalizer{short, long; normalize = "HORIZONTAL"}:destroy()

-- Space: a given size that does not expand, or one that expands.
local s1, s2, s3 = b("s1", "60x40"), b("s2", "60x40"), b("s3", "60x40")
local spaced = iup.hbox{s1, iup.space{rastersize = "25x5"}, s2, iup.space{expand = "HORIZONTAL"}, s3}

local dlg = iup.dialog{iup.vbox{grid, vgrid, cbox, zbox, iup.hbox{iup.vbox{short}, iup.vbox{long}}, spaced};
                       title = "containers", rastersize = "400x"}
dlg:showxy(40, 40)

t.places({
  {g[1], grid, 4, 4, 80, 40}, {g[2], grid, 89, 4, 120, 60}, {g[3], grid, 4, 47, 80, 40},
  {g[4], grid, 129, 47, 80, 40}, {g[5], grid, 4, 90, 100, 40},
  {gv[1], vgrid, 0, 0, 60, 40}, {gv[2], vgrid, 0, 40, 60, 40}, {gv[3], vgrid, 60, 0, 60, 40},
  {c1, cbox, 5, 10, 80, 40}, {c2, cbox, 120, 2, 60, 60},
  {z[1], zbox, 0, 0, 160, 80}, {z[2], zbox, 50, 20, 60, 40},
  {s2, spaced, 85, 0, 60, 40}, {s3, spaced, 340, 0, 60, 40},
}, "layout")
t.eq(grid.rastersize, "213x134", "the grid's natural size")
t.eq(cbox.rastersize:match("^%d+x%d+"), "180x62", "the box around the cbox's children")
t.eq(short.rastersize:match("^%d+"), long.rastersize:match("^%d+"), "normalized widths")
local visible = {}
for i, child in ipairs(z) do visible[i] = child.visible end
t.eq(table.concat(visible, " "), "YES NO NO", "only the chosen child is visible")

-- User: a holder of attributes.
local u = iup.user{}
u.mydata = "kept"
t.eq(u.mydata, "kept", "user attribute")
u.clearattributes = "YES"
t.eq(u.mydata, nil, "CLEARATTRIBUTES")

t.steps(200, {
  function()
    t.screenshot("containers.png")
    t.click(z[1])
  end,
  function()
    t.eq(take(), "z1", "the chosen child takes clicks")
    zbox.valuepos = 1
    t.eq(z[1].visible .. z[2].visible, "NOYES", "VISIBLE follows VALUEPOS")
  end,
  function() t.click(z[2]) end,
  function()
    t.eq(take(), "z2", "the newly chosen child")
    -- The chosen child leaves: the first one is shown.
    iup.Detach(z[2])
    t.eq(zbox.value_handle, z[1], "the first again")
    t.eq(z[1].visible, "YES", "and visible")
  end,
})
iup.MainLoop()
dlg:destroy()
