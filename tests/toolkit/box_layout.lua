-- Boxes and containers as laid out on the screen: inherited MARGIN and GAP,
-- CMARGIN/CGAP in SIZE's units, the non-inheritable N- forms, HOMOGENEOUS,
-- NORMALIZESIZE, fill, frame, the label separator, hidden children and
-- iup.Append with iup.Refresh.
local t = require("testlib")
t.deadline(20000)

local function xy(ih) local x, y = ih.position:match("^(-?%d+),(-?%d+)$") return tonumber(x), tonumber(y) end
local function wh(ih) local w, h = ih.rastersize:match("^(%d+)x(%d+)$") return tonumber(w), tonumber(h) end
local function sxy(ih) local x, y = ih.screenposition:match("^(-?%d+),(-?%d+)$") return tonumber(x), tonumber(y) end

-- MARGIN and GAP go down to inner boxes; NMARGIN does not; CMARGIN and
-- CGAP are in SIZE's units.
local in_a = iup.button{title = "in a"}
local in_b = iup.button{title = "in b"}
local inner = iup.vbox{in_a, in_b}                      -- inherits 8x6 and 3
local own = iup.vbox{iup.button{title = "own"}; margin = "0x0"}
local nm_child = iup.button{title = "nm"}
local nm = iup.vbox{iup.vbox{nm_child}; nmargin = "15x15"}   -- not inherited
local cm_child = iup.button{title = "cm"}
local cm = iup.vbox{cm_child, iup.button{title = "cm2"}; cmargin = "4x8", cgap = 16}
local cg_a, cg_b = iup.button{title = "a"}, iup.button{title = "b"}
local cg = iup.hbox{cg_a, cg_b; cgap = 8, margin = "0x0"}

-- HOMOGENEOUS gives equal slots; NORMALIZESIZE equal natural widths.
local h1 = iup.button{title = "1"}
local h2 = iup.button{title = "tall", rastersize = "80x50"}
local h3 = iup.button{title = "3"}
local homo = iup.hbox{h1, h2, h3; homogeneous = "YES", margin = "0x0", gap = 0}
local n1 = iup.button{title = "x", rastersize = "x60"}
local n2 = iup.button{title = "a much longer title"}
local norm = iup.vbox{n1, n2; normalizesize = "HORIZONTAL", margin = "0x0", gap = 0}

local col1 = iup.vbox{inner, own, nm, cm, cg; margin = "8x6", gap = 3}
local col2 = iup.vbox{homo, norm; margin = "0x0", gap = 10}

-- fill pushes to the right, or centres; a sized fill is a fixed space; a
-- fill gives way to an expanding sibling.
local right = iup.button{title = "right"}
local mid = iup.button{title = "mid"}
local after_space = iup.button{title = "spaced"}
local grows = iup.button{title = "grows", expand = "HORIZONTAL"}
local beside = iup.button{title = "beside"}
local fills = iup.vbox{
  iup.hbox{iup.fill{}, right},
  iup.hbox{iup.fill{}, mid, iup.fill{}},
  iup.hbox{iup.fill{size = "20"}, after_space},
  iup.hbox{grows, iup.fill{}, beside};
  margin = "0x0", gap = 0}

-- A frame with a title around a box; a separator across the column.
local framed = iup.button{title = "in the frame"}
local frame = iup.frame{iup.vbox{framed; margin = "5x5"}; title = "Group"}
local sep = iup.label{separator = "HORIZONTAL"}
local hidden = iup.button{title = "hidden", visible = "NO"}
local below = iup.button{title = "below"}
local col3 = iup.vbox{fills, frame, sep, hidden, below; margin = "0x0", gap = 4}

local dlg = iup.dialog{iup.hbox{col1, col2, col3; margin = "0x0", gap = 20};
                       title = "boxes", rastersize = "900x500"}
dlg:showxy(0, 0)

local cw, ch = dlg.charsize:match("^(%d+)x(%d+)$")
cw, ch = tonumber(cw), tonumber(ch)

