-- Names (SetHandle, GetHandle, GetName, SetHandleName, HANDLENAME) and the
-- tree (GetParent, GetDialog, GetNextChild, GetBrother, Insert, Reparent,
-- Detach, Destroy), on unmapped and on shown dialogs.
local t = require("testlib")
t.deadline(20000)

-- Names: an element may have several, GetName answers the last one given;
-- SetHandle returns the element that had the name before.
local a, b = iup.button{title = "a"}, iup.button{title = "b"}
t.eq(iup.GetName(a), nil, "no name yet")
t.eq(iup.SetHandle("first", a), nil, "a new name")
t.eq(iup.SetHandle("second", a), nil, "another new name")
t.eq(iup.GetName(a), "second", "the last name")
t.eq(a.handlename, "second", "HANDLENAME")
t.eq(iup.GetHandle("first"), a, "the first name still works")
t.eq(iup.SetHandle("second", b), a, "a name moves, returning its old element")
t.eq(iup.GetName(a), "first", "a answers with its other name")
t.eq(iup.SetHandle("first", nil), a, "a name removed")
t.eq(iup.GetName(a), nil, "no name left")
t.eq(iup.GetHandle("first"), nil, "the removed name")
local auto = iup.SetHandleName(a)
t.eq(type(auto), "string", "SetHandleName gives a name")
t.eq(iup.SetHandleName(a), auto, "the same one again")
t.eq(iup.GetHandle(auto), a, "GetHandle of it")
b.value = a  -- an element as a value is named the same way
t.eq(b.value, auto, "the element's name as the value")

-- The tree: {call, expected}; Insert and Reparent keep the order asked for.
local c1, c2, c3 = iup.label{title = "1"}, iup.label{title = "2"}, iup.label{title = "3"}
local box = iup.vbox{c1, c3; margin = "10x10", gap = 4}
local other = iup.hbox{}
local dlg = iup.dialog{iup.vbox{box, other}; title = "hierarchy test"}
local function order(parent)
  local titles, child = {}, iup.GetNextChild(parent, nil)
  while child do
    titles[#titles + 1] = child.title
    t.eq(iup.GetParent(child), parent, "parent of " .. child.title)
    child = iup.GetNextChild(parent, child)
  end
  return table.concat(titles, " ")
end
local function check_tree(when)
  t.eq(order(box), "1 3", when .. ": children")
  t.eq(iup.GetBrother(c1), c3, when .. ": brother")
  t.eq(iup.GetBrother(c3), nil, when .. ": the last has none")
  t.eq(iup.GetDialog(c3), dlg, when .. ": dialog")
  t.eq(iup.Insert(box, c3, c2), box, when .. ": Insert before c3")
  t.eq(order(box), "1 2 3", when .. ": after Insert")
  t.eq(iup.Insert(box, c1, c2), nil, when .. ": an element with a parent is not inserted")
  t.eq(iup.Reparent(c1, other, nil), iup.NOERROR, when .. ": Reparent to the end")
  t.eq(order(box) .. "|" .. order(other), "2 3|1", when .. ": after Reparent")
  t.eq(iup.Reparent(c3, other, c1), iup.NOERROR, when .. ": Reparent before c1")
  t.eq(order(other), "3 1", when .. ": before the reference")
  t.eq(iup.Reparent(box, box, nil), iup.ERROR, when .. ": not into itself")
  t.eq(iup.Reparent(c2, other, c2), iup.ERROR, when .. ": the reference must be a child of the new parent")
  t.eq(order(box), "2", when .. ": c2 stayed")
  -- Back as it was: 1 and 3 in box, 2 detached.
  iup.Reparent(c1, box, nil)
  iup.Reparent(c3, box, nil)
  iup.Detach(c2)
  t.eq(iup.GetParent(c2), nil, when .. ": detached")
  t.eq(iup.Insert(box, nil, c2), box, when .. ": Insert first")
  t.eq(order(box), "2 1 3", when .. ": at the start")
  iup.Detach(c2)
end
check_tree("unmapped")
dlg:show()
check_tree("shown")
-- Moved elements are mapped where they went: a click on the moved button.
local clicked = false
local btn = iup.button{title = "moved", action = function() clicked = true end}
iup.Append(other, btn)
iup.Reparent(btn, box, c1)
iup.Refresh(dlg)
t.steps(300, {
  function() t.click(btn) end,
  function() t.check(clicked, "the button works in its new place") end,
})
iup.MainLoop()
t.eq(order(box), "moved 1 3", "where the button went")
iup.Destroy(c2)
t.check(not pcall(iup.GetParent, c2), "a destroyed element")
dlg:destroy()
