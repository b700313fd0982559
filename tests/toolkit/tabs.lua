-- Tabs: the current tab through VALUE, VALUE_HANDLE and VALUEPOS, mapped
-- or not; titles by position or brought by the child, and an image; pages that follow
-- Append and Detach; the layout inside a page (a real click on a button
-- there); and tabchange_cb / tabchangepos_cb from real clicks and keys,
-- never from attributes.
local t = require("testlib")
t.deadline(30000)

local note, take = t.recorder()
local pressed = iup.button{title = "Press"; action = function() note("pressed") end}
local pages = {
  iup.vbox{iup.label{title = "First page"}; margin = "10x10"},
  iup.vbox{iup.label{title = "Second page"}, pressed; margin = "10x10", gap = 5},
  iup.vbox{iup.label{title = "Third"}, iup.fill{}; tabtitle = "Own"},
}
local red = iup.imagergb{width = 10, height = 10, pixels = (function()
  local px = {}
  for i = 1, 300 do px[i] = i % 3 == 1 and 255 or 0 end
  return px
end)()}
local tabs = iup.tabs{pages[1], pages[2], pages[3]; tabtitle0 = "A1", tabtitle1 = "B2", tabimage1 = red}

-- Before the map: the first child is current.
t.eq(tabs.valuepos, "0", "the first tab at first")
t.eq(iup.GetHandle(tabs.value), pages[1], "VALUE names the child")
t.eq(tabs.value_handle, pages[1], "VALUE_HANDLE gives the child")
t.eq(tabs.count, "3", "COUNT")
t.round_trips({
  {tabs, "tabtitle2", nil, "Own"}, {tabs, "valuepos", 2, "2"}, {tabs, "value_handle", pages[2], pages[2]},
  {tabs, "valuepos", 7, "1"}, {tabs, "valuepos", 0, "0"}, {tabs, "expand", nil, "YES"},
}, "unmapped")
tabs.value = pages[2]
tabs.value = "no such child"
t.eq(tabs.value_handle, pages[2], "VALUE naming no child changes nothing")
tabs.valuepos = 0

local side = iup.tabs{iup.label{title = "left tabs"}, iup.label{title = "two"};
                      tabtype = "LEFT", taborientation = "VERTICAL", tabtitle0 = "L1", tabtitle1 = "L2"}
local dlg = iup.dialog{iup.vbox{tabs, side; margin = "10x10", gap = 10}; title = "tabs", size = "200x"}
tabs.value = pages[2]
dlg:showxy(40, 40)
t.eq(tabs.valuepos, "1", "VALUE set before the map counts")
t.eq(tabs.tabtitle1, "B2", "title by position")
t.eq(iup.GetChildCount(tabs), 3, "children")

function tabs:tabchangepos_cb(new, old) note("pos", new, old) end

local function at(ih, dx, dy)
  local x, y = ih.screenposition:match("^(-?%d+),(-?%d+)$")
  return x + dx, y + dy
end
local added = iup.vbox{iup.label{title = "Added"}; tabtitle = "New"}

t.steps(200, {
  function()
    t.screenshot("tabs.png")
    -- A button inside the current page is where the page puts it.
    t.click(pressed)
  end,
  function()
    t.eq(take(), "pressed", "click on a button in a page")
    -- The second tab's image, in the row of tabs.
    local x, y = tabs.screenposition:match("^(%d+),(%d+)$")
    t.check((t.colors(x, y, tabs.rastersize:match("^(%d+)"), 30)["#FF0000"] or 0) >= 80, "TABIMAGE1 shown")
    t.eq(tabs.tabimage1, iup.GetName(red), "TABIMAGEn read back")
    -- The first tab's title, at the left of the tab row.
    t.xdo(string.format("mousemove %d %d click 1", at(tabs, 12, 10)))
  end,
  function()
    t.eq(take(), "pos 0 1", "tabchangepos_cb(new, old) from a click")
    t.eq(tabs.valuepos, "0", "VALUEPOS after the click")
    -- With the tab focused, Right goes to the next one; tabchange_cb
    -- takes over from tabchangepos_cb.
    local index = {}
    for i, p in ipairs(pages) do index[p] = i - 1 end
    function tabs:tabchange_cb(new, old) note("tab", index[new], index[old]) end
    t.xdo("key Right")
  end,
  function()
    t.eq(take(), "tab 1 0", "tabchange_cb(new, old) from a key")
    t.eq(iup.GetHandle(tabs.value), pages[2], "VALUE after the key")
    -- Attributes change the tab silently.
    tabs.valuepos = 2
    t.eq(tabs.value_handle, pages[3], "VALUEPOS set")
    t.eq(take(), "", "no callback from attributes")
    -- Pages follow the children.
    iup.Detach(pages[1])
    iup.Append(tabs, added)
    iup.Refresh(tabs)
  end,
  function()
    t.eq(tabs.count, "3", "one out, one in")
    t.eq(tabs.tabtitle0, "B2", "titles move with their children")
    t.eq(tabs.tabtitle2, "New", "the new child's own title")
    t.eq(tabs.value_handle, pages[3], "the current tab stays")
    tabs.valuepos = 2
    t.eq(tabs.valuepos, "2", "the appended tab can be chosen")
    t.screenshot("tabs_changed.png")
    pages[1]:destroy()
  end,
})
iup.MainLoop()
dlg:destroy()
