-- The progress bar: VALUE within MIN and MAX, the documented initial
-- sizes, and what is drawn: the filled part from the left (from the bottom
-- when vertical), and the marquee's moving block whatever VALUE says.
local t = require("testlib")
t.deadline(20000)

local p = iup.progressbar{}
for name, want in pairs{value = "0", min = "0", max = "1", orientation = "HORIZONTAL", marquee = "NO"} do
  t.eq(p[name], want, "default " .. name)
end
t.round_trips({
  {p, "value", 0.5, "0.5"}, {p, "value", 2, "1"}, {p, "value", "x", "1"}, {p, "max", 10, "10"},
  {p, "value", 2.5, "2.5"}, {p, "min", 5, "5"}, {p, "value", nil, "5"}, {p, "min", false, "0"},
}, "unmapped")
p.value = 5

local vert = iup.progressbar{orientation = "VERTICAL", value = 0.25}
local marquee = iup.progressbar{marquee = "YES"}
local dlg = iup.dialog{iup.hbox{iup.vbox{p, marquee; gap = 10}, vert; margin = "10x10", gap = 10}; title = "progress"}
dlg:showxy(40, 40)
t.eq(p.rastersize, "200x30", "initial size")
t.eq(vert.rastersize, "30x200", "initial size, vertical")

-- The colours in a part of a control, as fractions of its size.
local function part(ih, fx, fy, fw, fh)
  local x, y = ih.screenposition:match("^(-?%d+),(-?%d+)$")
  local w, h = ih.rastersize:match("^(%d+)x(%d+)$")
  return t.colors(math.floor(x + w * fx), math.floor(y + h * fy), math.max(1, math.floor(w * fw)),
                  math.max(1, math.floor(h * fh)))
end
-- The colours of `a` that `b` lacks.
local function only_in(a, b)
  local out = {}
  for c, n in pairs(a) do if not b[c] and n > 20 then out[#out + 1] = c end end
  return out
end

local filled
t.steps(300, {
  function()
    t.screenshot("progressbar.png")
    -- Half full: a colour at the left that the right lacks.
    local left, right = part(p, 0.1, 0, 0.3, 1), part(p, 0.6, 0, 0.3, 1)
    filled = only_in(left, right)
    t.check(#filled > 0, "the left half is filled")
    local bottom, top = part(vert, 0, 0.8, 1, 0.15), part(vert, 0, 0.1, 1, 0.5)
    t.check(#only_in(bottom, top) > 0, "a vertical bar fills from the bottom")
    p.value = 10
  end,
  function()
    t.check(part(p, 0.6, 0, 0.3, 1)[filled[1]], "full, the right half is filled too")
    -- The marquee shows its block with no value; MARQUEE=NO shows VALUE again.
    t.check(part(marquee, 0, 0, 1, 1)[filled[1]], "the marquee's block")
    marquee.marquee = "NO"
  end,
  function()
    t.check(not part(marquee, 0, 0, 1, 1)[filled[1]], "no block once stopped, at VALUE 0")
  end,
})
iup.MainLoop()
dlg:destroy()
