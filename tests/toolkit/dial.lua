-- The dial: defaults and round trips, the orientation given to the
-- constructor, and turning it for real: a drag (press, moves, release),
-- the arrow keys (press, repeat, release; Shift for small steps), the
-- wheel, Home on a circular dial, UNIT in the callbacks, and
-- valuechanged_cb in place of the others.
local t = require("testlib")
t.deadline(40000)

t.eq(iup.GetClassName(iup.dial{}), "dial", "class name")
local d = iup.dial{}
local defaults = {value = "0", orientation = "HORIZONTAL", density = "0.2", unit = "RADIANS",
                  fgcolor = "64 64 64", flat = "NO", flatcolor = "160 160 160", expand = "NO"}
for name, want in pairs(defaults) do t.eq(d[name], want, "default " .. name) end
local cases = {
  {"value", 1.5, "1.5"}, {"value", "-3", "-3"}, {"value", "x", "-3"},
  {"density", 0.5, "0.5"}, {"unit", "DEGREES", "DEGREES"}, {"fgcolor", "1 2 3", "1 2 3"},
  {"fgcolor", "nope", "1 2 3"}, {"flat", "YES", "YES"},
}
for i, c in ipairs(cases) do
  d[c[1]] = c[2]
  t.eq(d[c[1]], c[3], "case " .. i .. " (" .. c[1] .. ")")
end
d:destroy()
t.eq(iup.dial{"VERTICAL"}.orientation, "VERTICAL", "orientation as the constructor's argument")

local log = {}
local function note(...) log[#log + 1] = table.concat({...}, " ") end
local function take()
  local got = log
  log = {}
  return got
end
local function near(got, want, what)
  t.check(math.abs(got - want) < 1e-6 * math.max(1, math.abs(want)), what .. ": expected " .. want .. ", got " .. got)
end

local horiz = iup.dial{"HORIZONTAL"; rastersize = "200x30"}
local vert = iup.dial{orientation = "VERTICAL", rastersize = "30x120", unit = "DEGREES"}
local circ = iup.dial{"CIRCULAR"; rastersize = "100x100"}
local changed = iup.dial{rastersize = "120x20", fgcolor = "200 0 0", flat = "YES"}
for name, dial in pairs{h = horiz, v = vert, c = circ} do
  dial.button_press_cb = function(_, a) note(name, "press", a) end
  dial.mousemove_cb = function(_, a) note(name, "move", a) end
  dial.button_release_cb = function(_, a) note(name, "release", a) end
end
function changed:valuechanged_cb() note("changed", self.value) end
function changed:button_press_cb() note("never") end

local dlg = iup.dialog{iup.vbox{horiz, iup.hbox{vert, circ, iup.dial{}; gap = 10}, changed;
                                margin = "10x10", gap = 10};
                       title = "dial"}
dlg:showxy(40, 40)

local function xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end
local function point(ih, fx, fy)
  local x, y = ih.screenposition:match("^(-?%d+),(-?%d+)$")
  local w, h = ih.rastersize:match("^(%d+)x(%d+)$")
  return math.floor(x + w * fx), math.floor(y + h * fy)
end

local last
t.steps(200, {
  -- A drag to the right: starts at zero, turns pi per dial length.
  function()
    t.screenshot("dial.png")
    horiz.value = 2
    xdo(string.format("mousemove %d %d mousedown 1", point(horiz, 0.25, 0.5)))
  end,
  function() xdo(string.format("mousemove %d %d", point(horiz, 0.4, 0.5))) end,
  function() xdo(string.format("mousemove %d %d mouseup 1", point(horiz, 0.5, 0.5))) end,
  function()
    local got = take()
    t.eq(got[1], "h press 0", "press: the turn starts at zero")
    t.eq(#got, 4, "press, two moves, release: " .. table.concat(got, "; "))
    local a = tonumber(got[#got]:match("release (%S+)"))
    near(a, 50 * math.pi / 200, "a quarter of the length turns a quarter of pi")
    near(tonumber(horiz.value), a, "VALUE in radians")
    -- Keys: Right is a press (at zero) and a release, pi/10 on.
    xdo("key Right")
  end,
  function()
    local got = take()
    t.eq(#got, 2, "key: press and release: " .. table.concat(got, "; "))
    t.eq(got[1], "h press 0", "the press starts at zero")
    near(tonumber(got[2]:match("^h release (%S+)")), math.pi / 10, "Right turns pi/10")
    -- A held key repeats: the repeats are moves. Shift makes steps of pi/100.
    t.sh("xdotool keydown shift keydown Left; sleep 0.8; xdotool keyup Left keyup shift")
  end,
  function()
    local got = take()
    t.check(#got >= 3 and got[#got]:match("^h release"), "held key: press, moves, release: " .. table.concat(got, "; "))
    t.eq(got[1], "h press 0", "Shift+Left: the press")
    for i = 2, #got - 1 do near(tonumber(got[i]:match("move (%S+)")), -i * math.pi / 100, "repeat " .. i) end
    last = tonumber(got[#got]:match("release (%S+)"))
    -- The wheel: a move of pi/10 from the last angle.
    xdo("click 4")
  end,
  function()
    local got = take()
    t.eq(#got, 1, "wheel: one move")
    near(tonumber(got[1]:match("move (%S+)")), last + math.pi / 10, "wheel up")
    -- Vertical, in degrees: a drag upwards.
    xdo(string.format("mousemove %d %d mousedown 1", point(vert, 0.5, 0.75)))
  end,
  function() xdo(string.format("mousemove %d %d mouseup 1", point(vert, 0.5, 0.25))) end,
  function()
    local got = take()
    local a = tonumber(got[#got]:match("^v release (%S+)"))
    t.check(a, "vertical release: " .. table.concat(got, "; "))
    near(a, 60 / 120 * 180, "up increments, in degrees")
    near(tonumber(vert.value), math.pi / 2, "VALUE stays in radians")
    -- Circular: absolute; a drag from 3 o'clock to 12 o'clock adds pi/2.
    circ.value = 1
    xdo(string.format("mousemove %d %d mousedown 1", point(circ, 0.9, 0.5)))
  end,
  function() xdo(string.format("mousemove %d %d", point(circ, 0.8, 0.2))) end,
  function() xdo(string.format("mousemove %d %d mouseup 1", point(circ, 0.5, 0.1))) end,
  function()
    local got = take()
    t.eq(got[1], "c press 1", "a circular dial keeps its value")
    near(tonumber(got[#got]:match("release (%S+)")), 1 + math.pi / 2, "counter-clockwise increments")
    xdo("key Home")
  end,
  function()
    t.eq(circ.value, "0", "Home resets a circular dial")
    take()
    -- valuechanged_cb replaces the other callbacks.
    xdo(string.format("mousemove %d %d click 1", point(changed, 0.5, 0.5)))
  end,
  function()
    xdo("key Up")
  end,
  function()
    local got = take()
    t.eq(#got, 4, "valuechanged_cb for each event: " .. table.concat(got, "; "))
    t.eq(got[1], "changed 0", "press")
    t.eq(got[3], "changed 0", "key press")
    near(tonumber(got[4]:match("changed (%S+)")), math.pi / 10, "key release")
  end,
})
iup.MainLoop()
dlg:destroy()
