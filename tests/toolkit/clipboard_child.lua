-- Run by clipboard.lua: prints the clipboard's text, as another program
-- pastes it.
local cb = iup.clipboard{}
io.write("text: ", tostring(cb.text), "\n")
