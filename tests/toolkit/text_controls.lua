-- text and multiline: attributes before and after mapping, and real typing
-- through action (which may refuse or replace a character), NC, READONLY,
-- valuechanged_cb and k_any.
local t = require("testlib")
t.deadline(50000)

local txt = iup.text{}
local ml = iup.multiline{size = "80x30"}
local mt = iup.text{multiline = "YES", size = "80x30"}
local doomed = iup.text{}  -- destroyed by its own action
local dlg = iup.dialog{iup.vbox{txt, ml, mt, doomed; margin = "10x10", gap = 6}; title = "text test"}

-- {element, field, value written (nil: only read; false: set to nil), expected}
local before_map = {
  {txt, "value", nil, nil},
  {txt, "readonly", nil, "NO"},
  {txt, "nc", nil, "0"},
  {txt, "multiline", nil, "NO"},
  {ml, "multiline", nil, "YES"},
  {mt, "multiline", nil, "YES"},
  {txt, "maskcasei", nil, "NO"},
  {txt, "masknoempty", nil, "NO"},
  {txt, "mask", nil, nil},
  {txt, "value", "early", "early"},
  {txt, "readonly", "YES", "YES"},
}
local after_map = {
  {txt, "value", nil, "early"},
  {txt, "readonly", nil, "YES"},
  {txt, "readonly", "NO", "NO"},
  {ml, "value", nil, ""},
  {txt, "value", "hello", "hello"},
  {ml, "value", "one\ntwo", "one\ntwo"},
  {txt, "nc", 10, "10"},
  {txt, "nc", false, "0"},
  {mt, "multiline", "NO", "YES"},  -- creation only
  {txt, "mask", "/d+", "/d+"},
  {txt, "mask", "(", "/d+"},  -- not a pattern: the mask stays
  {txt, "maskint", "-5:5", nil},  -- write only...
  {txt, "mask", nil, iup.MASK_INT},  -- ...and it replaced MASK
  {txt, "maskfloat", "0:2", nil},
  {txt, "mask", nil, iup.MASK_UFLOAT},
  {txt, "mask", false, nil},  -- false: set nil
  {txt, "maskcasei", "YES", "YES"},
  {txt, "value", "", ""},
}
local round_trips = t.round_trips
round_trips(before_map, "unmapped")
t.eq(iup.GetClassName(ml), "multiline", "multiline class")
t.eq(iup.GetClassName(mt), "text", "text with MULTILINE")

dlg:showxy(100, 100)
round_trips(after_map, "mapped")
txt.maskcasei = "NO"

-- What the callbacks saw.
local actions, changes = {}, {}
local function record(ih)
  actions[ih], changes[ih] = {}, 0
  function ih:action(c, new_value)
    local a = actions[ih]
    a[#a + 1] = {c, new_value}
    if c == string.byte("x") then return iup.IGNORE end
    if c == string.byte("q") then return string.byte("Q") end
    return iup.DEFAULT
  end
  function ih:valuechanged_cb() changes[ih] = changes[ih] + 1 end
end
record(txt)
record(ml)
record(mt)

local function seen(ih, want, what)
  local got = {}
  for _, a in ipairs(actions[ih]) do got[#got + 1] = a[1] .. "=" .. a[2] end
  t.eq(table.concat(got, " "), want, what)
  actions[ih] = {}
end

t.steps(300, {
  function() t.click(txt); t.type("ab") end,
  function()
    t.eq(txt.value, "ab", "typed")
    seen(txt, "97=a 98=ab", "one action per key, with the new value")
    t.eq(changes[txt], 2, "valuechanged_cb per change")
    t.type("xq")
  end,
  function()
    t.eq(txt.value, "abQ", "x refused by IGNORE, q replaced by the code returned")
    seen(txt, "120=abx 113=abq", "both keys reached action")
    t.key("BackSpace")
  end,
  function()
    t.eq(txt.value, "ab", "deleted")
    seen(txt, "0=ab", "a deletion comes with 0")
    txt.readonly = "YES"
    t.type("z")
  end,
  function()
    t.eq(txt.value, "ab", "READONLY refuses typing")
    seen(txt, "", "no action while read only")
    txt.readonly = "NO"
    txt.nc = 3
    changes[txt] = 0
    t.type("cd")
  end,
  function()
    t.eq(txt.value, "abc", "NC limits typing")
    txt.value = "abcdef"
    t.eq(txt.value, "abcdef", "NC does not limit VALUE")
    t.eq(changes[txt], 1, "VALUE calls no valuechanged_cb")
    seen(txt, "99=abc", "VALUE calls no action")
    txt.nc = nil
    t.click(ml)
    t.key("ctrl+End")
    t.type("a")
    t.key("Return")
    t.type("b")
  end,
  function()
    t.eq(ml.value, "one\ntwoa\nb", "multiline takes Return")
    seen(ml, "97=one\ntwoa 10=one\ntwoa\n 98=one\ntwoa\nb", "multiline actions")
    t.click(mt)
    t.type("m")
    t.key("Return")
    t.type("n")
  end,
  function()
    t.eq(mt.value, "m\nn", "text with MULTILINE=YES is a multiline")
    t.eq(changes[mt], 3, "multiline valuechanged_cb")
    t.click(txt)
    txt.value = ""
    function txt:k_any(c)
      if c == iup.K_z then return iup.IGNORE end
      return iup.CONTINUE
    end
    t.type("yz")
  end,
  function()
    t.eq(txt.value, "y", "k_any refused the key")
    t.screenshot("text.png")
    function doomed:action() self:destroy() end
    t.click(doomed)
    t.type("d")
  end,
  function()
    t.check(not pcall(function() return doomed.value end), "the text destroyed itself while typed into")
  end,
})
iup.MainLoop()
