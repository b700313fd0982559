-- toggle: TITLE and VALUE round trips, and action(state) / valuechanged_cb
-- from real clicks and the keyboard, never from setting VALUE.
local t = require("testlib")
t.deadline(20000)

local tg = iup.toggle{title = "Check me"}
local other = iup.toggle{title = "Other", value = "ON"}
local box = iup.vbox{tg, other; margin = "20x20", gap = 10}
local dlg = iup.dialog{box; title = "toggle test"}

-- {element, attribute, value, expected}, before and after mapping.
local cases = {
  {tg, "title", "Renamed", "Renamed"},
  {tg, "value", "ON", "ON"},
  {tg, "value", "OFF", "OFF"},
  {tg, "value", "on", "ON"},
  {tg, "value", "TOGGLE", "OFF"},
  {tg, "value", "TOGGLE", "ON"},
  {tg, "value", "OFF", "OFF"},
  {tg, "title", "Check me", "Check me"},
}
local function round_trips(when)
  for i, c in ipairs(cases) do
    local ih, name, value, want = unpack(c)
    ih[name] = value
    t.eq(ih[name], want, when .. " case " .. i .. " (" .. name .. "=" .. value .. ")")
  end
end
t.eq(iup.toggle{}.value, "OFF", "VALUE default")
t.eq(other.value, "ON", "VALUE at creation")
round_trips("unmapped")
dlg:map()
t.eq(other.value, "ON", "VALUE at creation, mapped")
round_trips("mapped")

local log = {}
function tg:action(state) log[#log + 1] = "action " .. state end
function tg:valuechanged_cb() log[#log + 1] = "changed " .. self.value end
dlg:show()
t.steps(250, {
  function()
    -- Setting VALUE calls neither callback.
    tg.value = "ON"
    tg.value = "OFF"
    t.click(tg)
  end,
  function()
    t.eq(table.concat(log, ", "), "action 1, changed ON", "first click")
    t.eq(tg.value, "ON", "clicked on")
    t.click(tg)
  end,
  function()
    t.eq(table.concat(log, ", "), "action 1, changed ON, action 0, changed OFF", "second click")
    -- The keyboard: space toggles the focused toggle.
    iup.SetFocus(tg)
    t.key("space")
  end,
  function()
    t.eq(log[#log], "changed ON", "space toggled it")
    -- A toggle mapped again (detached and appended) keeps its state.
    iup.Detach(tg)
    iup.Append(box, tg)
    iup.Refresh(box)
  end,
  function()
    t.eq(tg.value, "ON", "state after detach and append")
    -- CLOSE from action ends the loop.
    function tg:action() return iup.CLOSE end
    t.click(tg)
    t.after(3000, function() t.fail("CLOSE from action did not end the loop") end)
  end,
})
iup.MainLoop()
t.eq(tg.value, "OFF", "the last click")
dlg:destroy()
