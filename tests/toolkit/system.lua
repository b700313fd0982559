-- What the toolkit answers for the whole program: the system's globals,
-- LANGUAGE, Help without a browser, the idle and global input callbacks,
-- and iup.Flush.
local t = require("testlib")
t.deadline(20000)

-- The screen, as X reports it.
local dims = t.sh("xdpyinfo | grep dimensions"):match("(%d+x%d+) pixels")
-- {global, expected value or Lua pattern}
local cases = {
  {"SCREENSIZE", dims}, {"FULLSIZE", dims}, {"VIRTUALSCREEN", "0 0 " .. dims:gsub("x", " ")},
  {"MONITORSCOUNT", "1"}, {"MONITORSINFO", "0 0 " .. dims:gsub("x", " ") .. "\n"},
  {"SCREENDEPTH", "24"}, {"SCREENDPI", "^%d+"}, {"CURSORPOS", "^%d+x%d+$"},
  {"MODKEYSTATE", "    "}, {"DRIVER", "GTK"}, {"SYSTEM", "Linux"}, {"SYSTEMVERSION", "^%d+%.%d+"},
  {"GTKVERSION", "^3%.%d+%.%d+$"}, {"USERNAME", "^.+$"}, {"COMPUTERNAME", "^.+$"},
  {"UTF8MODE", "YES"}, {"LANGUAGE", "ENGLISH"},
}
for _, c in ipairs(cases) do
  local v = iup.GetGlobal(c[1])
  t.check(v == c[2] or (c[2]:sub(1, 1) == "^" and tostring(v):match(c[2])), c[1] .. " is " .. tostring(v))
end
-- Read-only globals keep answering for the system; others are stored.
iup.SetGlobal("SCREENSIZE", "1x1")
t.eq(iup.GetGlobal("SCREENSIZE"), dims, "SCREENSIZE is read-only")
iup.SetGlobal("MY_GLOBAL", "kept")
t.eq(iup.GetGlobal("MY_GLOBAL"), "kept", "a global of the script's own")
iup.SetLanguage("PORTUGUESE")
t.eq(iup.GetLanguage(), "PORTUGUESE", "SetLanguage")
t.eq(iup.GetGlobal("LANGUAGE"), "PORTUGUESE", "LANGUAGE follows SetLanguage")
iup.SetGlobal("LANGUAGE", "ENGLISH")
t.eq(iup.GetLanguage(), "ENGLISH", "GetLanguage follows LANGUAGE")
t.eq(iup.Help("https://example.org/manual.html"), -1, "Help: no browser to run")

-- MOUSEPOS and CURSORPOS agree with where the pointer really is.
t.sh("xdotool mousemove 321 234")
t.eq(iup.GetGlobal("CURSORPOS"), "321x234", "CURSORPOS")

-- Flush handles what waits: a dialog shown is on the screen at once, and
-- so is a change made to it, without the loop running (as before a long
-- native call).
local txt = iup.text{}
local note = iup.label{title = "", rastersize = "200x30"}
local dlg = iup.dialog{iup.vbox{txt, note; margin = "10x10"}; title = "system test"}
dlg:show()
iup.Flush()
t.eq(#t.windows("system test"), 1, "the dialog after Flush")
local function dark_pixels()
  local x, y = t.centre(note)
  return t.grab("system_flush"):count(x - 90, y - 10, x + 90, y + 10, function(c) return c < "#808080" end)
end
t.eq(dark_pixels(), 0, "an empty label")
-- A change is on the screen after its Flush also when it comes right after
-- another one and its Flush, before the window's next frame is due (as a
-- callback that makes two native calls in a row does).
local seen = {}
function dlg:k_any(c)
  if c ~= iup.K_x then return iup.DEFAULT end
  for _, title in ipairs{"WWWWWWWWWWWWWWWWWWWW", "", "WWWWWWWWWWWWWWWWWWWW", ""} do
    note.title = title
    iup.Flush()
  end
  seen[#seen + 1] = dark_pixels() > 20 and "drawn" or "empty"
  note.title = "WWWWWWWWWWWWWWWWWWWW"
  iup.Flush()
  seen[#seen + 1] = dark_pixels() > 20 and "drawn" or "empty"
  return iup.CLOSE
end
t.after(100, function()
  t.xdo("windowfocus --sync " .. t.windows("system test")[1])
  t.xdo("key x")
end)
iup.MainLoop()
dlg.k_any = nil
t.eq(table.concat(seen, " "), "empty drawn", "the last title on the screen after Flush")

-- IDLE_ACTION runs while the loop has nothing to do: DEFAULT goes on,
-- IGNORE removes it, CLOSE ends the loop; SetIdle returns the one before.
local ticks = 0
local function count()
  ticks = ticks + 1
  if ticks == 3 then return iup.IGNORE end
end
t.eq(iup.SetIdle(count), nil, "no idle function before")
t.after(300, function()
  t.eq(ticks, 3, "IGNORE removed the idle function")
  t.eq(iup.SetIdle(function() return iup.CLOSE end), nil, "it was removed")
end)
iup.MainLoop()
t.eq(iup.SetIdle(nil), nil, "CLOSE removed it too")

-- Global input callbacks, with INPUTCALLBACKS=YES: real keys and clicks
-- anywhere in the program, before the controls get them.
local note, take = t.recorder()
iup.SetGlobal("INPUTCALLBACKS", "YES")
iup.SetGlobalCallback("GLOBALKEYPRESS_CB", function(key, pressed) note("key", key, pressed) end)
iup.SetGlobalCallback("globalbutton_cb", function(b, pressed, x, y, status)
  note("button", string.char(b), pressed, x, y, status:sub(3, 3))
end)
t.steps(300, {
  function()
    t.sh("xdotool windowfocus --sync " .. t.windows("system test")[1])
    iup.SetFocus(txt)
    t.key("a")
  end,
  function()
    t.eq(take(), "key 97 1; key 97 0", "GLOBALKEYPRESS_CB: press and release")
    t.eq(txt.value, "a", "the text got the key too")
    local x, y = t.centre(txt)
    t.click(txt)
    t.after(200, function()
      t.eq(take(), string.format("button 1 1 %d %d 1; button 1 0 %d %d 1", x, y, x, y), "GLOBALBUTTON_CB")
      iup.SetGlobal("INPUTCALLBACKS", "NO")
      t.key("b")
    end)
  end,
  function()
    t.eq(take(), "", "nothing with INPUTCALLBACKS=NO")
    t.eq(txt.value, "ab", "the key still reached the text")
  end,
})
iup.MainLoop()
dlg:destroy()
