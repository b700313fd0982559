-- The default iup._ERRORMESSAGE shows a modal dialog titled "Error Message";
-- closing it lets the loop go on.
local t = require("testlib")
iup._ERRORMESSAGE = t.default_errormessage
t.deadline(20000)

local dlg = iup.dialog{iup.label{title = "main window"}; title = "error dialog test"}
dlg:show()

local seen
-- Runs inside the error dialog's own loop.
local watcher = iup.timer{time = 100}
function watcher:action_cb()
  local ids = t.windows("Error Message")
  if #ids == 0 then return end
  seen = #ids
  self.run = "NO"
  t.sh("xdotool windowfocus " .. ids[1] .. " key Escape")
end

local after_error = false
t.after(50, function()
  watcher.run = "YES"
  error("shown in the dialog")
end)
-- Polls until the dialog is gone: the dialog is destroyed only once its own
-- loop has returned, so the poll that sees it gone runs in the main loop.
-- (A fixed delay would race the dialog on a loaded machine.)
local poll = iup.timer{time = 100}
function poll:action_cb()
  if not seen or #t.windows("Error Message") ~= 0 then return end
  self.run = "NO"
  after_error = true
  return iup.CLOSE
end
poll.run = "YES"
iup.MainLoop()
t.eq(seen, 1, "one \"Error Message\" dialog was shown")
t.check(after_error, "the loop went on")
poll:destroy()
watcher:destroy()
