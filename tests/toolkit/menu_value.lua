-- Menu items with VALUE: the check mark shows while it is ON (HIDEMARK=NO
-- shows the empty box of an item that is off), a choice keeps VALUE unless
-- AUTOTOGGLE=YES, and action sees VALUE as it stays.
local t = require("testlib")
t.deadline(20000)

local note, take = t.recorder()
local function item(attrs)
  local it = iup.item(attrs)
  function it:action() note(self.title:gsub("&", ""), self.value) end
  return it
end
local checked = item{title = "&Checked", value = "ON"}
local plain = item{title = "&Plain"}
local auto = item{title = "&Auto", autotoggle = "YES"}
local boxed = item{title = "&Boxed", hidemark = "NO"}
local bar = iup.menu{iup.submenu{iup.menu{checked, plain, auto, boxed}; title = "&File"}}
local dlg = iup.dialog{iup.label{title = "menu values"}; title = "menu value test", menu = bar, size = "200x80"}

-- {item, VALUE written (nil: only read), expected}, before and after map.
local cases = {{plain, nil, "OFF"}, {checked, nil, "ON"}, {plain, "on", "ON"}, {plain, "OFF", "OFF"},
               {auto, nil, "OFF"}}
for _, when in ipairs{"unmapped", "mapped"} do
  if when == "mapped" then dlg:showxy(100, 100) end
  for i, c in ipairs(cases) do
    if c[2] then c[1].value = c[2] end
    t.eq(c[1].value, c[3], when .. " case " .. i)
  end
end

t.steps(300, {
  function()
    t.sh("xdotool windowfocus --sync " .. t.windows("menu value test")[1])
    t.key("alt+f")
  end,
  function()
    t.screenshot("menu_value.png")
    t.key("c")
  end,
  function()
    t.eq(take(), "Checked ON", "a choice keeps VALUE without AUTOTOGGLE")
    t.key("alt+f", "a")
  end,
  function()
    t.eq(take(), "Auto ON", "AUTOTOGGLE turns it on before the action")
    checked.value = "OFF"
    plain.value = "ON"
    t.key("alt+f", "a")
  end,
  function()
    t.eq(take(), "Auto OFF", "and off again")
    t.key("alt+f")
  end,
  function()
    t.screenshot("menu_value_changed.png")
    t.key("Escape", "Escape")
  end,
})
iup.MainLoop()
dlg:destroy()
