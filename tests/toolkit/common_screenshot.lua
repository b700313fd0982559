-- Frames, toggles, separators, fills, colours and fonts on the screen for
-- real: out/common.png is for a person to look at; the test checks that
-- the pieces are where the layout put them.
local t = require("testlib")
t.deadline(10000)

local on = iup.toggle{title = "Checked", value = "ON"}
local off = iup.toggle{title = "Unchecked"}
local inactive = iup.toggle{title = "Inactive", active = "NO", value = "ON"}
local vsep = iup.label{separator = "VERTICAL"}
local frame = iup.frame{
  iup.hbox{iup.vbox{on, off, inactive; gap = 4}, vsep,
           iup.vbox{iup.label{title = "Bold Serif", font = "Serif, Bold 14"},
                    iup.label{title = "Italic, blue", font = "Sans, Italic 11", fgcolor = "0 0 200"},
                    iup.label{title = " on yellow ", bgcolor = "255 230 0"}; gap = 4};
           gap = 10, margin = "8x8"};
  title = "Options"}
local ok = iup.button{title = "OK", size = "50x"}
local dlg = iup.dialog{
  iup.vbox{frame, iup.label{separator = "HORIZONTAL"},
           iup.hbox{iup.fill{}, ok; margin = "0x0"}; nmargin = "12x12", gap = 8};
  title = "Common", bgcolor = "236 240 244"}
dlg:showxy(100, 100)
t.after(400, function()
  t.screenshot("common.png")
  local fx = tonumber(frame.position:match("^(%d+),"))
  t.eq(fx, 12, "frame at the margin")
  local vw, vh = vsep.rastersize:match("^(%d+)x(%d+)$")
  t.check(tonumber(vh) > 3 * tonumber(vw), "vertical separator is tall and thin")
  local dw = tonumber(dlg.rastersize:match("^(%d+)x"))
  local ox = tonumber(ok.position:match("^(%d+),"))
  t.eq(ox + tonumber(ok.rastersize:match("^(%d+)x")), dw - 12, "fill pushes OK to the right margin")
  return iup.CLOSE
end)
iup.MainLoop()
dlg:destroy()
