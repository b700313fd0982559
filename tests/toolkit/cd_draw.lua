-- The drawing library's primitives on the screen, read back pixel by
-- pixel: in an iup.canvas's action, in a matrix's draw_cb and in a cells'
-- draw_cb. y grows upward from the bottom row, boxes include their edges,
-- lines both end points; attributes (line style, hatch, pattern, clipping,
-- world coordinates, text alignment, antialiasing) change what lands where.
local t = require("testlib")
t.deadline(30000)
require("cdlua")
require("iupluacd")

local W, H = 300, 200
local cnv = iup.canvas{rastersize = W .. "x" .. H, border = "NO"}
local boxes = {}  -- text boxes as the canvas reported them
local cdc
function cnv:action()
  cdc = cdc or cd.CreateCanvas(cd.IUP, self)
  local c = cdc
  c:Activate()
  c:Background(cd.WHITE)
  c:Clear()
  c:Foreground(cd.RED)
  c:Box(10, 59, 10, 39)
  c:Foreground(cd.BLUE)
  c:Line(10, 50, 59, 50)
  c:Foreground(cd.DARK_GREEN)
  c:Rect(70, 119, 10, 39)
  c:LineWidth(3)
  c:Arc(150, 30, 40, 40, 0, 360)
  c:LineWidth(1)
  c:Foreground(cd.MAGENTA)
  c:Sector(210, 30, 40, 40, 0, 90)
  c:Foreground(cd.CYAN)
  c:Chord(260, 30, 40, 40, 0, 180)
  c:Foreground(cd.DARK_RED)
  c:Begin(cd.FILL)
  c:Vertex(10, 60) c:Vertex(60, 60) c:Vertex(35, 100)
  c:End()
  c:Foreground(cd.DARK_BLUE)
  c:Begin(cd.BEZIER)  -- horizontal at both ends
  c:Vertex(70, 60) c:Vertex(95, 60) c:Vertex(95, 100) c:Vertex(120, 100)
  c:End()
  c:Pixel(130, 60, cd.EncodeColor(200, 100, 0))
  c:Foreground(cd.BLACK)
  c:MarkType(cd.BOX)
  c:MarkSize(9)
  c:Mark(150, 80)
  c:LineStyle(cd.DASHED)  -- dashes of 8, gaps of 4
  c:Line(10, 120, 100, 120)
  c:LineStyle(cd.CONTINUOUS)
  c:Font("Helvetica", cd.PLAIN, 12)
  c:TextAlignment(cd.NORTH_WEST)
  c:Text(170, 110, "Hello")
  boxes.nw = {c:GetTextBox(170, 110, "Hello")}
  c:TextAlignment(cd.EAST)
  c:Text(290, 80, "Right")
  boxes.east = {c:GetTextBox(290, 80, "Right")}
  c:TextAlignment(cd.BASE_LEFT)
  c:TextOrientation(90)
  c:Text(240, 90, "Up")
  boxes.up = {c:GetTextBox(240, 90, "Up")}
  c:TextOrientation(0)
  -- A horizontal hatch in black over an opaque yellow background.
  c:Background(cd.YELLOW)
  c:BackOpacity(cd.OPAQUE)
  c:Hatch(cd.HORIZONTAL)
  c:Box(10, 49, 140, 179)
  c:BackOpacity(cd.TRANSPARENT)
  c:Background(cd.WHITE)
  -- A 2x2 pattern, its bottom line first.
  local p = cd.CreatePattern(2, 2)
  p[0], p[1], p[2], p[3] = cd.RED, cd.GREEN, cd.BLUE, cd.WHITE
  c:Pattern(p)
  c:Box(60, 69, 140, 149)
  c:InteriorStyle(cd.SOLID)
  -- Clipping keeps a larger box within the clip area.
  c:ClipArea(90, 119, 150, 179)
  c:Clip(cd.CLIPAREA)
  c:Foreground(cd.DARK_BLUE)
  c:Box(80, 130, 140, 190)
  c:Clip(cd.CLIPOFF)
  -- World coordinates: the unit square onto 20 by 20 pixels.
  c:wWindow(0, 1, 0, 1)
  c:wViewport(140, 160, 150, 170)
  c:Foreground(cd.GREEN)
  c:wBox(0, 0.5, 0, 0.5)
  boxes.world = {c:wWorld2Canvas(0.5, 0.5)}
  -- Shapes are aliased unless ANTIALIAS is on.
  c:wViewport(0, W - 1, 0, H - 1)
  c:Foreground(cd.BLACK)
  c:Line(180, 120, 230, 145)
  c:SetAttribute("ANTIALIAS", "1")
  boxes.antialias = c:GetAttribute("ANTIALIAS")
  c:Line(240, 120, 290, 145)
  c:SetAttribute("ANTIALIAS", "0")
