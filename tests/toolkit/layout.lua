-- Layout of a dialog's child: SIZE in character units, RASTERSIZE in
-- pixels, MARGIN, GAP, ALIGNMENT and EXPAND in boxes, and relayout when the
-- dialog's size changes.
local t = require("testlib")

local function xy(ih) local x, y = ih.position:match("^(%d+),(%d+)$") return tonumber(x), tonumber(y) end
local function wh(ih) local w, h = ih.rastersize:match("^(%d+)x(%d+)$") return tonumber(w), tonumber(h) end

local cw, ch = iup.label{}.charsize:match("^(%d+)x(%d+)$")
cw, ch = tonumber(cw), tonumber(ch)
t.check(cw > 0 and ch > 0, "CHARSIZE")

local sized = iup.button{title = "S", size = "40x16"}     -- 10 chars by 2 lines
local wide = iup.button{title = "W", expand = "HORIZONTAL"}
local centred = iup.label{title = "centred"}
local row_a = iup.button{title = "A", rastersize = "50x20"}
local row_b = iup.button{title = "B", rastersize = "60x30", expand = "VERTICAL"}
local grow = iup.button{title = "grow", expand = "YES"}
local row = iup.hbox{row_a, row_b, grow; gap = 5, alignment = "ACENTER"}
local inner = iup.vbox{wide, centred; alignment = "ACENTER"}
-- A box expands only where one of its children does.
local tight = iup.hbox{iup.label{title = "tight"}; expand = "YES"}
local dlg = iup.dialog{
  -- NMARGIN and NGAP are this box's own: the inner boxes do not inherit them.
  iup.vbox{sized, inner, tight, row; nmargin = "10x6", ngap = 4};
  title = "layout", rastersize = "400x300"}
dlg:showxy(0, 0)

local function check()
  local W, H = wh(dlg)
  t.eq(W, tonumber(dlg.rastersize:match("^(%d+)")), "dialog width")
  local sw, sh = wh(sized)
  t.eq(sw, math.floor(40 * cw / 4), "SIZE width in character units")
  t.eq(sh, math.floor(16 * ch / 8), "SIZE height in character units")
  t.eq(sized.size, "40x16", "SIZE reads back")
  local sx, sy = xy(sized)
  t.eq(sx, 10, "margin x"); t.eq(sy, 6, "margin y")
  local wx, wy = xy(wide)
  local ww = wh(wide)
  t.eq(wy, sy + sh + 4, "gap")
  t.eq(wx, 10, "expanding child at the margin")
  t.eq(ww, W - 20, "EXPAND=HORIZONTAL fills the box's width")
  local ix = xy(inner)
  local iw = wh(inner)
  local cx = xy(centred)
  local lw = wh(centred)
  t.eq(iw, W - 20, "a box with an expanding child expands")
  t.eq(cx, ix + math.floor((iw - lw) / 2), "ALIGNMENT=ACENTER")
  t.check(wh(tight) < W - 20, "a box without expanding children keeps its size")
  -- The row takes the height that is left (grow expands vertically); in it,
  -- B fills the row's height and A is centred across it.
  local rx, ry = xy(row)
  local rw, rh = wh(row)
  t.eq(ry + rh, H - 6, "row fills to the bottom margin")
  local ax, ay = xy(row_a)
  local bx, by = xy(row_b)
  local bw, bh = wh(row_b)
  t.eq(ax, rx, "first in the row"); t.eq(bx, ax + 50 + 5, "hbox gap")
  t.eq(bh, rh, "EXPAND=VERTICAL fills the row")
  t.eq(ay, ry + math.floor((rh - 20) / 2), "hbox ALIGNMENT=ACENTER")
  local gx = xy(grow)
  local gw = wh(grow)
  t.eq(gx + gw, rx + rw, "EXPAND=YES takes the rest of the row")
end

t.deadline(10000)
t.after(200, function()
  check()
  dlg.rastersize = "500x360"
  t.after(300, function()
    t.eq(dlg.rastersize, "500x360", "dialog resized")
    check()
    return iup.CLOSE
  end)
end)
iup.MainLoop()
