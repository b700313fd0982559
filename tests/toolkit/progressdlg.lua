-- The progress dialog: counting with INC, COUNT and PERCENT against
-- TOTALCOUNT, the bar that shows it (a screenshot's colours), STATE, and
-- its Cancel button pressed with a real key, with cancel_cb's answers;
-- and the documentation's processing loop, which ends when the user
-- cancels.
local t = require("testlib")
t.deadline(30000)

local dlg = iup.progressdlg{title = "Copying", description = "Copying abc01\nto abc06", totalcount = 300}
t.round_trips({
  {dlg, "STATE", nil, "IDLE"},
  {dlg, "COUNT", nil, "0"},
  {dlg, "RESIZE", nil, "NO"},
  {dlg, "MINCLOCK", nil, "250"},
  {dlg, "MINPERCENT", nil, "10"},
}, "before showing")
t.eq(dlg:showxy(iup.CENTER, iup.CENTER), iup.NOERROR, "shown as any dialog")

-- {attribute, value, then read: COUNT, PERCENT, STATE}
local counts = {
  {"INC", false, "1", "0.333333333333333", "PROCESSING"},
  {"INC", "9", "10", "3.33333333333333", "PROCESSING"},
  {"COUNT", "150", "150", "50", "PROCESSING"},
  {"PERCENT", "75", "225", "75", "PROCESSING"},
  {"TOTALCOUNT", "450", "225", "50", "PROCESSING"},
  {"STATE", "UNDEFINED", "225", "50", "UNDEFINED"},
  {"COUNT", "225", "225", "50", "PROCESSING"},
}
for i, c in ipairs(counts) do
  if c[2] then dlg[c[1]] = c[2] else dlg[c[1]] = nil end
  t.eq(table.concat({dlg.count, dlg.percent, dlg.state}, " "), table.concat({c[3], c[4], c[5]}, " "),
       "count " .. i .. " (" .. c[1] .. ")")
end

-- The bar is filled half-way: its left half has the theme's progress
-- colour, its right half none of it.
local cancels, answer = 0, iup.CONTINUE
function dlg:cancel_cb()
  cancels = cancels + 1
  return answer
end
local function bar_colors(left)
  local x, y = tostring(dlg.screenposition):match("(%d+),(%d+)")
  local w, h = tostring(dlg.rastersize):match("(%d+)x(%d+)")
  x, y, w, h = tonumber(x), tonumber(y), tonumber(w), tonumber(h)
  local top = y + math.floor(h / 2) - 8
  return t.colors(left and x + 20 or x + math.floor(w / 2) + 20, top, math.floor(w / 2) - 40, 4)
end
t.steps(300, {
  function()
    t.screenshot("progressdlg.png")
    local filled, empty = bar_colors(true), bar_colors(false)
    local found
    for c in pairs(filled) do if not empty[c] then found = c end end
    t.check(found, "the filled half shows a colour that the empty half has not")
    -- Cancel has the focus: a key presses it. CONTINUE keeps processing...
    t.key("space")
  end,
  function()
    t.eq(cancels, 1, "cancel_cb")
    t.eq(dlg.state, "PROCESSING", "after a cancel_cb that returns CONTINUE")
    answer = nil
    t.key("space")
  end,
  -- ...anything else aborts; the dialog stays until the script hides it.
  function()
    t.eq(cancels, 2, "cancel_cb again")
    t.eq(dlg.state, "ABORTED", "after a cancel_cb that returns nothing")
    t.eq(dlg.visible, "YES", "the dialog stays")
  end,
})
iup.MainLoop()

-- The documentation's loop: count and step the loop until the end or the
-- user's cancel (here after a moment).
dlg.count = 0
dlg.totalcount = 10000000
t.after(300, function() t.key("space") end)
local done = 0
while done < 10000000 do
  dlg.inc = nil
  done = done + 1
  iup.LoopStep()
  if dlg.state == "ABORTED" then break end
end
t.check(done > 1 and done < 10000000, "the loop ended at the cancel, after " .. done)
t.eq(dlg.count, tostring(done), "COUNT")
dlg:hide()
t.eq(dlg.visible, "NO", "hidden")
dlg:destroy()
