-- Menus: the menu that a dialog's MENU names is its menu bar; items run
-- their action when chosen with the mouse or by their mnemonics (a CLOSE
-- ends the loop); the binding's short form ({"title"}, {"title", menu}, {})
-- builds the same elements; MENU set again replaces the bar; the dialog
-- takes its menu bar with it when it is destroyed.
local t = require("testlib")
t.deadline(30000)

local log = {}
local function chosen(tag) return function() log[#log + 1] = tag end end
local function taken(want, what)
  t.eq(table.concat(log, " "), want, what)
  log = {}
end

local open = iup.item{title = "&Open\tCtrl+O", action = chosen("open")}
local recent = iup.menu{{"&First"; action = chosen("first")}, {}, {"Second"}}
local quit = iup.item{title = "&Quit"}
function quit:action() log[#log + 1] = "quit"; return iup.CLOSE end
local file = iup.menu{open, iup.separator{}, {"&Recent", recent}, quit}
local bar = iup.menu{iup.submenu{file; title = "&File"}, {"&Help"; action = chosen("help")}}
local edit_bar = iup.menu{iup.submenu{iup.menu{{"&Undo"; action = chosen("undo")}}; title = "&Edit"}}
local bar_destroyed = false
function bar:destroy_cb() bar_destroyed = true end

-- What the constructors made: {element, class, TITLE (not read when nil)}.
local cases = {
  {open, "item", "&Open\tCtrl+O"},
  {iup.GetChild(file, 1), "separator", nil},
  {iup.GetChild(file, 2), "submenu", "&Recent"},
  {iup.GetChild(iup.GetChild(file, 2), 0), "menu", nil},
  {iup.GetChild(recent, 0), "item", "&First"},
  {iup.GetChild(recent, 1), "separator", nil},
  {iup.GetChild(bar, 1), "item", "&Help"},
}
for i, c in ipairs(cases) do
  t.eq(iup.GetClassName(c[1]), c[2], "class of case " .. i)
  if c[3] then t.eq(c[1].title, c[3], "title of case " .. i) end
end
t.eq(iup.GetChildCount(file), 4, "children of the File menu")
t.check(not pcall(iup.menu, {iup.button{}}), "a button is no menu child")

local body = iup.vbox{iup.label{title = "A dialog with a menu bar"}; margin = "10x10"}
local dlg = iup.dialog{body; title = "menu test", menu = bar, size = "200x80"}
t.eq(dlg.menu, iup.GetName(bar), "MENU reads the menu's name")
dlg:showxy(100, 100)

local function focus()
  local ids = t.windows("menu test")
  t.eq(#ids, 1, "menu test window")
  local out, ok = t.sh("xdotool windowfocus --sync " .. ids[1])
  t.check(ok, out)
end

-- Screen points: the menu bar is above the dialog's child.
local function point(dx, dy)
  local x, y = dlg.screenposition:match("^(%d+),(%d+)$")
  return x + dx, y + dy
end
local function bar_height()
  local _, dy = body.screenposition:match("^(%d+),(%d+)$")
  local _, y = dlg.screenposition:match("^(%d+),(%d+)$")
  return dy - y
end
local function click_at(x, y)
  local out, ok = t.sh(string.format("xdotool mousemove %d %d click 1", x, y))
  t.check(ok, out)
end

t.steps(250, {
  function()
    t.check(bar_height() > 10, "the menu bar takes room above the child")
    focus()
    t.key("alt+f")
  end,
  function()
    t.screenshot("menu.png")
    t.key("o")
  end,
  function()
    taken("open", "Alt+F, O: the item's mnemonic")
    t.key("alt+f", "r", "f")
  end,
  function()
    taken("first", "an item of a submenu given in the short form")
    -- The mouse: File opens under the bar, Open is its first line.
    click_at(point(15, math.floor(bar_height() / 2)))
  end,
  function() click_at(point(35, bar_height() + 16)) end,
  function()
    taken("open", "clicks on File, then Open")
    dlg.menu = edit_bar
  end,
  function()
    t.key("alt+f")
    t.key("o")
    t.key("alt+e", "u")
  end,
  function()
    t.key("Escape")
    taken("undo", "the new bar replaced the old one")
    dlg.menu = bar
  end,
  function() t.key("alt+f", "q") end,
})
iup.MainLoop()
taken("quit", "the item's CLOSE ended the loop")

edit_bar:destroy()
dlg:destroy()
t.check(bar_destroyed, "the menu bar went with its dialog")
t.check(not pcall(function() return open.title end), "its items went too")
