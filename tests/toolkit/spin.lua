-- Spins: SPIN on a text (its buttons, keys and limits, a typed value as
-- the start, SPINAUTO=NO leaving the text to spin_cb), and iup.spin /
-- iup.spinbox with their modifier factors, all from real input.
local t = require("testlib")
t.deadline(30000)

local note, take = t.recorder()
local auto = iup.text{spin = "YES", spinmin = 0, spinmax = 10, spininc = 2, spinvalue = 4}
function auto:spin_cb(pos) note("spin", pos, self.value) end
function auto:valuechanged_cb() note("changed", self.value) end
function auto:action() note("never") end
local manual = iup.text{spin = "YES", spinauto = "NO", value = "none"}
function manual:spin_cb(pos) self.value = "item " .. pos end
local inner = iup.text{}
local spinbox = iup.spinbox{inner}
function spinbox:spin_cb(inc) note("box", inc) end
local lone = iup.spin{}
function lone:spin_cb(inc) note("lone", inc) end

t.eq(auto.spinvalue, "4", "SPINVALUE before the map")
t.eq(iup.GetClassName(iup.GetChild(spinbox, 0)), "spin", "a spinbox's spin is its first child")
local dlg = iup.dialog{iup.vbox{auto, manual, iup.hbox{spinbox, lone}; margin = "10x10", gap = 10}; title = "spin"}
dlg:showxy(40, 40)
t.eq(auto.value, "4", "the text shows the value")
t.eq(manual.value, "none", "SPINAUTO=NO keeps the text")

local spin = iup.GetChild(spinbox, 0)

t.steps(200, {
  function()
    t.screenshot("spin.png")
    iup.SetFocus(auto)
    t.key("Up")
  end,
  function()
    t.eq(take(), "spin 6 6; changed 6", "Up: spin_cb with the new value, then valuechanged_cb")
    t.key("Down", "Down", "Down", "Down")
  end,
  function()
    t.eq(auto.spinvalue, "0", "Down stops at SPINMIN")
    take()
    -- A typed value is where the next step starts; SPINMAX limits it.
    t.key("ctrl+a")
    t.type("9")
  end,
  function()
    take()
    t.key("Up")
  end,
  function()
    t.eq(take(), "spin 10 10; changed 10", "from the typed 9 up to the limit")
    -- The + button at the right end of the text.
    auto.spinvalue = 3
    t.eq(auto.value, "3", "SPINVALUE shows in the text")
    t.xdo(string.format("mousemove %d %d click 1", t.point(auto, 0.95, 0.5)))
  end,
  function()
    t.eq(take(), "spin 5 5; changed 5", "a click on the + button")
    iup.SetFocus(manual)
    t.key("Up")
  end,
  function()
    t.eq(manual.value, "item 1", "SPINAUTO=NO: the text is the callback's")
    t.eq(manual.spinvalue, "1", "the value moved")
    t.xdo(string.format("mousemove %d %d click 1", t.point(spin, 0.5, 0.25)))
  end,
  function() t.xdo(string.format("mousemove %d %d keydown shift click 1 keyup shift", t.point(spin, 0.5, 0.75))) end,
  function() t.xdo(string.format("mousemove %d %d keydown ctrl click 1 keyup ctrl", t.point(lone, 0.5, 0.25))) end,
  function() t.xdo(string.format("mousemove %d %d keydown ctrl keydown shift click 1 keyup shift keyup ctrl", t.point(lone, 0.5, 0.75))) end,
  function()
    t.eq(take(), "box 1; box -2; lone 10; lone -100", "spin buttons and their factors")
  end,
})
iup.MainLoop()
dlg:destroy()
