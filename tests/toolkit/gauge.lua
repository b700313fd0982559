-- The gauge: defaults and round trips, its initial size in both
-- orientations, and what it really draws (the filled part from the left
-- or the bottom, dashes, the text) read back from the screen.
local t = require("testlib")
t.deadline(20000)

t.eq(iup.GetClassName(iup.gauge{}), "gauge", "class name")

local g = iup.gauge{}
local defaults = {
  value = "0", min = "0", max = "1", showtext = "YES", dashed = "NO", padding = "0x0",
  orientation = "HORIZONTAL", fgcolor = "0 120 220", backcolor = "220 220 220", flat = "NO",
  flatcolor = "160 160 160", canfocus = "NO", expand = "NO", text = false,
}
for name, want in pairs(defaults) do t.eq(g[name], want or nil, "default " .. name) end

-- {attribute, value set, value read}
local cases = {
  {"value", "0.25", "0.25"},
  {"value", 2, "1"},            -- past MAX: clipped
  {"max", 10, "10"},
  {"value", 7.5, "7.5"},
  {"value", "x", "7.5"},        -- not a number: refused
  {"min", 8, "8"},
  {"value", 7.5, "8"},          -- below MIN: clipped
  {"text", "Copying...", "Copying..."},
  {"showtext", "NO", "NO"},
  {"dashed", "YES", "YES"},
  {"padding", "2x3", "2x3"},
  {"fgcolor", "10 20 30", "10 20 30"},
  {"fgcolor", "red", "10 20 30"},  -- not a colour: refused
  {"backcolor", "1 2 3", "1 2 3"},
  {"flat", "YES", "YES"},
  {"flatcolor", "9 9 9", "9 9 9"},
}
for i, c in ipairs(cases) do
  g[c[1]] = c[2]
  t.eq(g[c[1]], c[3], "case " .. i .. " (" .. c[1] .. ")")
end
g:destroy()

-- Colours for reading the screen: gauge red on blue.
local function gauge(fields)
  local attrs = {fgcolor = "255 0 0", backcolor = "0 0 255", showtext = "NO", flat = "YES",
                 flatcolor = "0 0 0", rastersize = "200x40"}
  for k, v in pairs(fields) do attrs[k] = v end
  return iup.gauge(attrs)
end
local half = gauge{value = 0.5}
local quarter = gauge{min = 10, max = 50, value = 20, orientation = "VERTICAL", rastersize = "40x100"}
local dashed = gauge{dashed = "YES", value = 1}
local text = gauge{showtext = "YES", value = 0.5, text = "HHHH", fgcolor = "0 128 0",
                   font = "Sans, Bold 16",
                   backcolor = "255 255 255"}
local plain = iup.gauge{value = 0.3}
local vplain = iup.gauge{orientation = "VERTICAL", value = 0.7}
local dlg = iup.dialog{iup.hbox{iup.vbox{half, dashed, text, plain; gap = 8}, quarter, vplain;
                                margin = "10x10", gap = 10};
                       title = "gauge"}
dlg:showxy(40, 40)

t.after(400, function()
  t.screenshot("gauge.png")
  -- The documented initial size, in SIZE units, swapped when vertical.
  local cw, ch = plain.charsize:match("^(%d+)x(%d+)$")
  t.eq(plain.rastersize, math.floor(120 * cw / 4) .. "x" .. math.floor(14 * ch / 8), "initial size")
  t.eq(vplain.rastersize, math.floor(14 * cw / 4) .. "x" .. math.floor(120 * ch / 8), "vertical initial size")
  t.eq(plain.size, "120x14", "initial SIZE")
  vplain.orientation = "HORIZONTAL"
  t.eq(vplain.orientation, "VERTICAL", "ORIENTATION is creation only")

  local function at(ih, fx, fy, fw, fh)
    local x, y = ih.screenposition:match("^(%d+),(%d+)$")
    local w, h = ih.rastersize:match("^(%d+)x(%d+)$")
    return t.colors(x + math.floor(w * fx), y + math.floor(h * fy), math.max(1, math.floor(w * fw)),
                    math.max(1, math.floor(h * fh)))
  end
  local left, right = at(half, 0.1, 0.3, 0.3, 0.4), at(half, 0.6, 0.3, 0.3, 0.4)
  t.check(left["#FF0000"] and not left["#0000FF"], "the left half is filled")
  t.check(right["#0000FF"] and not right["#FF0000"], "the right half is not")
  -- 20 between 10 and 50: the bottom quarter.
  local bottom, top = at(quarter, 0.3, 0.8, 0.4, 0.1), at(quarter, 0.3, 0.4, 0.4, 0.2)
  t.check(bottom["#FF0000"] and not bottom["#0000FF"], "vertical: filled from the bottom")
  t.check(top["#0000FF"] and not top["#FF0000"], "vertical: empty above")
  local dashes = at(dashed, 0.05, 0.45, 0.9, 0.1)
  t.check(dashes["#FF0000"] and dashes["#0000FF"], "dashes with gaps between them")
  -- The text is drawn in the gauge's colour over the empty part and in the
  -- background's over the filled part.
  local under = at(text, 0.44, 0.25, 0.06, 0.5)
  t.check(under["#FFFFFF"], "text in the background's colour over the filled part")
  local beside = at(text, 0.51, 0.25, 0.06, 0.5)
  t.check(beside["#008000"], "text in the gauge's colour over the empty part")
  local blank = at(text, 0.05, 0.2, 0.1, 0.6)
  t.check(not blank["#FFFFFF"], "the filled part is plain where there is no text")
  return iup.CLOSE
end)
iup.MainLoop()
dlg:destroy()
