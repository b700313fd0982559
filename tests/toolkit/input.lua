-- Real input: a button clicked with the mouse runs its action, and its
-- CLOSE ends the loop; the window manager's close runs close_cb, which can
-- refuse it.
local t = require("testlib")
t.deadline(20000)

local clicks = 0
local btn = iup.button{title = "Click me"}
function btn:action()
  clicks = clicks + 1
  if clicks == 2 then return iup.CLOSE end
  return iup.DEFAULT
end
local dlg = iup.dialog{iup.vbox{btn; margin = "20x20"}; title = "input test"}
dlg:show()
t.after(200, function()
  t.click(btn)
  t.after(200, function()
    t.eq(clicks, 1, "one click, one action")
    t.click(btn)
  end)
end)
iup.MainLoop()
t.eq(clicks, 2, "the second click's CLOSE ended the loop")

-- close_cb: IGNORE keeps the dialog; otherwise it is hidden, and as the
-- last visible dialog that ends the loop.
local closes = 0
function dlg:close_cb()
  closes = closes + 1
  if closes == 1 then return iup.IGNORE end
end
local function close_window()
  local ids = t.windows("input test")
  t.eq(#ids, 1, "dialog window found")
  local out, ok = t.sh(string.format("'%s' %s", os.getenv("TOOLKIT_WMCLOSE"), ids[1]))
  t.check(ok, out)
end
t.after(100, function()
  close_window()
  t.after(300, function()
    t.eq(closes, 1, "close_cb called")
    t.eq(#t.windows("input test"), 1, "IGNORE kept the dialog")
    close_window()
  end)
end)
iup.MainLoop()
t.eq(closes, 2, "close_cb called again")
t.eq(#t.windows("input test"), 0, "the dialog was hidden")
