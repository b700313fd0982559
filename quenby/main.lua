-- Quenby's user interface. For now a small window, until the texture-set
-- screens are written.
local dialog = iup.dialog{
  iup.label{title = "Quenby: texture sets of WLD files"},
  title = "Quenby",
  margin = "20x20",
}
dialog:show()
iup.MainLoop()
