-- Without a display the binding raises a Lua error outside any protected
-- call: the process ends through Lua's panic before the script runs.
local t = require("testlib")
local out, rc = t.run_child("no_display_child.lua", "env -u DISPLAY -u WAYLAND_DISPLAY")
t.check(rc ~= 0, "non-zero exit (output: " .. out .. ")")
t.check(out:find("PANIC: unprotected error in call to Lua API %(.*toolkit"), "Lua panic: " .. out)
t.check(not out:find("script ran"), "the script did not run")
