-- The event loop: CLOSE and ExitLoop end it, LoopStep runs one step, popup
-- runs a nested modal loop, and hiding the last visible dialog ends the loop.
local t = require("testlib")
t.deadline(20000)

local main = iup.dialog{iup.label{title = "main"}; title = "loop main"}
main:show()

-- LoopStep: DEFAULT normally, CLOSE when a callback in that step returned
-- CLOSE (which then does not end any loop).
local fired = false
local timer = iup.timer{time = 10, run = "YES"}
function timer:action_cb() fired = true; self.run = "NO"; return iup.CLOSE end
local results = {}
while not fired do results[#results + 1] = iup.LoopStepWait() end
t.eq(results[#results], iup.CLOSE, "LoopStep after a callback returned CLOSE")
t.eq(iup.LoopStep(), iup.DEFAULT, "LoopStep otherwise")

-- ExitLoop from a callback ends MainLoop.
t.after(20, function() iup.ExitLoop() end)
t.eq(iup.MainLoop(), iup.NOERROR, "MainLoop after ExitLoop")

-- A popup runs its own loop; CLOSE from a callback in it ends only that
-- loop, and the popup dialog is hidden when popup returns.
local pop_btn = iup.button{title = "close popup"}
local pop = iup.dialog{pop_btn; title = "loop popup"}
local levels = {}
function pop_btn:action() levels.button = iup.MainLoopLevel(); return iup.CLOSE end
t.after(20, function()
  levels.before = iup.MainLoopLevel()
  t.after(100, function()
    levels.popup = iup.MainLoopLevel()
    t.click(pop_btn)
  end)
  t.eq(pop:popup(iup.CENTER, iup.CENTER), iup.NOERROR, "popup result")
  levels.after = iup.MainLoopLevel()
  t.eq(#t.windows("loop popup"), 0, "popup dialog hidden after popup returns")
  t.eq(#t.windows("loop main"), 1, "main dialog still shown")
  t.after(50, function() return iup.CLOSE end)
end)
iup.MainLoop()
t.eq(levels.before, 1, "level in the main loop")
t.eq(levels.popup, 2, "level in the popup")
t.eq(levels.button, 2, "level in the popup's callback")
t.eq(levels.after, 1, "level after popup")

-- Hiding the last visible dialog ends the loop; with LOCKLOOP=YES it does not.
iup.SetGlobal("LOCKLOOP", "YES")
local hidden_at
t.after(20, function()
  main:hide()
  t.after(100, function() hidden_at = "still looping"; iup.SetGlobal("LOCKLOOP", nil); return iup.CLOSE end)
end)
iup.MainLoop()
t.eq(hidden_at, "still looping", "LOCKLOOP keeps the loop after the last dialog is hidden")
main:show()
t.after(20, function() main:hide() end)
iup.MainLoop()
t.eq(#t.windows("loop main"), 0, "the loop ended when the last dialog was hidden")
