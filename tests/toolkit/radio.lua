-- Radio: its toggles, at any depth, are one group with one on at a time;
-- VALUE / VALUE_HANDLE before and after the map; a real click and the
-- arrow keys call action and valuechanged_cb for the toggle going off and
-- the one going on; attributes call nothing; a toggle appended later joins.
local t = require("testlib")
t.deadline(20000)

local note, take = t.recorder()
local male = iup.toggle{title = "Male"}
local female = iup.toggle{title = "Female"}
local other = iup.toggle{title = "Other"}
local outside = iup.toggle{title = "Outside"}
local radio = iup.radio{iup.hbox{iup.vbox{male, female}, other; gap = 10}; value = female}
for _, tg in ipairs{male, female, other} do
  function tg:action(state) note(self.title, state) end
  function tg:valuechanged_cb() note("changed", self.title, self.value) end
end

t.eq(radio.value, iup.GetName(female), "VALUE before the map")
t.eq(female.value, "ON", "the chosen toggle")
t.eq(male.value, "OFF", "the others")
t.eq(radio.value_handle, female, "VALUE_HANDLE gives the toggle")
t.eq(male.radio, nil, "RADIO is unknown until the map")

local box = iup.vbox{radio, outside; margin = "10x10", gap = 10}
local dlg = iup.dialog{box; title = "radio"}
dlg:showxy(40, 40)
-- {toggle, VALUE, RADIO} once mapped.
for i, c in ipairs{{male, "OFF", "YES"}, {female, "ON", "YES"}, {other, "OFF", "YES"}, {outside, "OFF", "NO"}} do
  t.eq(c[1].value, c[2], "mapped VALUE " .. i)
  t.eq(c[1].radio, c[3], "RADIO " .. i)
end
t.eq(take(), "", "no callbacks from mapping")

local function values() return male.value .. female.value .. other.value end
local late = iup.toggle{title = "Late"}
t.steps(200, {
  function()
    t.screenshot("radio.png")
    t.click(male)
  end,
  function()
    local got = take()
    t.eq(values(), "ONOFFOFF", "the clicked toggle alone is on")
    -- GTK tells the toggle that goes off first.
    t.eq(got, "Female 0; changed Female OFF; Male 1; changed Male ON", "callbacks of a click")
    t.click(male)
  end,
  function()
    t.eq(take(), "", "a click on the toggle that is on changes nothing")
    t.key("Down")
  end,
  function()
    t.eq(values(), "OFFONOFF", "Down moves to the next toggle of the group")
    t.eq(take(), "Male 0; changed Male OFF; Female 1; changed Female ON", "callbacks of a key")
    -- Attributes change the group silently.
    radio.value = other
    t.eq(values(), "OFFOFFON", "VALUE set")
    other.value = "OFF"
    t.eq(other.value, "ON", "the toggle that is on stays on")
    male.value = "ON"
    t.eq(radio.value_handle, male, "a toggle set on")
    t.eq(values(), "ONOFFOFF", "one on at a time")
    t.eq(take(), "", "no callbacks from attributes")
    -- A toggle appended later is one of the group, off.
    iup.Append(iup.GetParent(male), late)
    iup.Refresh(dlg)
  end,
  function()
    t.eq(late.value, "OFF", "appended off")
    t.eq(late.radio, "YES", "appended into the radio")
    t.click(late)
  end,
  function()
    t.eq(late.value .. male.value, "ONOFF", "the appended toggle takes over")
    -- The toggle outside is a check box of its own.
    t.click(outside)
  end,
  function()
    t.eq(outside.value .. late.value, "ONON", "outside the radio")
  end,
})
iup.MainLoop()
dlg:destroy()
