-- The colour and font dialogs (GTK's choosers, shown by popup only) and
-- iup.GetColor, answered with real keys: VALUE and STATUS after Select
-- (Alt+S) and after Esc, colorupdate_cb while the colour changes, the
-- palette of COLORTABLE, the Help button of help_cb; and the buttons of
-- GetParam's colour and file parameters, which open their dialogs.
local t = require("testlib")
t.deadline(55000)

-- The keys of a colour typed into the chooser's editor, and more keys.
local function hex_then(...)
  local keys = {"ctrl+a", "type:#102030", "Return"}
  for _, k in ipairs({...}) do keys[#keys + 1] = k end
  return keys
end

local fresh = iup.colordlg{}
t.eq(fresh.status, nil, "colordlg STATUS before a popup")
t.eq(fresh:show(), iup.ERROR, "a colour dialog is shown by popup only")
fresh:destroy()

-- {attributes, keys, STATUS, VALUE, ALPHA}
local last_update
local colors = {
  {{value = "128 0 255"}, hex_then("alt+s"), "1", "16 32 48"},
  {{value = "128 0 255", alpha = "142"}, {"alt+s"}, "1", "128 0 255 142", "142"},
  -- Esc puts the first value back, whatever was shown meanwhile.
  {{value = "128 0 255"}, hex_then("Escape"), nil, "128 0 255"},
  -- The palette holds COLORTABLE's colours (an empty one is skipped).
  {{value = "255 0 0", colortable = "255 0 0;0 255 0;;0 0 255"}, {"Right", "space", "alt+s"}, "1", "0 255 0"},
}
for i, c in ipairs(colors) do
  c[1].title = "Colour " .. i
  local d = iup.colordlg(c[1])
  function d:colorupdate_cb() last_update = self.value end
  t.answer(c[1].title, c[2], i == 4 and "colordlg.png" or nil)
  t.eq(d:popup(iup.CENTER, iup.CENTER), iup.NOERROR, "popup " .. i)
  t.eq(d.status, c[3], "colour " .. i .. " STATUS")
  t.eq(d.value, c[4], "colour " .. i .. " VALUE")
  if c[5] then t.eq(d.alpha, c[5], "colour " .. i .. " ALPHA") end
  if i == 1 then t.eq(last_update, "16 32 48", "colorupdate_cb sees the colour shown") end
  d:destroy()
end

-- help_cb gives the dialog a Help button, which calls it and keeps it open.
local helped = 0
local d = iup.colordlg{title = "Help me", value = "1 2 3", valuehex = "#0A0B0C"}
t.eq(d.value, "10 11 12", "VALUEHEX sets VALUE")
function d:help_cb() helped = helped + 1 end
t.answer("Help me", {"alt+h", "alt+s"})
d:popup(iup.CENTER, iup.CENTER)
t.eq(helped, 1, "help_cb")
t.eq(d.valuehex, "#0A0B0C", "VALUEHEX")
d:destroy()

-- iup.GetColor: three numbers, or nil on cancel.
t.answer("Color", hex_then("alt+s"))
local r, g, b = iup.GetColor(iup.CENTER, iup.CENTER, 200, 100, 50)
t.eq(table.concat({r, g, b}, " "), "16 32 48", "GetColor")
t.answer("Color", {"Escape"})
t.eq(iup.GetColor(iup.CENTER, iup.CENTER), nil, "GetColor cancelled")

-- fontdlg: the family picked in the chooser's search; the size, and an
-- Underline that the chooser does not show, stay.
local fonts = {
  {"Courier, Underline 24", {"type:DejaVu Serif", "Down", "Return"}, "1", "DejaVu Serif, Underline 24"},
  {"Courier, 24", {"Escape"}, "0", "Courier, 24"},
}
for i, c in ipairs(fonts) do
  local f = iup.fontdlg{title = "Font " .. i, value = c[1], previewtext = "abc01 copied as abc06"}
  t.answer("Font " .. i, c[2], i == 1 and "fontdlg.png" or nil)
  f:popup(iup.CENTER, iup.CENTER)
  t.eq(f.status, c[3], "font " .. i .. " STATUS")
  t.eq(f.value, c[4], "font " .. i .. " VALUE")
  f:destroy()
end

-- GetParam's colour and file parameters: the button opens the dialog on
-- the parameter's value, and what it gives replaces it. (A font's button
-- opens the font dialog the same way.)
local dir = t.out .. "/colorfont"
t.sh(string.format("rm -rf '%s' && mkdir -p '%s'", dir, dir))
local current
local function click_button(n)
  t.click(iup.GetChild(iup.GetParent(iup.GetParamParam(current, n):GetParamHandle("CONTROL")), 2))
end
-- Each dialog, once answered, clicks the next button; OK at the end (a
-- click: Enter would press the button that has the focus).
t.answer("Pickers", {function()
  t.answer("Color", hex_then("alt+s", function()
    -- The chooser opens in the parameter's folder. (Its completion wants
    -- a moment before Enter.)
    t.answer("Save As", {"ctrl+a", "type:new.txt", function() end, "Return", function()
      t.after(400, function() t.click(iup.GetHandle(current.button1)) end)
    end})
    t.after(400, function() click_button(1) end)
  end))
  click_button(0)
end})
local ok, color, file = iup.GetParam("Pickers", function(dlg) current = dlg return 1 end,
                                     "Color: %c\nFile: %f[SAVE|*.txt|" .. dir .. "|NO|NO]\n", "255 0 128", "")
t.eq(table.concat({tostring(ok), color, file}, "|"), "true|16 32 48|" .. dir .. "/new.txt", "the pickers' values")
