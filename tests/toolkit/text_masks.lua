-- Masks on text controls, with real typing and pasting: a key or a paste
-- that would make the text fail the mask is refused and the text keeps its
-- value. And the mask functions and patterns of iup.
local t = require("testlib")
t.deadline(50000)

-- The patterns, with their documented values.
t.eq(iup.MASK_INT, "[+/-]?/d+", "MASK_INT")
t.eq(iup.MASK_UINT, "/d+", "MASK_UINT")
t.eq(iup.MASK_FLOAT, "[+/-]?(/d+/.?/d*|/./d+)", "MASK_FLOAT")
t.eq(iup.MASK_UFLOAT, "(/d+/.?/d*|/./d+)", "MASK_UFLOAT")
t.eq(iup.MASK_EFLOAT, "[+/-]?(/d+/.?/d*|/./d+)([eE][+/-]?/d+)?", "MASK_EFLOAT")

local int = iup.text{mask = iup.MASK_INT, size = "60x"}
local ranged = iup.text{maskint = "0:100", size = "60x"}
local float = iup.text{maskfloat = "-1:1", size = "60x"}
local casei = iup.text{size = "60x"}
local noempty = iup.text{mask = "/d*", masknoempty = "YES", value = "5", size = "60x"}
local source = iup.text{value = "abc", size = "60x"}
local mat = iup.matrix{numlin = 2, numcol = 2}
local dlg = iup.dialog{
  iup.vbox{int, ranged, float, casei, noempty, source, mat; margin = "10x10", gap = 4};
  title = "mask test"}

-- The functions: set, check, remove; invalid patterns are refused.
t.eq(iup.maskSet(casei, "[a-c]+", 0, 1), 1, "maskSet")
t.eq(casei.mask, "[a-c]+", "maskSet sets MASK")
t.eq(casei.maskcasei, "YES", "maskSet sets MASKCASEI")
t.eq(iup.maskSet(casei, "[a-c", 0, 0), 0, "maskSet of an invalid pattern")
t.eq(casei.mask, "[a-c]+", "the mask stays")
t.eq(casei.maskcasei, "YES", "and so does its case flag")
t.eq(ranged.mask, iup.MASK_UINT, "MASKINT with min >= 0 uses MASK_UINT")
t.eq(float.mask, iup.MASK_FLOAT, "MASKFLOAT with min < 0 uses MASK_FLOAT")

local probe = iup.text{}
local checks = {
  -- {function, arguments, value, maskCheck}
  {iup.maskSet, {iup.MASK_INT, 0, 0}, "-", 0},
  {iup.maskSet, {iup.MASK_INT, 0, 0}, "-7", 1},
  {iup.maskSetInt, {0, -5, 5}, "6", 0},
  {iup.maskSetInt, {0, -5, 5}, "-5", 1},
  {iup.maskSetFloat, {0, -0.5, 0.5}, "0.75", 0},
  {iup.maskSetFloat, {0, -0.5, 0.5}, "0.25", 1},
  {iup.maskSetFloat, {0, 0, 1e-3}, "0.001", 1},
  {iup.maskSet, {"/l+", 0, 0}, "Ab", 1},
  {iup.maskSet, {"[a-z]+", 0, 0}, "Ab", 0},
  {iup.maskSet, {"[a-z]+", 0, 1}, "Ab", 1},
  {iup.maskRemove, {}, "anything", 1},
}
for i, c in ipairs(checks) do
  c[1](probe, unpack(c[2]))
  probe.value = c[3]  -- VALUE is never checked
  t.eq(probe.value, c[3], "VALUE set freely, case " .. i)
  t.eq(iup.maskCheck(probe), c[4], "maskCheck case " .. i)
end
t.eq(probe.mask, nil, "maskRemove")

-- The matrix functions set the cells' mask attributes; one kind of mask a cell.
dlg:map()
local cells = {
  -- {function, arguments, attribute, its value, cell value, maskMatCheck}
  {iup.maskMatSet, {"/d+", 0, 1, 1, 2}, "MASK1:2", "/d+", "12", 1},
  {nil, nil, "MASKCASEI1:2", "YES", "1a", 0},
  {iup.maskMatSet, {"/l+", 0, 0, 1, 2}, "MASKCASEI1:2", "NO", "ab", 1},
  {iup.maskMatSetInt, {0, 1, 10, 2, 1}, "MASKINT2:1", "1:10", "11", 0},
  {nil, nil, "MASK2:1", nil, "10", 1},
  {iup.maskMatSetFloat, {0, -0.5, 0.5, 2, 1}, "MASKFLOAT2:1", "-0.5:0.5", "-0.25", 1},
  {nil, nil, "MASKINT2:1", nil, "0.75", 0},
  {iup.maskMatRemove, {2, 1}, "MASKFLOAT2:1", nil, "anything", 1},
  {nil, nil, "MASK2:2", nil, "anything", 1},  -- no mask
}
for i, c in ipairs(cells) do
  if c[1] then c[1](mat, unpack(c[2])) end
  t.eq(mat[c[3]], c[4], "cell mask attribute, case " .. i)
  local lin, col = c[3]:match("(%d+):(%d+)$")
  mat[lin .. ":" .. col] = c[5]
  t.eq(iup.maskMatCheck(mat, tonumber(lin), tonumber(col)), c[6], "maskMatCheck case " .. i)
end
t.eq(iup.maskMatSet(mat, "[", 0, 0, 1, 2), 0, "maskMatSet of an invalid pattern")
t.eq(mat["MASK1:2"], "/l+", "the cell's mask stays")

local int_actions = 0
function int:action() int_actions = int_actions + 1 end

dlg:showxy(100, 100)

t.steps(300, {
  function() t.click(int); t.type("-12a3+") end,
  function()
    t.eq(int.value, "-123", "keys that break MASK_INT refused")
    t.eq(int_actions, 4, "a refused key reaches no action")
    t.click(ranged)
    t.type("150")
  end,
  function()
    t.eq(ranged.value, "15", "a number above MASKINT's max refused")
    t.click(float)
    t.type("-0.2x5")
  end,
  function()
    t.eq(float.value, "-0.25", "MASKFLOAT")
    t.key("Home")
    t.type("9")
  end,
  function()
    t.eq(float.value, "-0.25", "9-0.25 is no number")
    t.click(casei)
    t.type("AbCd")
  end,
  function()
    t.eq(casei.value, "AbC", "MASKCASEI takes upper case")
    casei.maskcasei = "NO"
    t.type("A")
  end,
  function()
    t.eq(casei.value, "AbC", "and without it, no upper case")
    t.click(noempty)
    t.key("End", "BackSpace")
  end,
  function()
    t.eq(noempty.value, "5", "MASKNOEMPTY refuses the empty text")
    t.type("7")
  end,
  function()
    t.eq(noempty.value, "57", "but takes digits")
    -- A paste goes through the mask as a whole.
    t.click(source)
    t.key("ctrl+a", "ctrl+c")
  end,
  function()
    t.click(int)
    t.key("End", "ctrl+v")
  end,
  function()
    t.eq(int.value, "-123", "a paste that breaks the mask refused")
    source.value = "45"
    t.click(source)
    t.key("ctrl+a", "ctrl+c")
  end,
  function()
    t.click(int)
    t.key("End", "ctrl+v")
  end,
  function()
    t.eq(int.value, "-12345", "a paste that fits")
    iup.maskRemove(int)
    t.type("x")
  end,
  function()
    t.eq(int.value, "-12345x", "no mask after maskRemove")
    t.screenshot("text_masks.png")
  end,
})
iup.MainLoop()
