-- The colorbrowser: RGB and HSI as two views of one colour,
-- the hue ring and the S/I triangle picked with real clicks and drags
-- (drag_cb while dragging, change_cb on release, valuechanged_cb after
-- each), the keys, and the hues really drawn.
local t = require("testlib")
t.deadline(30000)

t.eq(iup.GetClassName(iup.colorbrowser{}), "colorbrowser", "class name")
local b = iup.colorbrowser{}
t.eq(b.rgb, "255 0 0", "default RGB")
t.eq(b.hsi, "0 1 0.5", "default HSI")
t.eq(b.expand, "NO", "default EXPAND")
-- {attribute set, value, attribute read, expected}
local cases = {
  {"rgb", "0 255 0", "hsi", "120 1 0.5"},
  {"hsi", "240 1 0.5", "rgb", "0 0 255"},
  {"hsi", "60 0.5 0.5", "rgb", "191 191 64"},
  {"hsi", "60 0.5 0.75", "rgb", "255 255 128"},
  {"rgb", "128 128 128", "hsi", "60 0 0.501961"},  -- a grey keeps its hue
  {"rgb", "10 20 30", "rgb", "10 20 30"},
  {"rgb", "grey", "rgb", "10 20 30"},              -- not a colour
  {"hsi", "400 2 0.5", "hsi", "40 1 0.5"},         -- hue around, S at most 1
  {"hsi", "0 1 0.25", "hsi", "0 0.5 0.25"},        -- S within the triangle
  {"hsi", "1 2", "hsi", "0 0.5 0.25"},
}
for i, c in ipairs(cases) do
  b[c[1]] = c[2]
  t.eq(b[c[3]], c[4], "case " .. i .. " (" .. c[1] .. " " .. c[2] .. ")")
end
b:destroy()

local log = {}
local function take()
  local got = log
  log = {}
  return got
end
local browser = iup.colorbrowser{rgb = "255 0 0"}
function browser:drag_cb(r, g, b) log[#log + 1] = "drag " .. r .. " " .. g .. " " .. b end
function browser:change_cb(r, g, b) log[#log + 1] = "change " .. r .. " " .. g .. " " .. b end
function browser:valuechanged_cb() log[#log + 1] = "changed " .. self.rgb end
local dlg = iup.dialog{iup.vbox{browser; margin = "10x10"}; title = "colorbrowser"}
dlg:showxy(40, 40)

-- Points by their place in the control: the centre and radii as drawn.
local function point(dx, dy)
  local x, y = browser.screenposition:match("^(-?%d+),(-?%d+)$")
  return string.format("%d %d", math.floor(x + 181 / 2 + dx), math.floor(y + 181 / 2 + dy))
end
local function xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end

t.steps(250, {
  function()
    t.eq(browser.rastersize, "181x181", "initial size")
    -- The ring at 12 o'clock is hue 90.
    xdo("mousemove " .. point(0, -81) .. " click 1")
  end,
  function()
    local got = take()
    local rgb = browser.rgb
    t.eq(table.concat(got, "; "), ("drag %s; changed %s; change %s; changed %s"):format(rgb, rgb, rgb, rgb),
         "a click on the ring")
    local r, g, b = rgb:match("^(%d+) (%d+) (%d+)$")
    t.check(math.abs(r - 128) < 4 and g == "255" and b == "0", "hue 90 (128 255 0): " .. rgb)
    local h, s, i = browser.hsi:match("^(%S+) (%S+) (%S+)$")
    t.check(math.abs(h - 90) < 1 and s == "1" and i == "0.5", "HSI after the click: " .. browser.hsi)
    t.screenshot("colorbrowser.png")
    local x, y = point(-2, -83):match("(%d+) (%d+)")
    t.check(t.colors(x, y, 4, 4)["#80FF00"], "hue 90 drawn at 12 o'clock")
    x, y = point(60, -2):match("(%d+) (%d+)")
    -- Near the triangle's pure corner: mostly the hue, a little white.
    local near_pure = false
    for hex in pairs(t.colors(x, y, 3, 3)) do
      local r, g, b = tonumber(hex:sub(2, 3), 16), tonumber(hex:sub(4, 5), 16), tonumber(hex:sub(6, 7), 16)
      near_pure = near_pure or (g > 230 and r > 110 and r < 150 and b < 30)
    end
    t.check(near_pure, "the triangle's corner has the hue")
    -- A drag in the triangle, out past its black corner: clipped to black.
    xdo("mousemove " .. point(-20, 0) .. " mousedown 1")
  end,
  function() xdo("mousemove " .. point(-30, 40)) end,
  function() xdo("mousemove " .. point(-60, 85) .. " mouseup 1") end,
  function()
    local got = take()
    t.check(#got >= 6, "drags: " .. table.concat(got, "; "))
    t.check(got[1]:match("^drag "), "the press picks")
    t.eq(got[#got - 1], "change 0 0 0", "released past the corner: black")
    t.eq(got[#got], "changed 0 0 0", "valuechanged_cb last")
    browser.rgb = "255 0 0"
    xdo("key End")
  end,
  function()
    t.eq(table.concat(take(), "; "), "change 0 255 255; changed 0 255 255", "End: hue 180")
    xdo("key Prior")
  end,
  function()
    t.eq(take()[1], "change 0 208 255", "Page Up: ten degrees on")
    xdo("key Home Down")
  end,
  function()
    local got = take()
    t.eq(got[1], "change 255 0 0", "Home: hue 0")
    t.eq(got[3], "change 250 0 0", "Down: less intensity")
  end,
})
iup.MainLoop()
dlg:destroy()
