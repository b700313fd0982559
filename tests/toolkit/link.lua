-- The link: URL and TITLE as given (markup characters shown as they are),
-- and a real click that calls action(url), whose CLOSE ends the loop.
local t = require("testlib")
t.deadline(20000)

local note, take = t.recorder()
local link = iup.link{url = "http://example.com/a?b=1&c=2", title = "Example <site> & more"}
t.eq(iup.link{}.url, "YES", "URL's default")
function link:action(url)
  note("action", url)
  return iup.IGNORE
end
local dlg = iup.dialog{iup.vbox{iup.label{title = "Before"}, link; margin = "10x10", gap = 5}; title = "link"}
dlg:showxy(40, 40)
t.eq(link.title, "Example <site> & more", "TITLE as given")
local w = tonumber(link.rastersize:match("^(%d+)"))
t.check(w > tonumber(iup.GetChild(iup.GetParent(link), 0).rastersize:match("^(%d+)")), "the whole title is shown")

t.steps(300, {
  function()
    t.screenshot("link.png")
    t.click(link)
  end,
  function()
    t.eq(take(), "action http://example.com/a?b=1&c=2", "a click calls action with the URL")
    link.url = "other"
    function link:action(url)
      note(url)
      return iup.CLOSE
    end
    t.click(link)
    t.after(3000, function() t.fail("CLOSE from action did not end the loop") end)
  end,
})
iup.MainLoop()
t.eq(take(), "other", "the new URL")
dlg:destroy()
