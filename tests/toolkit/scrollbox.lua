-- The scrollbox: no natural size of its own, a child laid out at its
-- natural size inside it, scrolled by the wheel and by POSY, and a real
-- click on a button that only scrolling brings into view.
local t = require("testlib")
t.deadline(20000)

local note, take = t.recorder()
local buttons = {}
for i = 1, 12 do
  buttons[i] = iup.button{title = "Button " .. i, rastersize = "120x40"}
  buttons[i].action = function() note("pressed", i) end
end
local box = iup.vbox(buttons)
local scroll = iup.scrollbox{box; rastersize = "150x120"}
local dlg = iup.dialog{iup.vbox{iup.label{title = "Above"}, scroll}; title = "scrollbox"}
t.eq(scroll.expand, "YES", "EXPAND's default")
dlg:showxy(40, 40)
t.eq(scroll.rastersize, "150x120", "its size is the one given")
t.eq(box.rastersize, "120x480", "the child at its natural size")
t.eq(scroll.posy, "0", "at the top")

local function y_of(ih) return tonumber(ih.screenposition:match(",(-?%d+)$")) end
local y0
t.steps(300, {
  function()
    t.screenshot("scrollbox.png")
    y0 = y_of(buttons[1])
    local x, y = t.centre(scroll)
    t.sh(string.format("xdotool mousemove %d %d click 5", x, y))
  end,
  function()
    local moved = tonumber(scroll.posy)
    t.check(moved > 0, "the wheel scrolls down: " .. scroll.posy)
    t.eq(y_of(buttons[1]), y0 - math.floor(moved + 0.5), "the child moves up by POSY")
    scroll.posy = 1000
  end,
  function()
    t.eq(scroll.posy, tostring(480 - tonumber(scroll.rastersize:match("x(%d+)")) + 0), "POSY stops at the end")
    t.click(buttons[12])
  end,
  function() t.eq(take(), "pressed 12", "the last button, scrolled into view") end,
})
iup.MainLoop()
dlg:destroy()
