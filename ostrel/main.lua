-- Ostrel's user interface. For now a small window, until the material
-- screens are written.
local dialog = iup.dialog{
  iup.label{title = "Ostrel: material flags of WLD files"},
  title = "Ostrel",
  margin = "20x20",
}
dialog:show()
iup.MainLoop()
