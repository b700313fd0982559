-- iup.SetFocus, iup.GetFocus, iup.MainLoopLevel, iup.SetAttribute,
-- iup.GetAttribute, iup.Append, iup.Refresh and iup.Update on a real dialog.
local t = require("testlib")
t.deadline(30000)

-- SetAttribute / GetAttribute: {value set, value read}.
local lbl = iup.label{}
for i, c in ipairs{{"text", "text"}, {12, "12"}, {1.5, "1.5"}, {lbl, iup.SetHandleName(lbl)}} do
  iup.SetAttribute(lbl, "custom", c[1])
  t.eq(iup.GetAttribute(lbl, "CUSTOM"), c[2], "SetAttribute case " .. i)
  t.eq(lbl.custom, c[2], "read as a field, case " .. i)
end
iup.SetAttribute(lbl, "custom", nil)
t.eq(iup.GetAttribute(lbl, "custom"), nil, "SetAttribute nil removes")
t.check(not pcall(iup.SetAttribute, "not an element", "X", "1"), "SetAttribute checks its element")

t.eq(iup.MainLoopLevel(), 0, "no loop yet")

local first = iup.button{title = "first"}
local second = iup.button{title = "second"}
local off = iup.button{title = "inactive", active = "NO"}
local box = iup.vbox{first, second, off; margin = "10x10", gap = 5}
local dlg = iup.dialog{box; title = "functions test"}
dlg:show()

local added_clicks = 0
t.steps(300, {
  function()
    t.eq(iup.MainLoopLevel(), 1, "inside MainLoop")
    iup.SetFocus(first)
  end,
  function()
    t.eq(iup.GetFocus(), first, "GetFocus")
    t.eq(iup.SetFocus(second), first, "SetFocus returns the element that had the focus")
  end,
  function()
    t.eq(iup.GetFocus(), second, "GetFocus after the focus moved")
    t.eq(iup.SetFocus(off), second, "SetFocus on an inactive element returns the focused one")
  end,
  function()
    t.eq(iup.GetFocus(), second, "an inactive element does not take the focus")
    -- The focus is real: space presses the focused button.
    iup.SetFocus(first)
    function first:action() added_clicks = added_clicks + 100 end
    t.key("space")
  end,
  function()
    t.eq(added_clicks, 100, "space went to the focused button")
    -- A popup runs a loop of its own.
    local level
    local pop = iup.dialog{iup.label{title = "popup"}; title = "popup level"}
    t.after(200, function()
      level = iup.MainLoopLevel()
      pop:hide()
    end)
    pop:popup(iup.CENTER, iup.CENTER)
    t.eq(level, 2, "inside a popup's loop")
    t.eq(iup.MainLoopLevel(), 1, "back in MainLoop")
    pop:destroy()
    -- An element appended to a mapped box is mapped: it can be clicked.
    local added = iup.button{title = "added"}
    function added:action() added_clicks = added_clicks + 1 end
    t.eq(iup.Append(box, added), box, "Append returns the parent")
    t.eq(iup.Append(box, added), nil, "Append of an element that has a parent")
    t.eq(iup.Append(first, iup.label{}), nil, "a button takes no children")
    iup.Refresh(box)
    iup.Update(dlg)
    iup.Update(box)
  end,
  function()
    -- The dialog has grown to hold it.
    t.click(iup.GetChild(box, 3))
  end,
  function()
    t.eq(added_clicks, 101, "appended button clicked")
  end,
})
iup.MainLoop()
t.eq(iup.MainLoopLevel(), 0, "after MainLoop")
dlg:destroy()
