-- The attributes every control has: ACTIVE, VISIBLE, TIP, FGCOLOR,
-- BGCOLOR and FONT. Round trips, inheritance, and what they really do on
-- the screen: clicks that do or do not reach a control, colours read back
-- from the screen, a tooltip window, sizes that follow the font.
local t = require("testlib")
t.deadline(40000)

local function wh(ih) local w, h = ih.rastersize:match("^(%d+)x(%d+)$") return tonumber(w), tonumber(h) end
local function xy(ih) local x, y = ih.screenposition:match("^(-?%d+),(-?%d+)$") return tonumber(x), tonumber(y) end
local function charsize(ih) local w, h = ih.charsize:match("^(%d+)x(%d+)$") return tonumber(w), tonumber(h) end

local clicks = {}
local function counted(title, extra)
  local b = iup.button{title = title}
  for k, v in pairs(extra or {}) do b[k] = v end
  function b:action() clicks[title] = (clicks[title] or 0) + 1 end
  return b
end

local btn = counted("plain")
local in_box = counted("in box")
local own_active = counted("own active")
local hideme = counted("hide me")
local after_hidden = counted("after hidden")
local tipped = counted("tipped", {tip = "A tip"})
local red = iup.label{rastersize = "60x30", bgcolor = "255 0 0"}
local green_text = iup.label{title = "MMMM", font = "Sans, Bold 20", fgcolor = "0 160 0"}
local big = iup.label{title = "Big", font = "Sans, 30"}
local small = iup.label{title = "Big", font = "Sans, 8"}
local sized = iup.button{title = "S", size = "40x", font = "Sans, 20"}
local tg = iup.toggle{title = "toggle"}
local frame = iup.frame{iup.label{title = "framed"}; title = "Frame"}
local box = iup.hbox{in_box, own_active; gap = 5}
local empty = iup.fill{rastersize = "x40"}
local col = iup.vbox{btn, box, hideme, after_hidden, tipped, red, green_text, big, small, sized, tg,
                     frame, empty; margin = "10x10", gap = 4}
local dlg = iup.dialog{col; title = "common attributes", rastersize = "400x700"}

-- Round trips: {element, attribute, value, expected}, before and after map.
local cases = {
  {btn, "active", "NO", "NO"}, {btn, "active", "YES", "YES"},
  {btn, "tip", "Press me", "Press me"}, {btn, "tip", nil, nil},
  {tg, "fgcolor", "255 0 0", "255 0 0"}, {tg, "bgcolor", "#00FF00", "#00FF00"},
  {tg, "bgcolor", "10 20 30 128", "10 20 30 128"}, {tg, "bgcolor", nil, nil},
  {tg, "fgcolor", "red", "255 0 0"},          -- not a colour: refused
  {tg, "fgcolor", "300 0 0", "255 0 0"},      -- out of range: refused
  {tg, "fgcolor", nil, nil},
  {tg, "font", "Times, Bold Italic 14", "Times, Bold Italic 14"},
  {tg, "font", "Courier, Underline -20", "Courier, Underline -20"},
  {frame, "fgcolor", "0 0 255", "0 0 255"}, {frame, "fgcolor", nil, nil},
  {tg, "visible", "NO", "NO"}, {tg, "visible", "YES", "YES"},
}
local function round_trips(when)
  for i, c in ipairs(cases) do
    local ih, name, value, want = c[1], c[2], c[3], c[4]
    ih[name] = value
    if value ~= nil or name ~= "fgcolor" and name ~= "bgcolor" then
      t.eq(ih[name], want, when .. " case " .. i .. " (" .. name .. "=" .. tostring(value) .. ")")
    end
  end
  tg.font = nil
end
round_trips("unmapped")

-- Defaults.
t.eq(btn.active, "YES", "ACTIVE default")
t.eq(btn.visible, "YES", "VISIBLE default")
t.check(tostring(btn.font):match("^.+, %-?%d+$"), "FONT default in the toolkit's form: " .. tostring(btn.font))

-- FONT's forms reach the font used: CHARSIZE (which needs no map) follows
-- pixel sizes, point sizes and the old names.
local function line(font) return select(2, charsize(iup.label{font = font})) end
t.check(line("Sans, -40") >= 40, "a negative size is in pixels")
t.check(line("Sans, 24") > line("Sans, 8"), "sizes in points")
t.check(line("HELVETICA_BOLD_24") > line("HELVETICA_NORMAL_8"), "old font names")
t.check(line("Sans Bold 24") > line("Sans 8"), "Pango's own form")

-- Inheritance: ACTIVE, colours and FONT go down to children without their own.
box.active = "NO"
own_active.active = "YES"
t.eq(in_box.active, "NO", "ACTIVE inherited")
t.eq(own_active.active, "YES", "own ACTIVE hides the inherited one")
frame.font = "Serif, 13"
t.eq(iup.GetChild(frame, 0).font, "Serif, 13", "FONT inherited")
t.eq(hideme.visible, "YES", "VISIBLE is not inherited")

