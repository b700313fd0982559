local t = require("testlib")
iup._ERRORMESSAGE = nil
t.deadline(10000)
t.after(20, function() error("boom on stderr") end)
t.after(200, function() return iup.CLOSE end)
iup.MainLoop()
print("loop went on")
