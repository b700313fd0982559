-- An error in a callback goes to the script's iup._ERRORMESSAGE with the
-- message and a traceback; the callback ends as if it returned nothing and
-- the loop goes on.
local t = require("testlib")
t.deadline(10000)

local reports = {}
iup._ERRORMESSAGE = function(msg, traceback)
  reports[#reports + 1] = {msg = msg, traceback = traceback}
end

local function failing_callback()
  error("boom in a timer")
  return iup.CLOSE  -- never reached: the loop must not end here
end
local ticks = 0
local timer = iup.timer{time = 20}
function timer:action_cb()
  ticks = ticks + 1
  if ticks == 1 then
    local r = failing_callback()
    return r
  end
  if ticks == 2 then error({}) end  -- an error value that is not a string
  self.run = "NO"
  return iup.CLOSE
end
timer.run = "YES"
iup.MainLoop()

t.eq(ticks, 3, "the timer went on after the errors")
t.eq(#reports, 2, "both errors reported")
local first = reports[1]
t.check(first.msg:find("errors.lua:%d+: boom in a timer"), "message with its place: " .. first.msg)
t.check(first.traceback:find("^stack traceback:"), "traceback: " .. first.traceback)
t.check(first.traceback:find("failing_callback"), "traceback names the function")
t.eq(reports[2].msg, "(error object is a table value)", "non-string error value")
