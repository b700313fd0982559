-- iup.GetText, iup.Scanf and iup.ListDialog, answered with real keys:
-- what each returns after OK (Enter; Ctrl+Enter from a multiline) and
-- after Esc, with the limits their arguments set.
local t = require("testlib")
t.deadline(50000)

-- GetText: {keys, maxsize, result}
local texts = {
  {{"ctrl+a", "type:new", "Return", "type:line", "ctrl+Return"}, nil, "new\nline"},
  {{"ctrl+a", "type:abcdef", "ctrl+Return"}, 4, "abcd"},
  {{"type:typed", "Escape"}, nil, nil},
}
for i, c in ipairs(texts) do
  t.answer("Note " .. i, c[1], i == 1 and "gettext.png" or nil)
  t.eq(iup.GetText("Note " .. i, "old text", c[2]), c[3], "GetText " .. i)
end

-- Scanf: an integer, a real, a text and a hex number, Tab from field to
-- field; the masks refuse what is not of the field's kind and the first
-- number of each field (its length) limits it.
local format = "Values\nInteger:%5.8%d\nReal:%10.10%g\nText:%6.10%s\nHex:%4.4%x\n"
t.answer("Values", {"ctrl+a", "type:4x2", "Tab", "ctrl+a", "type:3.25", "Tab", "ctrl+a", "type:hello world",
                  "Tab", "ctrl+a", "type:abz", "Return"}, "scanf.png")
local a, b, c, d = iup.Scanf(format, 12, 2.5, "abc", 255)
t.eq(table.concat({a, b, c, d}, "|"), "42|3.25|hello |171", "Scanf values")
t.answer("Values", {"Escape"})
t.eq(iup.Scanf(format, 12, 2.5, "abc", 255), nil, "Scanf cancelled")
local ok, err = pcall(iup.Scanf, "Values\nA:%5.5%d\n", "x")
t.check(not ok and err:find("number expected", 1, true), "Scanf with a wrong value: " .. tostring(err))

-- ListDialog: {type, op, marks, keys, result, marks after}
local lists = {
  {1, 2, nil, {"Down", "Return"}, 2},
  {1, 1, nil, {"Escape"}, -1},
  {2, 1, {0, 1, 0}, {"shift+Down", "Return"}, 1, "0 1 1"},
  {2, 1, {1, 0, 0}, {"Escape"}, -1, "1 0 0"},
}
for i, c in ipairs(lists) do
  local title = "Pick " .. i
  t.answer(title, c[4], i == 3 and "listdialog.png" or nil)
  t.eq(iup.ListDialog(c[1], title, 3, {"abc01", "abc02", "qrs01"}, c[2], 20, 5, c[3]), c[5], title)
  if c[3] then t.eq(table.concat(c[3], " "), c[6], title .. " marks") end
end