dlg:showxy(0, 0)
round_trips("mapped")
t.check(tostring(btn.fgcolor):match("^%d+ %d+ %d+$"), "FGCOLOR default is the theme's: " .. tostring(btn.fgcolor))
t.check(tostring(btn.bgcolor):match("^%d+ %d+ %d+$"), "BGCOLOR default is the theme's: " .. tostring(btn.bgcolor))

local tip_windows, sized_dlg
t.steps(300, {
  function()
    -- Inactive controls take no clicks; active ones do.
    btn.active = "NO"
    t.click(btn)
    t.click(in_box)
    t.click(own_active)
  end,
  function()
    t.eq(clicks["plain"], nil, "inactive button not clicked")
    t.eq(clicks["in box"], nil, "button in an inactive box not clicked")
    t.eq(clicks["own active"], 1, "button with its own ACTIVE=YES clicked")
    btn.active = "YES"
    box.active = nil
    t.click(btn)
    t.click(in_box)
  end,
  function()
    t.eq(clicks["plain"], 1, "active again")
    t.eq(clicks["in box"], 1, "box active again")
    -- A hidden control keeps its place and takes no click.
    local _, y_before = xy(after_hidden)
    hideme.visible = "NO"
    iup.Refresh(dlg)
    t.eq(select(2, xy(after_hidden)), y_before, "a hidden control keeps its place")
    t.click(hideme)
  end,
  function()
    t.eq(clicks["hide me"], nil, "hidden button not clicked")
    hideme.visible = "YES"
    t.click(hideme)
  end,
  function()
    t.eq(clicks["hide me"], 1, "shown again and clicked")
    -- VISIBLE of a dialog shows and hides it.
    local other = iup.dialog{iup.label{title = "other"}; title = "other dialog"}
    other.visible = "YES"
    t.eq(#t.windows("other dialog"), 1, "VISIBLE=YES shows a dialog")
    t.eq(other.visible, "YES", "dialog VISIBLE reads back")
    other.visible = "NO"
    t.eq(#t.windows("other dialog"), 0, "VISIBLE=NO hides it")
    other:destroy()
    -- Colours as drawn: the label's background and the text's colour.
    local x, y = xy(red)
    local c = t.colors(x + 5, y + 5, 50, 20)
    t.eq(c["#FF0000"], 50 * 20, "BGCOLOR painted")
    local gx, gy = xy(green_text)
    local gw, gh = wh(green_text)
    t.check(t.colors(gx, gy, gw, gh)["#00A000"], "FGCOLOR painted the text")
    -- A dialog's BGCOLOR paints it and goes down to children without their own.
    dlg.bgcolor = "0 0 255"
    t.eq(green_text.bgcolor, "0 0 255", "BGCOLOR inherited from the dialog")
    t.eq(red.bgcolor, "255 0 0", "own BGCOLOR kept")
  end,
  function()
    local ex, ey = xy(empty)
    t.eq(t.colors(ex + 2, ey + 2, 20, 20)["#0000FF"], 400, "dialog BGCOLOR painted")
    local x, y = xy(red)
    t.eq(t.colors(x + 5, y + 5, 50, 20)["#FF0000"], 50 * 20, "the label keeps its own")
    dlg.bgcolor = nil
    -- The tooltip: hovering shows a window of its own.
    tip_windows = #t.windows("toolkit_runner")
    local tx, ty = t.centre(tipped)
    t.sh(string.format("xdotool mousemove %d %d", tx, ty))
  end,
  function() end,  -- the tooltip takes a moment
  function() end,
  function()
    t.eq(#t.windows("toolkit_runner"), tip_windows + 1, "TIP shows a tooltip window")
    t.sh("xdotool mousemove 1000 1000")
    -- FONT: the natural size and SIZE's units follow the font.
    t.check(select(2, wh(big)) > 2 * select(2, wh(small)), "a bigger font makes a bigger label")
    local cw = charsize(sized)
    t.check(cw > charsize(btn), "CHARSIZE follows FONT")
    t.eq(wh(sized), math.floor(40 * cw / 4), "SIZE in units of the control's own font")
    t.eq(sized.size, "40x" .. sized.size:match("x(%d+)$"), "SIZE reads back in its units")
    sized.font = "Sans, 8"
    iup.Refresh(dlg)
    local cw8 = charsize(sized)
    t.eq(wh(sized), math.floor(40 * cw8 / 4), "SIZE follows a new FONT")
    t.check(cw8 < cw, "smaller font, smaller units")
    -- A dialog's SIZE too.
    sized_dlg = iup.dialog{iup.label{title = "d"}; title = "sized dialog", size = "80x40"}
    sized_dlg:showxy(500, 0)
  end,
  function()
    t.eq(wh(sized_dlg), math.floor(80 * charsize(sized_dlg) / 4), "dialog SIZE in its font's units")
    sized_dlg.font = "Sans, 24"
  end,
  function()
    local w = charsize(sized_dlg)
    t.eq(wh(sized_dlg), math.floor(80 * w / 4), "dialog SIZE follows its new FONT")
    sized_dlg:destroy()
  end,
})
iup.MainLoop()
dlg:destroy()
