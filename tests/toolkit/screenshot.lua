-- A dialog with a label and buttons, on the screen for real: its screenshot
-- (out/dialog.png) is for a person to look at; the test checks the layout.
local t = require("testlib")

local ok = iup.button{title = "OK", size = "50x"}
local cancel = iup.button{title = "Cancel", size = "50x"}
local label = iup.label{title = "Copy the texture set under a new id?"}
local dlg = iup.dialog{
  iup.vbox{
    label,
    iup.hbox{iup.hbox{expand = "HORIZONTAL"}, ok, cancel; gap = 8},
    nmargin = "12x12", ngap = 10,
  };
  title = "Screenshot", rastersize = "360x"}
dlg:showxy(100, 100)
t.deadline(10000)
t.after(300, function()
  t.screenshot("dialog.png")
  local lx = tonumber(label.position:match("^(%d+),"))
  local ox, oy = ok.position:match("^(%d+),(%d+)$")
  local cx, cy = cancel.position:match("^(%d+),(%d+)$")
  t.eq(lx, 12, "label x (margin)")
  t.eq(oy, cy, "buttons on one line")
  t.check(tonumber(cx) > tonumber(ox), "Cancel right of OK")
  local cw = tonumber(cancel.rastersize:match("^(%d+)x"))
  t.eq(tonumber(cx) + cw, 360 - 12, "Cancel at the right margin")
  return iup.CLOSE
end)
iup.MainLoop()
