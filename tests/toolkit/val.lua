-- The valuator: defaults and round trips (VALUE kept within MIN and MAX,
-- TYPE as ORIENTATION's older name, INVERTED following the orientation),
-- and real input: the documented key mapping for both orientations, the
-- wheel, a mouse drag with the older callbacks, and valuechanged_cb in
-- their place.
local t = require("testlib")
t.deadline(30000)

local v = iup.val{}
local defaults = {min = "0", max = "1", value = "0", step = "0.01", pagestep = "0.1",
                  orientation = "HORIZONTAL", type = "HORIZONTAL", inverted = "NO", expand = "NO"}
for name, want in pairs(defaults) do t.eq(v[name], want, "default " .. name) end
t.round_trips({
  {v, "max", 10, "10"}, {v, "value", 4.5, "4.5"}, {v, "value", 12, "10"}, {v, "value", -1, "0"},
  {v, "value", "x", "0"}, {v, "min", "nope", "0"}, {v, "value", "2.25", "2.25"},
  {v, "inverted", "YES", "YES"}, {v, "inverted", false, "NO"},
}, "unmapped")
local vert = iup.val{"VERTICAL"}
t.eq(vert.orientation, "VERTICAL", "orientation from the constructor")
t.eq(vert.inverted, "YES", "a vertical valuator has its maximum at the top")
t.eq(iup.val{type = "VERTICAL"}.orientation, "VERTICAL", "TYPE sets ORIENTATION")
t.eq(iup.val{value = 30, min = 10, max = 100}.value, "30", "the constructor's fields in any order")

local note, take = t.recorder()
local horiz = iup.val{orientation = "HORIZONTAL", max = 10, step = 0.01, pagestep = 0.25, rastersize = "200x"}
vert.max = 10
vert.step = 0.01
vert.pagestep = 0.25
local changed = iup.val{max = 2}
for name, ih in pairs{h = horiz, v = vert} do
  for _, cb in ipairs{"mousemove_cb", "button_press_cb", "button_release_cb"} do
    ih[cb] = function(_, a) note(name, cb, string.format("%.4g", a)) end
  end
end
function changed:valuechanged_cb() note("changed", self.value) end
function changed:button_press_cb() note("never") end

local dlg = iup.dialog{iup.hbox{iup.vbox{horiz, changed; gap = 10}, vert; margin = "10x10", gap = 10};
                       title = "val"}
dlg:showxy(40, 40)
t.eq(horiz.value, "0", "mapped value")
t.eq(horiz.rastersize:match("^(%d+)x"), "200", "width as set")
t.eq(vert.rastersize:match("x(%d+)$"), "100", "100 pixels along a vertical valuator at first")


-- {element, key, value after, callback log}: each key from the value the
-- previous one left.
local keys = {
  {horiz, "Right", "0.1"}, {horiz, "Right", "0.2"}, {horiz, "Left", "0.1"},
  {horiz, "ctrl+Right", "2.6"}, {horiz, "Next", "5.1"}, {horiz, "Prior", "2.6"},
  {horiz, "Up", "2.6", ""}, {horiz, "End", "10"}, {horiz, "Right", "10", ""}, {horiz, "Home", "0"},
  {vert, "Up", "0.1"}, {vert, "Down", "0"}, {vert, "Prior", "2.5"}, {vert, "ctrl+Down", "0"},
  {vert, "Home", "10"}, {vert, "End", "0"},
}
local steps = {function() t.screenshot("val.png") end}
for i, k in ipairs(keys) do
  local ih, key, want, log = k[1], k[2], k[3], k[4]
  steps[#steps + 1] = function()
    iup.SetFocus(ih)
    t.xdo("key " .. key)
  end
  steps[#steps + 1] = function()
    t.eq(ih.value, want, "key case " .. i .. " (" .. key .. ")")
    local name = ih == horiz and "h" or "v"
    t.eq(take(), log or (name .. " button_press_cb " .. want), "key case " .. i .. " callbacks")
  end
end
local more = {
  function() t.xdo(string.format("mousemove %d %d click 4", t.point(horiz, 0.5, 0.5))) end,
  function()
    t.eq(horiz.value, "0.1", "the wheel steps up")
    t.eq(take(), "h button_press_cb 0.1", "the wheel's callback")
    -- A drag from the start to the middle.
    t.xdo(string.format("mousemove %d %d mousedown 1", t.point(horiz, 0.02, 0.5)))
  end,
  function() t.xdo(string.format("mousemove %d %d", t.point(horiz, 0.3, 0.5))) end,
  function() t.xdo(string.format("mousemove %d %d mouseup 1", t.point(horiz, 0.5, 0.5))) end,
  function()
    local got = take()
    local value = tonumber(horiz.value)
    t.check(value > 3 and value < 7, "dragged to the middle: " .. horiz.value)
    t.check(got:match("^h mousemove_cb [%d.]+;") and got:match("; h button_release_cb [%d.]+$"),
            "moves, then the release: " .. got)
    t.eq(got:match("button_release_cb ([%d.]+)$"), string.format("%.4g", value), "release with the value")
    t.check(not got:match("button_press_cb"), "no key callback for the mouse: " .. got)
    -- Setting VALUE calls nothing.
    horiz.value = 3
    iup.SetFocus(changed)
    t.xdo("key Right")
  end,
  function()
    t.eq(take(), "changed 0.02", "valuechanged_cb replaces the others")
    t.xdo(string.format("mousemove %d %d click 1", t.point(changed, 0.75, 0.5)))
  end,
  function()
    local got = take()
    t.check(got:match("^changed [%d.]+$") and tonumber(changed.value) > 1,
            "a click on the trough moves the handle there: " .. got)
  end,
}
for _, f in ipairs(more) do steps[#steps + 1] = f end
t.steps(150, steps)
iup.MainLoop()
-- A detached and appended valuator keeps its value.
local before = horiz.value
iup.Detach(horiz)
t.eq(horiz.value, before, "value kept when unmapped")
dlg:destroy()
