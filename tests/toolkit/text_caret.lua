-- caret_cb(lin, col, pos) of text and multiline as the user moves the caret
-- (typing, keys), and iup.TextConvertLinColToPos/PosToLinCol.
local t = require("testlib")
t.deadline(20000)

local txt = iup.text{value = "héllo", size = "80x"}
local ml = iup.multiline{value = "one\ntwó\n\nlast", size = "80x60"}
local dlg = iup.dialog{iup.vbox{txt, ml; margin = "10x10", gap = 6}; title = "caret test"}

-- {element, lin, col, pos}: both ways, mapped or not; lines and columns
-- from 1, positions from 0, in characters; past an end is the end.
local cases = {
  {txt, 1, 1, 0}, {txt, 1, 3, 2}, {txt, 1, 6, 5},
  {ml, 1, 1, 0}, {ml, 2, 3, 6}, {ml, 3, 1, 8}, {ml, 4, 5, 13},
}
local beyond = {{txt, 1, 99, 5}, {txt, 7, 2, 1}, {ml, 2, 99, 7}, {ml, 99, 1, 13}}
local function conversions(when)
  for i, c in ipairs(cases) do
    local ih, lin, col, pos = unpack(c)
    t.eq(iup.TextConvertLinColToPos(ih, lin, col), pos, when .. " LinColToPos " .. i)
    local l, k = iup.TextConvertPosToLinCol(ih, pos)
    t.eq(l .. ":" .. k, lin .. ":" .. col, when .. " PosToLinCol " .. i)
  end
  for i, c in ipairs(beyond) do
    t.eq(iup.TextConvertLinColToPos(c[1], c[2], c[3]), c[4], when .. " beyond " .. i)
  end
end
conversions("unmapped")
t.check(not pcall(iup.TextConvertLinColToPos, iup.button{}, 1, 1), "only text controls")

local note, take = t.recorder()
for _, ih in ipairs{txt, ml} do
  function ih:caret_cb(lin, col, pos) note(self == txt and "text" or "multi", lin, col, pos) end
end
dlg:show()
conversions("shown")
t.steps(300, {
  function()
    t.sh("xdotool windowfocus --sync " .. t.windows("caret test")[1])
    iup.SetFocus(txt)
    t.key("Home")
  end,
  function()
    take()
    t.key("Right", "Right", "End")
  end,
  function()
    t.eq(take(), "text 1 2 1; text 1 3 2; text 1 6 5", "text: keys")
    t.type("!")
  end,
  function()
    t.eq(take(), "text 1 7 6", "text: typing moves the caret")
    txt.value = "set by the script"
    t.eq(take(), "", "setting VALUE does not call it")
    iup.SetFocus(ml)
    t.key("ctrl+Home", "Down", "End", "Down")
  end,
  function()
    -- Down from the end of "twó" lands on the empty third line.
    t.eq(take(), "multi 1 1 0; multi 2 1 4; multi 2 4 7; multi 3 1 8", "multiline: keys")
    t.type("x")
  end,
  function()
    t.eq(take(), "multi 3 2 9", "multiline: typing")
    t.eq(ml.value, "one\ntwó\nx\nlast", "the text typed")
  end,
})
iup.MainLoop()
dlg:destroy()
