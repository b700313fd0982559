-- list: items before and after mapping, the item attributes, and real
-- clicks and keys calling action, dblclick_cb and valuechanged_cb, in a
-- list box and in a drop-down.
local t = require("testlib")
t.deadline(50000)

local box = iup.list{"one", "two", "three", "four"; expand = "HORIZONTAL"}
local drop = iup.list{"red", "green", "blue"; dropdown = "YES", value = 1}
local edit = iup.list{}
local dlg = iup.dialog{iup.vbox{box, drop, edit; margin = "10x10", gap = 8};
                       title = "list test", rastersize = "300x"}

-- {element, field, value written (nil: only read; false: set to nil), expected}
local before_map = {
  {box, 1, nil, "one"},
  {box, "4", nil, "four"},
  {box, "count", nil, "4"},
  {box, "dropdown", nil, "NO"},
  {drop, "dropdown", nil, "YES"},
  {box, "value", nil, nil},
  {edit, "count", nil, "0"},
  {edit, "appenditem", "ignored before map", nil},
  {edit, "count", nil, "0"},
  {edit, "2", "b", "b"},
  {edit, "count", nil, "0"},  -- items end at the first missing one
  {edit, "1", "a", "a"},
  {edit, "count", nil, "2"},
  {edit, "0", "zero", nil},  -- there is no item 0
}
local after_map = {
  {box, "value", nil, "0"},
  {box, "count", nil, "4"},
  {box, 2, nil, "two"},
  {box, "5", nil, nil},
  {drop, "value", nil, "1"},
  {drop, "dropdown", "NO", "YES"},  -- creation only
  {edit, "count", nil, "2"},
  {edit, "appenditem", "c", nil},
  {edit, "3", nil, "c"},
  {edit, "insertitem1", "first", nil},
  {edit, "1", nil, "first"},
  {edit, "2", nil, "a"},
  {edit, "insertitem5", "last", nil},  -- count+1 appends
  {edit, "5", nil, "last"},
  {edit, "insertitem9", "nowhere", nil},
  {edit, "count", nil, "5"},
  {edit, "2", "A", "A"},  -- replaces
  {edit, "6", "six", "six"},  -- count+1 appends
  {edit, "9", "nine", nil},  -- further is ignored
  {edit, "removeitem", "1", nil},
  {edit, "1", nil, "A"},
  {edit, "count", nil, "5"},
  {edit, "value", 3, "3"},
  {edit, "value", 0, "0"},
  {edit, "4", false, nil},  -- nil removes the item and all after it
  {edit, "count", nil, "3"},
  {edit, "3", nil, "c"},
  {edit, "value", 7, "0"},
  {edit, "removeitem", "ALL", nil},
  {edit, "count", nil, "0"},
  {edit, "appenditem", "again", nil},
  {edit, "removeitem", false, nil},  -- nil removes all, too
  {edit, "count", nil, "0"},
}
local round_trips = t.round_trips
round_trips(before_map, "unmapped")
dlg:showxy(100, 100)
round_trips(after_map, "mapped")

local calls = {}
local function record(ih, name)
  ih.action = function(_, text, item, state) calls[#calls + 1] = string.format("%s:%s %d %d", name, text, item, state) end
  ih.dblclick_cb = function(_, item, text) calls[#calls + 1] = string.format("%s:dbl %d %s", name, item, text) end
  ih.valuechanged_cb = function() calls[#calls + 1] = name .. ":changed" end
end
record(box, "box")
record(drop, "drop")
local function seen(want, what)
  t.eq(table.concat(calls, ", "), want, what)
  calls = {}
end

-- The centre of item k of the list box, which shows all its items.
local function item_at(k)
  local x, y = tostring(box.screenposition):match("^(-?%d+),(-?%d+)$")
  local w, h = tostring(box.rastersize):match("^(%d+)x(%d+)$")
  return x + math.floor(w / 2), y + math.floor((k - 0.5) * h / tonumber(box.count))
end
local function click_item(k, clicks)
  local x, y = item_at(k)
  local out, ok = t.sh(string.format("xdotool mousemove %d %d click --repeat %d --delay 80 1", x, y, clicks or 1))
  t.check(ok, out)
end

t.steps(300, {
  function() click_item(2) end,
  function()
    t.eq(box.value, "2", "clicked item selected")
    seen("box:two 2 1, box:changed", "first selection: no state 0")
    click_item(4)
  end,
  function()
    t.eq(box.value, "4", "another item")
    seen("box:two 2 0, box:four 4 1, box:changed", "the item left, then the one chosen")
    box.value = 1
    seen("", "VALUE calls nothing")
    click_item(3, 2)
  end,
  function()
    seen("box:one 1 0, box:three 3 1, box:changed, box:dbl 3 three", "double click")
    t.key("Up")
  end,
  function()
    t.eq(box.value, "2", "keys move the selection")
    seen("box:three 3 0, box:two 2 1, box:changed", "keys call action too")
    t.click(drop)
  end,
  function() t.key("Down", "Return") end,
  function()
    t.eq(drop.value, "2", "chosen in the drop-down")
    seen("drop:red 1 0, drop:green 2 1, drop:changed", "drop-down action")
    t.screenshot("list.png")
  end,
})
iup.MainLoop()
