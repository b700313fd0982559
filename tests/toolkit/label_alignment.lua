-- A label's ALIGNMENT places its text in the room it is given: ALEFT by
-- default, ACENTER, ARIGHT; a value with one part takes the other from
-- the default.
local t = require("testlib")
t.deadline(20000)

local cases = {  -- {ALIGNMENT or nil, third of the label that holds the text}
  {nil, 1}, {"ACENTER", 2}, {"ARIGHT:ACENTER", 3}, {"ARIGHT", 3}, {":ATOP", 1},
}
local labels, box = {}, iup.vbox{margin = "10x10", gap = 4}
for i, c in ipairs(cases) do
  labels[i] = iup.label{title = "Text", expand = "HORIZONTAL", alignment = c[1]}
  iup.Append(box, labels[i])
end
local dlg = iup.dialog{box; title = "label alignment", rastersize = "400x"}
dlg:showxy(100, 100)
t.eq(labels[1].alignment, "ALEFT:ACENTER", "default ALIGNMENT")

t.when_window("label alignment", function()
  for i, c in ipairs(cases) do
    local x, y = labels[i].screenposition:match("^(%d+),(%d+)$")
    local w, h = labels[i].rastersize:match("^(%d+)x(%d+)$")
    local third = math.floor(w / 3)
    for part = 1, 3 do
      local colours = 0
      for _ in pairs(t.colors(x + (part - 1) * third, y, third, h)) do colours = colours + 1 end
      t.eq(colours > 1, part == c[2], string.format("text in third %d of label %d", part, i))
    end
  end
  iup.ExitLoop()
end)
iup.MainLoop()
dlg:destroy()
