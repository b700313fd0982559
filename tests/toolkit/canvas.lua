-- iup.canvas: its defaults, map_cb, resize_cb and action (with the scroll
-- positions) when it shows, BGCOLOR without an action, iup.Update and
-- iup.Redraw running the action, real mouse and keys reaching button_cb,
-- motion_cb, wheel_cb, enter/leave, focus_cb, k_any and keypress_cb, and
-- scroll bars in the script's units (DX, POSX, clamping, AUTOHIDE,
-- scroll_cb, the wheel scrolling when there is no wheel_cb).
local t = require("testlib")
t.deadline(30000)

local c0 = iup.canvas{}
t.round_trips({
  {c0, "border", nil, "YES"}, {c0, "scrollbar", nil, "NO"}, {c0, "expand", nil, "YES"},
  {c0, "bgcolor", nil, "255 255 255"}, {c0, "cursor", nil, "ARROW"}, {c0, "dx", nil, "0.1"},
  {c0, "xmax", nil, "1.0"}, {c0, "posy", nil, "0.0"}, {c0, "linex", nil, "0.01"},
  {c0, "dx", "0.5", "0.5"}, {c0, "linex", nil, "0.05"}, {c0, "dx", "wide", "0.5"},
  {c0, "posx", "0.9", "0.9"}, {c0, "cursor", "BUSY", "BUSY"},
}, "unmapped canvas")
c0:destroy()

local note, take = t.recorder()
local actions = 0
local cnv = iup.canvas{rastersize = "200x150", border = "NO", expand = "NO"}
function cnv:map_cb() note("map") end
function cnv:resize_cb(w, h) note("resize", w, h) end
function cnv:action(x, y)
  actions = actions + 1
  if actions == 1 then note("action", type(x), x, y) end
end
function cnv:button_cb(b, pressed, x, y, status)
  note("button", b == iup.BUTTON1 and "b1" or b, pressed, x, y, iup.isbutton1(status) and "1" or "-")
end
function cnv:motion_cb(x, y) note("motion", x, y) end
function cnv:wheel_cb(delta, x, y) note("wheel", delta, x, y) end
function cnv:enterwindow_cb() note("enter") end
function cnv:leavewindow_cb() note("leave") end
function cnv:focus_cb(f) note("focus", f) end
function cnv:k_any(c) note("k_any", c) end
function cnv:keypress_cb(c, press) note("key", c, press) end

local plain = iup.canvas{rastersize = "40x40", border = "NO", expand = "NO", bgcolor = "10 20 30"}
local sb = iup.canvas{rastersize = "150x100", border = "NO", expand = "NO", scrollbar = "YES", xmax = 100, dx = 20,
                      ymax = 100, dy = 10, posx = 30}
function sb:scroll_cb(op, x, y) note("scroll", op, x, y) end
local vert_actions, vert_size = 0, nil
local vert = iup.canvas{rastersize = "60x60", border = "NO", expand = "NO", scrollbar = "VERTICAL", dy = 1}
function vert:action() vert_actions = vert_actions + 1 end
function vert:resize_cb(w, h) vert_size = {w, h} end
-- A canvas whose page is its size: once the canvas is larger than the
-- range, resize_cb hides both bars.
local fit = iup.canvas{rastersize = "120x100", border = "NO", expand = "NO", scrollbar = "YES", xmax = 300, ymax = 200}
function fit:resize_cb(w, h)
  self.dx = w
  self.dy = h
end
local button = iup.button{title = "elsewhere"}

local dlg = iup.dialog{iup.hbox{cnv, iup.vbox{plain, button}, sb, vert, fit; margin = "10x10", gap = 10};
                       title = "canvas"}
dlg:showxy(40, 40)

local xdo = t.xdo
local function screen(ih, x, y)
  local sx, sy = ih.screenposition:match("^(-?%d+),(-?%d+)$")
  return string.format("%d %d", sx + x, sy + y)
end

t.steps(250, {
  function()
    t.eq(take(), "map; resize 200 150; action number 0 0", "map_cb, resize_cb, then the action with POSX, POSY")
    t.eq(cnv.drawsize, "200x150", "DRAWSIZE")
    t.eq(vert.drawsize, "60x60", "a bar whose page covers the range hides")
    local shot = t.grab("canvas")
    local px, py = plain.screenposition:match("^(-?%d+),(-?%d+)$")
    t.eq(shot:pixel(px + 20, py + 20), "#0A141E", "BGCOLOR paints a canvas without an action")
    local before = actions
    iup.Redraw(cnv, 0)
    t.eq(actions, before + 1, "iup.Redraw runs the action at once")
    iup.Update(cnv)
    t.eq(actions, before + 1, "iup.Update runs it later")
    xdo("mousemove " .. screen(cnv, 20, 30))
  end,
  function()
    t.check(actions > 1, "iup.Update ran the action")
    t.eq(take(), "enter; motion 20 30", "enterwindow_cb and motion_cb")
    xdo("click 1")
  end,
  function()
    t.eq(take(), "focus 1; button b1 1 20 30 1; button b1 0 20 30 1", "a click focuses, then button_cb press and release")
    xdo("key a")
  end,
  function()
    t.eq(take(), "k_any 97; key 97 1; key 97 0", "k_any, then keypress_cb pressed and released")
    xdo("click 4 click 5")
  end,
  function()
    t.eq(take(), "wheel 1 20 30; wheel -1 20 30", "wheel_cb up and down")
    xdo("mousemove " .. screen(sb, 40, 40) .. " click 5")
  end,
  function()
    t.eq(take(), "leave; scroll 5 30 1", "without wheel_cb the wheel scrolls a line, as a drag (SBDRAGV)")
    t.eq(sb.posy, "1", "POSY follows")
    sb.posx = 95
    t.eq(sb.posx, "80", "POSX stays within XMIN and XMAX-DX")
    t.eq(take(), "", "setting POSX calls no callback")
    xdo("click 1")
  end,
  function()
    t.eq(take(), "focus 0", "the canvas loses the focus")
    vert.dy = 0.5
    xdo("mousemove " .. screen(vert, 20, 20) .. " click 5")
  end,
  function()
    t.check(vert_size[1] < 60 and vert_size[2] == 60,
            "the bar shows when DY no longer covers the range, and resize_cb sees the area narrow")
    t.eq(vert.posy, "0.05", "LINEY is a tenth of DY")
    t.check(vert_actions >= 2, "without scroll_cb scrolling redraws")
    t.check(fit.drawsize ~= "120x100", "bars shown while the page is smaller than the range")
    fit.rastersize = "320x220"
    iup.Refresh(dlg)
  end,
  function()
    t.eq(fit.drawsize, "320x220", "bars that resize_cb hides give the area their room")
  end,
})
iup.MainLoop()