t.steps(300, {
  function()
    t.eq(fills.expand, "YES", "a box EXPAND default")
    -- Inherited margin and gap.
    local ix, iy = xy(inner)
    t.eq(ix, 8, "inner box at the outer margin")
    local ax, ay = xy(in_a)
    t.eq(ax - ix, 8, "inner box inherits MARGIN (x)")
    t.eq(ay - iy, 6, "inner box inherits MARGIN (y)")
    local _, by = xy(in_b)
    t.eq(by, ay + select(2, wh(in_a)) + 3, "inner box inherits GAP")
    t.eq(inner.margin, "8x6", "MARGIN reads back inherited")
    t.eq(xy(iup.GetChild(own, 0)) - xy(own), 0, "own MARGIN hides the inherited one")
    local inner_nm = iup.GetParent(nm_child)
    t.eq(xy(inner_nm) - xy(nm), 15, "NMARGIN on the box itself")
    t.eq(nm.margin, "8x6", "NMARGIN leaves MARGIN alone")
    t.eq(xy(nm_child) - xy(inner_nm), 8, "NMARGIN is not inherited; MARGIN still is")
    -- CMARGIN 4x8 is one character by one line; CGAP 16 two lines in a vbox.
    local cx, cy = xy(cm_child)
    t.eq(cx - xy(cm), cw, "CMARGIN width in SIZE units")
    t.eq(cy - select(2, xy(cm)), ch, "CMARGIN height in SIZE units")
    local _, c2y = xy(iup.GetChild(cm, 1))
    t.eq(c2y - (cy + select(2, wh(cm_child))), 2 * ch, "CGAP in a vbox is in lines")
    t.eq(xy(cg_b) - (xy(cg_a) + wh(cg_a)), 2 * cw, "CGAP in an hbox is in characters")

    -- HOMOGENEOUS: equal slots as wide as the widest child.
    local x1, x2, x3 = xy(h1), xy(h2), xy(h3)
    t.eq(x2 - x1, 80, "homogeneous slot 1")
    t.eq(x3 - x2, 80, "homogeneous slot 2")
    t.check(wh(h1) < 80, "HOMOGENEOUS does not resize the children")
    t.eq(wh(homo), 240, "homogeneous box natural width")
    -- NORMALIZESIZE: both as wide as the widest.
    t.eq(wh(n1), wh(n2), "NORMALIZESIZE=HORIZONTAL")
    t.check(select(2, wh(n2)) < 60, "only the width is normalized")

    -- Fills.
    local fx, fw = xy(fills), wh(fills)
    t.eq(xy(right) + wh(right), fx + fw, "fill pushes to the right")
    local mx = xy(mid)
    t.check(math.abs((mx - fx) - (fx + fw - (mx + wh(mid)))) <= 1, "two fills centre")
    t.eq(xy(after_space) - fx, math.floor(20 * cw / 4), "fill SIZE=20 in an hbox is a width")
    t.eq(xy(beside) + wh(beside), fx + fw, "an expanding sibling takes the fill's space")
    t.eq(iup.GetChild(iup.GetParent(right), 0).expand, "HORIZONTAL", "fill EXPAND in an hbox")
    t.eq(iup.GetChild(iup.GetParent(after_space), 0).expand, "NO", "a sized fill does not expand")

    -- The frame holds its child inside its border and title.
    local frx, fry = sxy(frame)
    local bx, by2 = sxy(framed)
    local frw, frh = wh(frame)
    t.check(bx >= frx + 5 and by2 > fry + 5, "child inside the frame")
    t.check(bx + wh(framed) <= frx + frw and by2 + select(2, wh(framed)) <= fry + frh,
            "child within the frame")
    t.eq(frame.title, "Group", "frame TITLE")

    -- The separator spans the column without making it expand; the hidden
    -- button keeps its place.
    t.eq(sep.expand, "HORIZONTALFREE", "separator EXPAND")
    t.eq(wh(sep), wh(col3), "separator spans its box")
    t.eq(hidden.visible, "NO", "VISIBLE=NO reads back")
    local _, hy = xy(hidden)
    local _, bly = xy(below)
    t.eq(bly, hy + select(2, wh(hidden)) + 4, "a hidden child keeps its place")

    -- Append to a mapped box and Refresh: placed at once.
    local added = iup.button{title = "added"}
    t.eq(iup.Append(col3, added), col3, "Append returns the parent")
    iup.Map(added)
    iup.Refresh(dlg)
    local _, ay2 = xy(added)
    t.eq(ay2, bly + select(2, wh(below)) + 4, "appended child placed by Refresh")
    -- A frame's child detached and another appended.
    local framed_box = iup.GetChild(frame, 0)
    iup.Detach(framed_box)
    t.eq(iup.GetChildCount(frame), 0, "frame child detached")
    t.eq(iup.Append(frame, iup.label{title = "new frame child"}), frame, "frame takes a new child")
    iup.Destroy(framed_box)
  end,
  function()
    t.eq(iup.GetChild(frame, 0).title, "new frame child", "frame's new child")
  end,
})
iup.MainLoop()
dlg:destroy()
