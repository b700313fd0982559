-- A list with MULTIPLE: VALUE as '+' and '-' per item before and after it
-- maps, real clicks with Ctrl and Shift, multiselect_cb when it is set and
-- action per changed item when it is not.
local t = require("testlib")
t.deadline(20000)

local cb = iup.list{"one", "two", "three", "four"; multiple = "YES", value = "-+--"}
local act = iup.list{"a", "b", "c"; multiple = "YES"}
local dlg = iup.dialog{iup.hbox{cb, act; margin = "10x10", gap = 10}; title = "multiple test"}

-- VALUE, {element, value written (nil: only read; false: nil), expected}:
-- kept as it is until the list maps, then one mark per item.
local function values(cases)
  for _, c in ipairs(cases) do table.insert(c, 2, "value") end
  return cases
end
t.eq(cb.multiple, "YES", "MULTIPLE")
t.round_trips(values{{cb, nil, "-+--"}, {cb, "+-+-", "+-+-"}, {cb, "-+--", "-+--"}}, "unmapped")
dlg:show()
t.round_trips(values{
  {cb, nil, "-+--"}, {cb, "+-+-", "+-+-"}, {cb, "++", "++--"}, {cb, "", "----"},
  {cb, false, "----"}, {cb, "-+--", "-+--"}, {act, nil, "---"},
}, "mapped")
cb.appenditem = "five"
t.eq(cb.value, "-+---", "an item appended is not selected")
cb.removeitem = "1"
t.eq(cb.value, "+---", "the marks follow the items removed")
cb.value = "-+--"

local note, take = t.recorder()
function cb:multiselect_cb(value) note("multi", value) end
function cb:action() note("never") end
function cb:valuechanged_cb() note("changed") end
function act:action(text, item, state) note(text, item, state) end

local function item_at(list, k)
  local x, y = list.screenposition:match("^(%d+),(%d+)$")
  local w, h = list.rastersize:match("^(%d+)x(%d+)$")
  return x + math.floor(w / 2), y + math.floor((k - 0.5) * h / tonumber(list.count))
end
local function click(list, k, modifier)
  local x, y = item_at(list, k)
  local hold = modifier and ("keydown " .. modifier .. " ") or ""
  local release = modifier and (" keyup " .. modifier) or ""
  t.xdo(string.format("mousemove %d %d %sclick 1%s", x, y, hold, release))
end

t.steps(300, {
  function() click(cb, 2) end,
  function()
    t.eq(take(), "", "a click on the one item selected changes nothing")
    click(cb, 4, "ctrl")
  end,
  function()
    t.eq(cb.value, "-+-+", "Ctrl adds an item")
    t.eq(take(), "multi xxx+; changed", "multiselect_cb: only the change is marked")
    click(cb, 1)
  end,
  function()
    t.eq(cb.value, "+---", "a plain click selects one item")
    t.eq(take(), "multi +-x-; changed", "selected and left items")
    click(act, 1)
  end,
  function() click(act, 3, "shift") end,
  function()
    t.eq(act.value, "+++", "Shift selects a range")
    t.eq(take(), "a 1 1; b 2 1; c 3 1", "without multiselect_cb: action per item, from the top")
    click(act, 2, "ctrl")
  end,
  function()
    t.eq(act.value, "+-+", "Ctrl removes an item")
    t.eq(take(), "b 2 0", "action for the item left")
    t.screenshot("list_multiple.png")
  end,
})
iup.MainLoop()
dlg:destroy()
