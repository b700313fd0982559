-- The drawing library's modules load with no file on disk; drawing outside
-- the action shows at the next loop step, a double buffer only after
-- Flush; a canvas on an unmapped iup.canvas is nil, one whose iup.canvas
-- was destroyed draws nowhere, as does a draw callback's canvas kept past
-- its callback, and a killed canvas or a bad argument is a Lua error.
local t = require("testlib")
t.deadline(30000)

t.eq(cd, nil, "no drawing library before require")
package.path, package.cpath = "", ""
local mod = require("cdlua")
t.eq(mod, cd, "require \"cdlua\" gives the cd table")
t.eq(cd.IUP, nil, "the toolkit's contexts come with iupluacd")
require("iupluacd")
t.eq(type(cd.IUP), "userdata", "cd.IUP")

local function fails(pattern, f, ...)
  local ok, err = pcall(f, ...)
  t.check(not ok, "expected an error matching " .. pattern)
  t.check(tostring(err):find(pattern), "error " .. tostring(err) .. " does not match " .. pattern)
end

-- Colours are light userdata; alpha is kept inverted, so plain colours are opaque.
t.eq(cd.EncodeColor(255, 0, 0), cd.RED, "EncodeColor")
t.eq(table.concat({cd.DecodeColor(cd.EncodeColor(1, 2, 3))}, ","), "1,2,3", "DecodeColor")
t.eq(cd.DecodeAlpha(cd.RED), 255, "opaque by default")
t.eq(cd.DecodeAlpha(cd.EncodeAlpha(cd.RED, 40)), 40, "EncodeAlpha")
fails("0 to 255", cd.EncodeColor, 256, 0, 0)

local cnv = iup.canvas{rastersize = "100x80", border = "NO", expand = "NO"}
local cnv2 = iup.canvas{rastersize = "100x80", border = "NO", expand = "NO"}
t.eq(cd.CreateCanvas(cd.IUP, cnv), nil, "no canvas on an iup.canvas that is not mapped")
fails("iup.canvas expected", cd.CreateCanvas, cd.IUP, iup.button{})
fails("context expected", cd.CreateCanvas, nil, cnv)

local kept  -- a draw callback's canvas, kept past its callback
local same_canvas = true
local mat = iup.matrix{numlin = 2, numcol = 2}
function mat:draw_cb(l, c, x1, x2, y1, y2, canvas)
  if kept and canvas ~= kept and l + c > 2 then same_canvas = false end
  kept = canvas
  return iup.IGNORE
end
local dlg = iup.dialog{iup.hbox{cnv, cnv2, mat}; title = "cd lifetime"}
dlg:showxy(40, 40)
local c = cd.CreateCanvas(cd.IUP, cnv)
local front = cd.CreateCanvas(cd.IUP, cnv2)
local db = cd.CreateCanvas(cd.DBUFFER, front)
t.eq(c:Activate(), cd.OK, "Activate on a mapped canvas")
t.eq(table.concat({c:GetSize()}, ",", 1, 2), "100,80", "GetSize")
t.eq(c:UpdateYAxis(0), 79, "UpdateYAxis turns the bottom row into the last one from the top")
t.eq(c:InvertYAxis(79), 0, "InvertYAxis")

-- Fonts: NativeFont takes the toolkit's form and sets what Font sets.
t.eq(c:NativeFont("Courier, Bold 14"), "System, 12", "NativeFont answers the previous font")
t.eq(table.concat({c:GetFont()}, ","), "Courier," .. cd.BOLD .. ",14", "GetFont after NativeFont")
c:Font("Times", cd.ITALIC + cd.UNDERLINE, -20)
t.eq(c:NativeFont(), "Times, Italic Underline -20", "NativeFont of a Font in pixels")
local w, h = c:GetTextSize("Hello")
t.check(h >= 20 and h < 30 and w > 30, "a 20-pixel font's text size: " .. w .. "x" .. h)
-- Turned a quarter, the text's box stands upright.
c:TextAlignment(cd.BASE_LEFT)
c:TextOrientation(90)
local x1, x2, y1, y2 = c:GetTextBox(50, 10, "Hello")
t.eq((x2 - x1 + 1) .. "x" .. (y2 - y1 + 1), h .. "x" .. w, "a turned text's box")
t.check(y1 == 10 and x1 < 50 and x2 >= 50, "it rises from the reference point: " .. table.concat({x1, x2, y1, y2}, ","))
t.eq(c:TextOrientation(0), 90, "TextOrientation answers the previous angle")

local argument_cases = {
  {"number expected", c.Line, c, "a", 0, 1, 1},
  {"finite number", c.Box, c, 0 / 0, 1, 0, 1},
  {"value out of range", c.LineStyle, c, 99},
  {"mode not supported", c.Begin, c, cd.REGION},
  {"color expected", c.Foreground, c, "red"},
  {"index out of range", function() local p = cd.CreatePattern(2, 2); p[4] = cd.RED end},
}
for _, a in ipairs(argument_cases) do fails(a[1], select(2, unpack(a))) end

local function at(shot, ih, x, y)
  local sx, sy = ih.screenposition:match("^(-?%d+),(-?%d+)$")
  return shot:pixel(sx + x, sy + 79 - y)
end

t.steps(250, {
  function()
    t.check(same_canvas, "every draw_cb of one redraw gets the same canvas")
    local w, h = kept:GetSize()
    t.eq(w + h, 0, "a draw callback's canvas kept past its callback has no size")
    kept:Box(0, 10, 0, 10)  -- and draws nowhere
    -- Outside the action: shown at the next loop step. (An ellipse too
    -- thin for cairo to draw is skipped, and the canvas goes on drawing.)
    c:wWindow(0, 1, 0, 1)
    c:wArc(0.5, 0.5, 1e-170, 1e-170, 0, 360)
    c:Foreground(cd.BLUE)
    c:Box(0, 49, 0, 39)
    db:Foreground(cd.GREEN)
    db:Box(0, 49, 0, 39)
  end,
  function()
    local shot = t.grab("cd_lifetime")
    t.eq(at(shot, cnv, 10, 10), "#0000FF", "drawing outside the action shows")
    t.eq(at(shot, cnv2, 10, 10), "#FFFFFF", "a double buffer shows nothing before Flush")
    db:Flush()
  end,
  function()
    t.eq(at(t.grab("cd_lifetime"), cnv2, 10, 10), "#00FF00", "Flush shows the double buffer")
    local k = cd.CreateCanvas(cd.IUP, cnv)
    k:Kill()
    fails("killed", k.Line, k, 0, 0, 1, 1)
    fails("killed", cd.KillCanvas, k)
    t.eq(tostring(k), "cdCanvas(killed)", "a killed canvas's text")
    t.check(c ~= k and c == c, "canvases compare by what they name")
    dlg:destroy()
    -- The iup.canvas is gone: its canvases draw nowhere, without errors.
    t.eq(c:Activate(), cd.ERROR, "Activate once the iup.canvas is destroyed")
    c:Box(0, 10, 0, 10)
    c:Text(5, 5, "gone")
    c:Clear()
    t.eq(select(1, c:GetSize()), 0, "no size")
    db:Box(0, 10, 0, 10)
    db:Flush()
    t.eq(db:Activate(), cd.ERROR, "the double buffer's front is gone too")
  end,
})
iup.MainLoop()
