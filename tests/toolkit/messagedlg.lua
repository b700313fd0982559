-- Message boxes answered with real keys: messagedlg (BUTTONS, BUTTONDEFAULT
-- and BUTTONRESPONSE), iup.Alarm (the number of the button; Enter is the
-- first, Esc the last) and iup.Message (closed with its OK).
local t = require("testlib")
t.deadline(40000)

-- Presses keys in the box titled `title` once it is on the screen.
local function answer(title, keys, screenshot)
  t.when_window(title, function() t.key(unpack(keys)) end, screenshot)
end

-- Attributes before a popup: {attribute, read back}.
local fresh = iup.messagedlg{}
for _, c in ipairs{{"DIALOGTYPE", "MESSAGE"}, {"BUTTONS", "OK"}, {"BUTTONDEFAULT", "1"},
                   {"BUTTONRESPONSE", "1"}, {"TITLE", nil}, {"VALUE", nil}} do
  t.eq(fresh[c[1]], c[2], "default " .. c[1])
end
t.eq(fresh:show(), iup.ERROR, "a message dialog is shown by popup only")
fresh:destroy()

-- {attributes, keys pressed, BUTTONRESPONSE}. The focus starts on the
-- default button; Esc is the last button.
local cases = {
  {{buttons = "OK"}, {"Return"}, "1"},
  {{buttons = "OKCANCEL"}, {"Escape"}, "2"},
  {{buttons = "OKCANCEL", buttondefault = "2"}, {"Return"}, "2"},
  {{buttons = "YESNO", dialogtype = "WARNING"}, {"alt+n"}, "2"},
  {{buttons = "YESNOCANCEL", dialogtype = "QUESTION"}, {"Tab", "Tab", "space"}, "3"},
  {{buttons = "YESNOCANCEL", dialogtype = "ERROR"}, {"alt+y"}, "1"},
  {{buttons = "RETRYCANCEL", dialogtype = "INFORMATION"}, {"alt+r"}, "1"},
}
for i, c in ipairs(cases) do
  c[1].title = "Question " .. i
  c[1].value = "Save the changes to the texture set?"
  local md = iup.messagedlg(c[1])
  answer(c[1].title, c[2], i == 5 and "messagedlg.png" or nil)
  t.eq(md:popup(iup.CENTER, iup.CENTER), iup.NOERROR, "popup " .. i)
  t.eq(md.buttonresponse, c[3], "BUTTONRESPONSE " .. i)
  md:destroy()
end

-- iup.Alarm: {buttons, keys, result}.
local alarms = {
  {{"One", "Two", "Three"}, {"Return"}, 1},
  {{"One", "Two", "Three"}, {"Escape"}, 3},
  {{"One", "Two"}, {"Escape"}, 2},
  {{"&One", "&Two", "T&hree"}, {"alt+h"}, 3},
  {{"One", "Two", "Three"}, {"Tab", "space"}, 2},
}
for i, a in ipairs(alarms) do
  answer("Alarm " .. i, a[2])
  t.eq(iup.Alarm("Alarm " .. i, "Pick one", a[1][1], a[1][2], a[1][3]), a[3], "Alarm " .. i)
end
t.eq(iup.Alarm("Alarm", "no buttons"), 0, "Alarm without a first button")

answer("Note", {"Return"})
iup.Message("Note", "The texture set was copied.")
