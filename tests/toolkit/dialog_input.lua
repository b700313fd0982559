-- Real input to a dialog: its k_any gets the keys that its controls pass
-- on; Enter and Esc press the DEFAULTENTER and DEFAULTESC buttons (a focused
-- button takes its own Enter, a multiline text takes Enter unless Ctrl is
-- held); a popup dialog is modal, and popup of a shown dialog does not wait.
local t = require("testlib")
t.deadline(30000)

local log = {}
local function pressed(tag) return function() log[#log + 1] = tag end end
local function taken(want, what)
  t.eq(table.concat(log, " "), want, what)
  log = {}
end

local entry = iup.text{expand = "HORIZONTAL"}
local notes = iup.multiline{size = "100x30"}
local ok = iup.button{title = "OK", action = pressed("ok")}
local cancel = iup.button{title = "Cancel", action = pressed("cancel")}
local dlg = iup.dialog{
  iup.vbox{entry, notes, iup.hbox{ok, cancel; gap = 5}; margin = "10x10", gap = 5};
  title = "dialog input", defaultenter = ok, defaultesc = cancel}
local keys = {}
local refuse_esc = false
function dlg:k_any(c)
  keys[#keys + 1] = c
  if refuse_esc and c == iup.K_ESC then return iup.IGNORE end
  return iup.CONTINUE
end

-- Keys go to the window that has the X focus (there is no window manager).
local function focus(title)
  local ids = t.windows(title)
  t.eq(#ids, 1, "windows titled " .. title)
  local out, ok_ = t.sh("xdotool windowfocus --sync " .. ids[1])
  t.check(ok_, out)
end

local pop_close = iup.button{title = "Close"}
function pop_close:action() log[#log + 1] = "pop closed"; return iup.CLOSE end
local pop = iup.dialog{iup.vbox{pop_close; margin = "20x20"}; title = "dialog popup"}

dlg:showxy(100, 100)
t.steps(200, {
  function()
    focus("dialog input")
    t.click(entry)
    t.key("x")
  end,
  function()
    t.eq(keys[#keys], iup.K_x, "k_any of the dialog gets the text's key")
    t.key("Return")
  end,
  function()
    taken("ok", "Enter in a text presses DEFAULTENTER")
    t.key("Escape")
  end,
  function()
    taken("cancel", "Esc presses DEFAULTESC")
    t.eq(keys[#keys], iup.K_ESC, "k_any saw Esc first")
    refuse_esc = true
    t.key("Escape")
  end,
  function()
    taken("", "Esc that k_any ignored presses nothing")
    refuse_esc = false
    t.click(notes)
    t.key("Return")
  end,
  function()
    taken("", "Enter in a multiline is the text's")
    t.key("ctrl+Return")
  end,
  function()
    taken("ok", "Ctrl+Enter in a multiline presses DEFAULTENTER")
    -- From the multiline, Ctrl+Tab goes to OK and Tab on to Cancel, which
    -- then takes the Enter itself.
    t.key("ctrl+Tab", "Tab", "Return")
  end,
  function()
    taken("cancel", "a focused button takes its own Enter")
    t.eq(dlg:popup(iup.CURRENT, iup.CURRENT), iup.NOERROR, "popup of a shown dialog")
    taken("", "popup of a shown dialog returns at once")
  end,
  -- While the popup runs, the other dialog takes no clicks; it does again
  -- after the popup ends.
  function()
    t.after(300, function()
      t.click(ok)
      t.after(300, function() t.click(pop_close) end)
    end)
    t.eq(pop:popup(iup.CENTER, iup.CENTER), iup.NOERROR, "popup")
    taken("pop closed", "the click on the other dialog was refused")
    t.eq(#t.windows("dialog popup"), 0, "popup hidden when it returns")
    t.click(ok)
  end,
  function() taken("ok", "the other dialog takes clicks again") end,
})
iup.MainLoop()