end

-- A matrix whose cell 2:2 the script paints, and cells as a checkerboard.
local mat = iup.matrix{numlin = 3, numcol = 3, numlin_visible = 3, numcol_visible = 3,
                       rasterwidth0 = 40, rasterwidth1 = 60, rasterwidth2 = 60, rasterwidth3 = 60}
local mat_args
function mat:draw_cb(l, c, x1, x2, y1, y2, canvas)
  if l ~= 2 or c ~= 2 then return iup.IGNORE end
  mat_args = {x1, x2, y1, y2, select(2, canvas:GetSize())}
  canvas:Foreground(cd.RED)
  canvas:Box(x1, x2, y1, y2)
  return iup.DEFAULT
end
local cells = iup.cells{rastersize = "80x60", scrollbar = "NO", boxed = "NO"}
function cells:nlines_cb() return 2 end
function cells:ncols_cb() return 2 end
function cells:height_cb() return 30 end
function cells:width_cb() return 40 end
function cells:draw_cb(l, c, xmin, xmax, ymin, ymax, canvas)
  canvas:Foreground((l + c) % 2 == 0 and cd.RED or cd.BLUE)
  canvas:Box(xmin, xmax, ymin, ymax)
end

local dlg = iup.dialog{iup.vbox{cnv, iup.hbox{mat, cells; gap = 10}; margin = "10x10", gap = 10};
                       title = "cd draw"}
dlg:showxy(20, 20)

local function origin(ih)
  local x, y = ih.screenposition:match("^(-?%d+),(-?%d+)$")
  return tonumber(x), tonumber(y)
end

