-- The element model: attributes as fields in any case with string values,
-- custom attributes, inheritance, callbacks as functions, identity, the tree.
local t = require("testlib")

-- Round trips, before and after mapping: {element, field written, value,
-- field read, expected}.
local btn = iup.button{title = "Go"}
local lbl = iup.label{}
local timer = iup.timer{}
local box = iup.vbox{lbl, btn}
local dlg = iup.dialog{box}
local cases = {
  {lbl, "title", "Hello", "TITLE", "Hello"},
  {lbl, "TITLE", "Upper", "title", "Upper"},
  {lbl, "Title", "Mixed", "tItLe", "Mixed"},
  {btn, "title", "Press", "title", "Press"},
  {dlg, "title", "A dialog", "TITLE", "A dialog"},
  {timer, "time", 250, "TIME", "250"},
  {timer, "time", 12.5, "time", "12.5"},
  {box, "gap", 7, "GAP", "7"},
  {box, "margin", "3x4", "MARGIN", "3x4"},
  {btn, "my_custom", "x y z", "MY_CUSTOM", "x y z"},
  {btn, "other", 42, "OTHER", "42"},
  {dlg, "size", "100x50", "SIZE", "100x50"},
  {btn, "rastersize", "80x30", "RASTERSIZE", "80x30"},
}
local function round_trips(when)
  for i, c in ipairs(cases) do
    local ih, set, value, get, want = unpack(c)
    ih[set] = value
    t.eq(ih[get], want, when .. " case " .. i .. " (" .. set .. ")")
    t.eq(iup.GetAttribute(ih, get), want, when .. " GetAttribute case " .. i)
  end
end
round_trips("unmapped")

-- Defaults, and nil resets to them.
t.eq(box.alignment, "ALEFT", "vbox ALIGNMENT default")
t.eq(iup.hbox{}.alignment, "ATOP", "hbox ALIGNMENT default")
t.eq(btn.expand, "NO", "control EXPAND default")
t.eq(box.expand, "YES", "container EXPAND default")
t.eq(timer.run, "NO", "timer RUN default")
box.gap = nil
t.eq(box.gap, "0", "GAP back to its default")
btn.other = nil
t.eq(btn.other, nil, "custom attribute removed")

-- SetAttribute/GetAttribute take the name in any case too.
iup.SetAttribute(lbl, "title", "via SetAttribute")
t.eq(lbl.title, "via SetAttribute", "SetAttribute")

-- Custom attributes are inherited; a child's own value hides the parent's.
dlg.shared = "from dialog"
t.eq(btn.shared, "from dialog", "inherited custom attribute")
btn.shared = "own"
t.eq(btn.shared, "own", "own value")
t.eq(lbl.shared, "from dialog", "sibling still inherits")
-- Class attributes that are not inheritable are not.
t.eq(btn.title, "Press", "TITLE is the button's own")
t.eq(iup.label{}.title, nil, "unset TITLE")

-- Callbacks: functions stored under their names, in any case; other Lua
-- values are plain fields.
local calls = {}
function btn:action() calls[#calls + 1] = self end
t.eq(type(btn.action), "function", "method-style callback stored")
t.eq(btn.ACTION, btn.action, "callback read in upper case")
local f = function() end
btn.ACTION = f
t.eq(btn.action, f, "callback set in upper case")
btn.action = nil
t.eq(btn.action, nil, "callback removed")
btn.userdata = {1, 2}
t.eq(btn.userdata[2], 2, "plain Lua field")
function btn:helper() return "helped" end
t.eq(btn:helper(), "helped", "a script's own method")

-- Identity: the same value every time an element comes back.
t.eq(iup.GetParent(btn), box, "GetParent")
t.eq(iup.GetDialog(btn), dlg, "GetDialog")
t.eq(iup.GetChild(box, 1), btn, "GetChild")
t.eq(iup.GetChildCount(box), 2, "GetChildCount")
t.eq(iup.GetClassName(btn), "button", "GetClassName")
iup.SetHandle("the_button", btn)
t.eq(iup.GetHandle("the_button"), btn, "GetHandle")
t.eq(iup.GetName(btn), "the_button", "GetName")
local named = iup.label{name = "by_name"}
t.eq(iup.GetHandle("by_name"), named, "NAME attribute")
-- An element as an attribute value is stored as its name.
dlg.default_button = btn
t.eq(dlg.default_button, "the_button", "element as attribute value")

-- Append and Detach, before and after mapping.
local extra = iup.label{title = "extra"}
t.eq(iup.Append(box, extra), box, "Append")
t.eq(iup.GetParent(extra), box, "appended")
t.eq(iup.Append(box, extra), nil, "Append of an element that has a parent")
iup.Detach(extra)
t.eq(iup.GetParent(extra), nil, "detached")

-- Constructor errors.
for _, bad in ipairs{
  function() iup.label{iup.label{}} end,       -- a label takes no children
  function() iup.dialog{iup.label{}, iup.label{}} end,
  function() iup.vbox{"not an element"} end,
  function() iup.vbox{btn} end,                 -- already has a parent
  function() iup.button("x") end,
} do
  t.check(not pcall(bad), "constructor should fail")
end

dlg:map()
round_trips("mapped")
iup.Append(box, extra)
t.eq(extra.title, "extra", "appended after map keeps its attributes")

-- Callbacks receive the element itself.
local got
btn.action = function(self) got = self end
dlg:show()
t.deadline(10000)
t.after(100, function()
  t.click(btn)
  t.after(200, function() return iup.CLOSE end)
end)
iup.MainLoop()
t.eq(got, btn, "callback's self")

-- A destroyed element is an error to use, and its children go with it.
dlg:destroy()
t.check(not pcall(function() return btn.title end), "destroyed child")
t.check(not pcall(function() dlg:show() end), "destroyed dialog")
t.check(tostring(dlg):find("destroyed"), "tostring of a destroyed element")
t.eq(iup.GetHandle("the_button"), nil, "name gone with the element")
timer:destroy()
