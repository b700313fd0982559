-- The arrow keys in a list box go on from the item that VALUE selected,
-- also after the script refills the list while it has the focus, and
-- iup.SetFocus gives the keys to the rows themselves.
local t = require("testlib")
t.deadline(30000)

local log = {}
local list = iup.list{size = "80x60"}
function list:action(text, item, state) log[#log + 1] = text .. " " .. item .. " " .. state end
local dlg = iup.dialog{iup.vbox{iup.button{title = "before"}, list, iup.button{title = "after"};
                                margin = "10x10", gap = 4}; title = "list keys"}
dlg:showxy(100, 100)
local function fill(n)
  list.removeitem = "ALL"
  for i = 1, n do list.appenditem = "item" .. i end
end
fill(5)
list.value = 2
iup.SetFocus(list)

local function taken(want, what)
  t.eq(table.concat(log, ", "), want, what)
  log = {}
end

t.when_window("list keys", function()
  t.steps(300, {
    function() t.key("Down") end,
    function()
      t.eq(iup.GetFocus(), list, "the list keeps the focus")
      t.eq(list.value, "3", "Down goes on from VALUE")
      taken("item2 2 0, item3 3 1", "Down calls action")
      -- The keys moved the cursor; VALUE moves it too.
      list.value = 1
      t.key("Down")
    end,
    function()
      t.eq(list.value, "2", "Down goes on from the VALUE set after a key")
      taken("item1 1 0, item2 2 1", "the second Down's action")
      -- Refilled with the focus in it, as a script does after listing again.
      fill(6)
      list.value = 5
      iup.SetFocus(list)
      t.key("Up")
    end,
    function()
      t.eq(list.value, "4", "Up goes on from the new VALUE")
      taken("item5 5 0, item4 4 1", "the refilled list's action")
    end,
  })
end)
iup.MainLoop()
dlg:destroy()
