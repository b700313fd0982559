-- What a script finds when it starts: the global iup, package.loaded, the
-- open mode, the constants, and iup.Close leaving the toolkit open.
local t = require("testlib")

t.check(type(iup) == "table", "global iup")
t.eq(package.loaded["iuplua"], iup, 'package.loaded["iuplua"]')
t.eq(iup._IUPOPEN_CALL, "EXTERNAL", "_IUPOPEN_CALL")
for name, value in pairs{DEFAULT = -2, CLOSE = -3, IGNORE = -1, CONTINUE = -4,
                         NOERROR = 0, ERROR = 1, CENTER = 0xFFFF, CURRENT = 0xFFFB} do
  t.eq(iup[name], value, "iup." .. name)
end
t.eq(type(iup._ERRORMESSAGE), "function", "default _ERRORMESSAGE")
for _, f in ipairs{"MainLoop", "ExitLoop", "LoopStep", "MainLoopLevel", "Close", "Message",
                   "dialog", "vbox", "hbox", "label", "button", "timer"} do
  t.eq(type(iup[f]), "function", "iup." .. f)
end

-- The toolkit stays open after iup.Close: a dialog still shows and the loop
-- still runs its timers and callbacks.
iup.Close()
t.eq(iup._IUPOPEN_CALL, "EXTERNAL", "_IUPOPEN_CALL after Close")
local dlg = iup.dialog{iup.label{title = "still open"}; title = "after close"}
t.eq(dlg:show(), iup.NOERROR, "show after Close")
t.deadline(10000)
local level
t.after(50, function()
  level = iup.MainLoopLevel()
  return iup.CLOSE
end)
t.eq(iup.MainLoopLevel(), 0, "level outside the loop")
t.eq(iup.MainLoop(), iup.NOERROR, "MainLoop result")
t.eq(level, 1, "level inside the loop")
t.eq(#t.windows("after close"), 1, "the dialog is on the screen")
