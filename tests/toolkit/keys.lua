-- Key codes: the K_* constants and key functions, and real key presses
-- through k_any and the K_<name> callbacks, from the focused control up to
-- its dialog.
local t = require("testlib")
t.deadline(30000)

-- Constants with the toolkit's values: {name, value}.
for _, c in ipairs{
  {"K_SP", 32}, {"K_a", 97}, {"K_A", 65}, {"K_0", 48}, {"K_tilde", 126},
  {"K_BS", 8}, {"K_TAB", 9}, {"K_CR", 13}, {"K_ESC", 0xFF1B}, {"K_DEL", 0xFFFF},
  {"K_HOME", 0xFF50}, {"K_PGDN", 0xFF56}, {"K_INS", 0xFF63}, {"K_F1", 0xFFBE}, {"K_F12", 0xFFC9},
  {"K_cA", 0x20000041}, {"K_cS", 0x20000053}, {"K_sHOME", 0x1000FF50}, {"K_sTAB", 0x10000009},
  {"K_mF4", 0x4000FFBE + 3}, {"K_cCR", 0x2000000D}, {"K_yA", 0x80000041 - 2^32},
  {"K_quoteleft", 96}, {"K_grave", 96}, {"K_quoteright", 39},
} do
  t.eq(iup[c[1]], c[2], c[1])
end
t.eq(iup.K_sA, nil, "Shift is part of a letter already")
t.eq(iup.K_ca, nil, "Ctrl gives upper-case letters")

-- The key functions: {function, argument, result}.
for i, c in ipairs{
  {"isprint", iup.K_a, true}, {"isprint", iup.K_ESC, false}, {"isprint", iup.K_cA, false},
  {"isXkey", iup.K_F1, true}, {"isXkey", iup.K_z, false},
  {"isShiftXkey", iup.K_sHOME, true}, {"isShiftXkey", iup.K_HOME, false},
  {"isCtrlXkey", iup.K_cA, true}, {"isAltXkey", iup.K_mF4, true}, {"isSysXkey", iup.K_yA, true},
  {"isCtrlXkey", iup.K_yA, false},
  {"XkeyBase", iup.K_cA, iup.K_A}, {"XkeyCtrl", iup.K_A, iup.K_cA},
  {"XkeyShift", iup.K_HOME, iup.K_sHOME}, {"XkeyAlt", iup.K_F4, iup.K_mF4},
  {"XkeySys", iup.K_A, iup.K_yA}, {"XkeyBase", iup.K_yA, iup.K_A},
} do
  t.eq(iup[c[1]](c[2]), c[3], "case " .. i .. ": " .. c[1])
end

-- Real presses. The toggle has the focus; its k_any and the dialog's see
-- each key (modifier keys themselves come as K_LSHIFT and the like).
local modifier = {[iup.K_LSHIFT] = true, [iup.K_RSHIFT] = true, [iup.K_LCTRL] = true,
                  [iup.K_RCTRL] = true, [iup.K_LALT] = true, [iup.K_RALT] = true,
                  [iup.K_LSYS] = true, [iup.K_RSYS] = true}
local at_toggle, at_dialog, toggled, saved = {}, {}, 0, 0
local answer = {}  -- the toggle's answer per key code; CONTINUE otherwise
local tg = iup.toggle{title = "Focused"}
function tg:action() toggled = toggled + 1 end
function tg:k_any(c)
  if not modifier[c] then at_toggle[#at_toggle + 1] = c end
  return answer[c] or iup.CONTINUE
end
local dlg = iup.dialog{iup.vbox{tg, iup.button{title = "Other"}; margin = "20x20"}; title = "keys test"}
-- Set in upper case, as scripts may.
dlg.K_ANY = function(self, c)
  if not modifier[c] then at_dialog[#at_dialog + 1] = c end
  if c == iup.K_q then return iup.CLOSE end
  return iup.CONTINUE
end
dlg.K_cS = function() saved = saved + 1 end

local typed = {
  {"a", iup.K_a}, {"shift+a", iup.K_A}, {"ctrl+a", iup.K_cA}, {"ctrl+shift+a", iup.XkeyShift(iup.K_cA)},
  {"Escape", iup.K_ESC}, {"F1", iup.K_F1}, {"shift+Home", iup.K_sHOME}, {"alt+F2", iup.K_mF2},
  {"Return", iup.K_CR}, {"BackSpace", iup.K_BS}, {"Delete", iup.K_DEL}, {"super+b", iup.K_yB},
  {"KP_Enter", iup.K_CR}, {"comma", iup.K_comma}, {"ctrl+Right", iup.K_cRIGHT},
}
local function codes(list)
  local s = {}
  for i, c in ipairs(list) do s[i] = string.format("%x", c % 2^32) end
  return table.concat(s, " ")
end

dlg:show()
iup.SetFocus(tg)
t.steps(300, {
  function()
    t.eq(iup.GetFocus(), tg, "the toggle has the focus")
    local keys = {}
    for i, k in ipairs(typed) do keys[i] = k[1] end
    t.key(unpack(keys))
  end,
  function()
    local want = {}
    for i, k in ipairs(typed) do want[i] = k[2] end
    t.eq(codes(at_toggle), codes(want), "codes at the focused control")
    t.eq(codes(at_dialog), codes(want), "CONTINUE passes them on to the dialog")
    -- Arrows may have moved the focus, and Enter toggled the toggle.
    iup.SetFocus(tg)
    tg.value = "OFF"
    toggled = 0
    -- A named callback of the dialog, after both k_any callbacks continue.
    t.key("ctrl+s")
  end,
  function()
    t.eq(saved, 1, "K_cS called for Ctrl+S")
    -- DEFAULT: the control handles the key and the dialog does not see it.
    at_dialog = {}
    answer[iup.K_SP] = iup.DEFAULT
    t.key("space")
  end,
  function()
    t.eq(toggled, 1, "space with DEFAULT still toggles")
    t.eq(#at_dialog, 0, "DEFAULT stops the key at the control")
    -- IGNORE: the control does not get the key at all.
    answer[iup.K_SP] = iup.IGNORE
    t.key("space")
  end,
  function()
    t.eq(toggled, 1, "space with IGNORE does not toggle")
    t.eq(tg.value, "ON", "state of the one toggle")
    t.eq(#at_dialog, 0, "IGNORE is not passed on")
    answer[iup.K_SP] = nil
    t.key("space")
  end,
  function()
    t.eq(toggled, 2, "CONTINUE lets the toggle have space")
    -- A CLOSE answer ends the loop.
    t.key("q")
    t.after(3000, function() t.fail("CLOSE from k_any did not end the loop") end)
  end,
})
iup.MainLoop()
t.eq(at_dialog[#at_dialog], iup.K_q, "the last key")
dlg:destroy()