t.after(500, function()
  t.screenshot("cd_draw.png")
  local shot = t.grab("cd_draw")
  local ox, oy = origin(cnv)
  local function at(x, y) return shot:pixel(ox + x, oy + H - 1 - y) end
  local function same(cases, what)
    for i, c in ipairs(cases) do t.eq(at(c[1], c[2]), c[3], what .. " at " .. c[1] .. "," .. c[2] .. " (" .. i .. ")") end
  end
  local RED, WHITE, BLUE, DGREEN = "#FF0000", "#FFFFFF", "#0000FF", "#008000"
  same({{10, 10, RED}, {59, 39, RED}, {35, 25, RED}, {9, 10, WHITE}, {60, 39, WHITE}, {10, 9, WHITE},
        {10, 40, WHITE}}, "box with its edges, y upward")
  same({{10, 50, BLUE}, {59, 50, BLUE}, {60, 50, WHITE}, {35, 51, WHITE}, {35, 49, WHITE}},
       "one-pixel line with both ends")
  same({{70, 10, DGREEN}, {95, 39, DGREEN}, {119, 25, DGREEN}, {95, 25, WHITE}, {120, 25, WHITE}}, "rect")
  same({{150, 50, DGREEN}, {170, 30, DGREEN}, {150, 10, DGREEN}, {150, 30, WHITE}}, "arc three pixels wide")
  same({{220, 40, "#FF00FF"}, {200, 40, WHITE}, {220, 20, WHITE}}, "sector counter-clockwise from 0 to 90")
  same({{260, 40, "#00FFFF"}, {245, 35, "#00FFFF"}, {260, 20, WHITE}}, "chord of the upper half")
  same({{35, 70, "#800000"}, {12, 95, WHITE}, {58, 95, WHITE}}, "filled polygon")
  same({{70, 60, "#000080"}, {120, 100, "#000080"}, {70, 100, WHITE}}, "bezier from end to end")
  same({{130, 60, "#C86400"}, {131, 60, WHITE}}, "pixel")
  same({{150, 80, "#000000"}, {146, 80, "#000000"}, {156, 80, WHITE}}, "mark")
  same({{13, 120, "#000000"}, {20, 120, WHITE}, {25, 120, "#000000"}}, "dashed line")
  -- Hatch lines every 8 rows of the screen, the background between them.
  local hatch_row = {}
  for y = 140, 149 do hatch_row[#hatch_row + 1] = at(20, y) == "#000000" and "x" or at(20, y) == "#FFFF00" and "." or "?" end
  t.eq(table.concat(hatch_row):gsub("%.", ""), "x", "one hatch line in 10 rows: " .. table.concat(hatch_row))
  t.eq(#table.concat(hatch_row):gsub("[x.]", ""), 0, "hatch and opaque background only")
  same({{60, 140, RED}, {61, 140, "#00FF00"}, {60, 141, BLUE}, {61, 141, WHITE}, {62, 142, RED}},
       "pattern from the bottom-left")
  same({{90, 150, "#000080"}, {119, 179, "#000080"}, {89, 150, WHITE}, {120, 179, WHITE}, {100, 149, WHITE},
        {100, 180, WHITE}}, "clip area")
  same({{140, 150, "#00FF00"}, {150, 160, "#00FF00"}, {152, 155, WHITE}, {145, 162, WHITE}}, "world box")
  t.eq(table.concat(boxes.world, ","), "150,160", "wWorld2Canvas")
  local function greys(x1)
    local n = 0
    for y = 120, 145 do
      for x = x1, x1 + 50 do
        local p = at(x, y)
        if p ~= WHITE and p ~= "#000000" then n = n + 1 end
      end
    end
    return n
  end
  t.eq(boxes.antialias, "1", "GetAttribute ANTIALIAS")
  t.eq(greys(180), 0, "an aliased line is black and white only")
  t.check(greys(240) > 20, "an antialiased one has greys")
  -- Text: dark pixels inside the box the canvas reported, none beside it.
  local function dark(c) return c ~= WHITE and tonumber(c:sub(2, 3), 16) < 128 end
  local function ink(x1, y1, x2, y2) return shot:count(ox + x1, oy + H - 1 - y2, ox + x2, oy + H - 1 - y1, dark) end
  local b = boxes.nw
  t.eq(b[1], 170, "NORTH_WEST text starts at x")
  t.eq(b[4], 110, "NORTH_WEST text's top row is y")
  t.check(ink(b[1], b[3], b[2], b[4]) > 20, "text drawn in its box")
  t.eq(ink(b[1] - 5, b[3], b[1] - 1, b[4]) + ink(b[1], b[4] + 1, b[2], b[4] + 5), 0, "nothing left of or above it")
  b = boxes.east
  t.eq(b[2], 290, "EAST text ends at x")
  t.check(math.abs(b[3] + b[4] - 160) <= 1, "EAST text centred on y: " .. table.concat(b, ","))
  t.check(ink(b[1], b[3], b[2], b[4]) > 20, "right-aligned text drawn")
  t.eq(ink(b[2] + 1, b[3], b[2] + 6, b[4]), 0, "nothing right of it")
  b = boxes.up
  t.eq(b[3], 90, "turned text rises from its reference point")
  t.check(b[4] - b[3] > b[2] - b[1], "and stands upright: " .. table.concat(b, ","))
  t.check(ink(b[1], b[3], b[2], b[4]) > 10, "turned text drawn in its box")
  t.eq(ink(b[1] - 4, b[3] - 4, b[2] + 4, b[3] - 1) + ink(b[2] + 1, b[3], b[2] + 4, b[4]), 0,
       "nothing below or right of it")

  -- The matrix's cell: its rectangle with y upward in the matrix's area.
  local mx, my = origin(mat)
  local cx, cy = mat["CELLOFFSET2:2"]:match("^(%d+)x(%d+)$")
  local cw, ch = mat["CELLSIZE2:2"]:match("^(%d+)x(%d+)$")
  cx, cy, cw, ch = tonumber(cx), tonumber(cy), tonumber(cw), tonumber(ch)
  local mh = mat_args[5]
  t.eq(table.concat(mat_args, ",", 1, 4), table.concat({cx, cx + cw - 1, mh - cy - ch, mh - 1 - cy}, ","),
       "draw_cb's rectangle in the drawing library's coordinates")
  t.eq(shot:pixel(mx + cx, my + cy), RED, "the cell's top-left pixel painted")
  t.eq(shot:pixel(mx + cx + cw - 1, my + cy + ch - 1), RED, "and its bottom-right one")
  t.check(shot:pixel(mx + cx + cw + 5, my + cy + 5) ~= RED, "the next cell is not")

  local sx, sy = origin(cells)
  local expect = {{5, 5, RED}, {39, 29, RED}, {40, 5, BLUE}, {5, 30, BLUE}, {45, 35, RED}}
  for i, e in ipairs(expect) do
    t.eq(shot:pixel(sx + e[1], sy + e[2]), e[3], "cells checkerboard at " .. e[1] .. "," .. e[2] .. " (" .. i .. ")")
  end
  return iup.CLOSE
end)
iup.MainLoop()
