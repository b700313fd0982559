-- The containers with a bar: sbox, split and expander. Their bar is their
-- first child; real drags of the sbox's and the split's bars, real clicks
-- on the expander's (with its images); layouts as places in pixels.
local t = require("testlib")
t.deadline(30000)

local note, take = t.recorder()
local function b(title, size, expand) return iup.button{title = title, rastersize = size, expand = expand} end

local sized = b("sized", "80x40", "YES")
local sbox = iup.sbox{sized}
local south = iup.sbox{b("south", "80x40", "YES"); direction = "SOUTH"}
local left, right = b("left", "60x40", "YES"), b("right", "100x40", "YES")
local split = iup.split{left, right}
function split:valuechanged_cb() note("split", self.value) end
local top, bottom = b("top", "60x40", "YES"), b("bottom", "60x40", "YES")
local hsplit = iup.split{top, bottom; orientation = "HORIZONTAL", value = 500, minmax = "200:800"}
local inner = b("inner", "90x40")
local expander = iup.expander{iup.vbox{inner}; title = "Details"}
function expander:openclose_cb(state) note("openclose", state, self.state) end
function expander:action() note("action", self.state) end
local side = b("side", "50x40")
local lexp = iup.expander{side; barposition = "LEFT"}
-- At the top, IMAGE replaces the arrow (IMAGEOPEN when open).
local function square(r, g, bl)
  local px = {}
  for i = 1, 100 do px[#px + 1], px[#px + 2], px[#px + 3] = r, g, bl end
  return iup.imagergb{width = 10, height = 10, pixels = px}
end
local imaged = iup.expander{b("imaged", "60x40"); state = "CLOSE", image = square(0, 0, 255),
                            imageopen = square(0, 200, 0)}

t.eq(iup.GetChildCount(sbox), 2, "the bar and the child")
t.eq(iup.GetClassName(iup.GetChild(split, 0)), "canvas", "the bar is a canvas")
t.eq(iup.GetChild(split, 2), right, "the second child after the bar")
t.eq(iup.Append(sbox, b("more", "10x10")), nil, "an sbox takes one child")
t.eq(split.value, "375", "the natural sizes share the split")

local dlg = iup.dialog{iup.vbox{iup.hbox{sbox, south}, split, hsplit, iup.hbox{expander, lexp, imaged}};
                       title = "bars", rastersize = "400x"}
dlg:showxy(40, 40)

-- An expander's bar is a text line and 5 pixels.
local bh = tonumber(expander.charsize:match("x(%d+)")) + 5
local sbar, splitbar, ebar = iup.GetChild(sbox, 0), iup.GetChild(split, 0), iup.GetChild(expander, 0)
t.places({
  {sized, sbox, 0, 0, 80, 45}, {sbar, sbox, 80, 0, 5, 45},
  {iup.GetChild(south, 1), south, 0, 0, 315, 40}, {iup.GetChild(south, 0), south, 0, 40, 315, 5},
  -- The split fills the width: 395 of room shared 375 to 625.
  {left, split, 0, 0, 148, 40}, {splitbar, split, 148, 0, 5, 40}, {right, split, 153, 0, 247, 40},
  {top, hsplit, 0, 0, 400, 40}, {bottom, hsplit, 0, 45, 400, 40},
  {ebar, expander, 0, 0, 90, bh}, {inner, expander, 0, bh, 90, 40},
  {iup.GetChild(lexp, 0), lexp, 0, 0, bh, 40}, {side, lexp, bh, 0, 50, 40},
}, "natural")
t.eq(sbox.expand, "YES", "EXPAND as set")

local function drag(ih, dx, dy)
  local x, y = t.centre(ih)
  t.xdo(string.format("mousemove %d %d mousedown 1 mousemove %d %d mousemove %d %d mouseup 1",
                    x, y, x + math.floor(dx / 2), y + math.floor(dy / 2), x + dx, y + dy))
end

t.steps(250, {
  function()
    t.screenshot("bars.png")
    drag(sbar, 30, 0)
  end,
  function()
    t.places({{sized, sbox, 0, 0, 110, 45}, {sbar, sbox, 110, 0, 5, 45}}, "sbox dragged wider")
    drag(sbar, -100, 0)
  end,
  function()
    t.places({{sized, sbox, 0, 0, 80, 45}}, "never below the natural size")
    drag(splitbar, 40, 0)
  end,
  function()
    local got = take()
    t.check(got:match("^split %d+") and got:match("split 475$"), "valuechanged_cb while dragging: " .. got)
    t.eq(split.value, "475", "VALUE after the drag")
    t.places({{left, split, 0, 0, 188, 40}, {right, split, 193, 0, 207, 40}}, "split dragged")
    drag(iup.GetChild(hsplit, 0), 0, -100)
  end,
  function()
    t.eq(hsplit.value, "200", "MINMAX limits the drag")
    -- Setting VALUE calls nothing.
    split.value = 100
    t.places({{left, split, 0, 0, 40, 40}}, "VALUE set")
    t.eq(take(), "", "no callback from VALUE")
    t.click(ebar)
  end,
  function()
    t.eq(take(), "openclose 0 OPEN; action CLOSE", "a click closes: before and after")
    t.eq(inner.visible, "NO", "the child is hidden")
    t.eq(expander.rastersize:match("x(%d+)$"), tostring(bh), "closed, only the bar")
    function expander:openclose_cb() return iup.IGNORE end
    t.click(ebar)
  end,
  function()
    t.eq(expander.state, "CLOSE", "openclose_cb refused")
    t.eq(take(), "", "and no action")
    expander.state = "OPEN"
    t.eq(inner.visible, "YES", "STATE shows the child again")
    iup.Refresh(dlg)
    t.eq(expander.rastersize, "90x" .. bh + 40, "open again")
  end,
  function()
    t.screenshot("bars_after.png")
    local ibar = iup.GetChild(imaged, 0)
    local x, y = ibar.screenposition:match("^(%d+),(%d+)$")
    t.check((t.colors(x, y, ibar.rastersize:match("^(%d+)"), bh)["#0000FF"] or 0) >= 80, "IMAGE while closed")
    t.click(ibar)
  end,
  function()
    local ibar = iup.GetChild(imaged, 0)
    local x, y = ibar.screenposition:match("^(%d+),(%d+)$")
    t.check((t.colors(x, y, ibar.rastersize:match("^(%d+)"), bh)["#00C800"] or 0) >= 80, "IMAGEOPEN once open")
  end,
})
iup.MainLoop()
dlg:destroy()
