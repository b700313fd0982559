-- The clipboard element: TEXT copied here is pasted with Ctrl+V into a
-- text and read by another program (a child runner); text copied from a
-- text with Ctrl+C reads back; nil clears; data of a format of our own.
local t = require("testlib")
t.deadline(30000)

local cb = iup.clipboard{}
local text = iup.text{expand = "HORIZONTAL"}
local dlg = iup.dialog{iup.vbox{text; margin = "10x10"}; title = "Clipboard", size = "200x"}
dlg:showxy(iup.CENTER, iup.CENTER)

-- Another process reads the clipboard while this one owns it: the child
-- runs in the background and writes what it read to a file.
local out = t.out .. "/clipboard_child.txt"
local function other_reads(then_fn)
  os.remove(out)
  t.sh(string.format("'%s' clipboard_child.lua > '%s' 2>&1 &", t.runner, out))
  local tries = 0
  local function poll()
    local f = io.open(out)
    local got = f and f:read("*a") or ""
    if f then f:close() end
    if got:find("\n") then return then_fn(got) end
    tries = tries + 1
    t.check(tries < 80, "the other program did not answer")
    t.after(100, poll)
  end
  t.after(100, poll)
end

cb.text = "abc01 copied as abc06"
t.eq(cb.textavailable, "YES", "TEXTAVAILABLE")
t.when_window("Clipboard", function()
  t.click(text)
  t.key("ctrl+v")
  t.after(300, function()
    t.eq(text.value, "abc01 copied as abc06", "pasted with Ctrl+V")
    other_reads(function(got)
      t.eq(got, "text: abc01 copied as abc06\n", "what another program pastes")
      t.key("ctrl+a")
      t.type("typed here")
      t.key("ctrl+a", "ctrl+c")
      t.after(300, function()
        t.eq(cb.text, "typed here", "copied with Ctrl+C")
        cb.text = nil
        t.eq(cb.textavailable, "NO", "cleared")
        t.eq(cb.text, nil, "no text after a clear")
        -- A format of our own: FORMATDATASIZE bytes of FORMATDATA.
        cb.addformat = "application/x-texture-set"
        cb.format = "application/x-texture-set"
        t.eq(cb.formatavailable, "NO", "the format before a copy")
        cb.formatdatasize = 5
        cb.formatdata = "abc01 and more"
        t.eq(cb.formatavailable, "YES", "the format after a copy")
        t.eq(cb.textavailable, "NO", "no text beside it")
        cb.formatdatasize = nil
        t.eq(cb.formatdata, "abc01", "FORMATDATA")
        t.eq(cb.formatdatasize, "5", "FORMATDATASIZE after a paste")
        return iup.ExitLoop()
      end)
    end)
  end)
end)
iup.MainLoop()
dlg:destroy()
cb:destroy()
