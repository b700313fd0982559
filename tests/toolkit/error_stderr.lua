-- With iup._ERRORMESSAGE nil, message and traceback go to standard error and
-- the loop goes on (checked in a child process, whose output we read).
local t = require("testlib")
local out, rc = t.run_child("error_stderr_child.lua")
t.eq(rc, 0, "child exit code (output: " .. out .. ")")
t.check(out:find("error_stderr_child.lua:%d+: boom on stderr\nstack traceback:\n"), "message and traceback: " .. out)
t.check(out:find("loop went on"), "the loop went on: " .. out)
