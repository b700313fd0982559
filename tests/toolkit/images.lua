-- Images: the constructors' forms and errors, their attributes, and what
-- buttons, labels, toggles, a dialog's ICON and the matrixlist show of
-- them (real pixels read back from the screen).
local t = require("testlib")
t.deadline(30000)

-- 12x12 images of one colour each, in every form a script writes them.
local function lines(w, h, v)
  local rows = {}
  for y = 1, h do
    local row = {}
    for x = 1, w do row[x] = type(v) == "function" and v(x, y) or v end
    rows[y] = row
  end
  return rows
end
local function flat(n, values)
  local px = {}
  for _ = 1, n do
    for _, v in ipairs(values) do px[#px + 1] = v end
  end
  return px
end
local red = lines(12, 12, 1)
red.colors = {"255 0 0"}
red = iup.image(red)
local green = iup.image{width = 12, height = 12, pixels = flat(144, {2}), colors = {"0 0 0", "0 200 0"}}
local blue = iup.imagergb{width = 12, height = 12, pixels = flat(144, {0, 0, 255})}
local yellow = iup.imagergba(lines(48, 12, function(x) return ({255, 220, 0, 255})[(x - 1) % 4 + 1] end))
-- Index 0 is transparent, 1 is magenta, given as attributes.
local holes = iup.image{width = 12, height = 12, pixels = flat(72, {0, 1}), ["0"] = "BGCOLOR"}
holes[1] = "255 0 255"

-- {image, WIDTH, HEIGHT, BPP, CHANNELS, colour 1}
for i, c in ipairs{{red, "12", "12", "8", "1", "255 0 0"}, {green, "12", "12", "8", "1", "0 0 0"},
                   {blue, "12", "12", "24", "3", nil}, {yellow, "12", "12", "32", "4", nil}} do
  local img = c[1]
  t.eq(img.width .. " " .. img.height .. " " .. img.bpp .. " " .. img.channels,
       table.concat({c[2], c[3], c[4], c[5]}, " "), "image " .. i)
  t.eq(img.rastersize, c[2] .. "x" .. c[3], "RASTERSIZE " .. i)
  t.eq(img["1"], c[6], "colour 1 of image " .. i)
  t.eq(iup.GetClassName(img), ({"image", "image", "imagergb", "imagergba"})[i], "class " .. i)
end
t.eq(holes["0"], "BGCOLOR", "index 0 as an attribute")

-- What the constructors refuse, each with its own message.
local bad = {
  {iup.image, {}, "width"},
  {iup.image, {{1, 2}, {1}}, "line 2"},
  {iup.image, {{1, 300}}, "from 0 to 255"},
  {iup.image, {{1, "x"}}, "from 0 to 255"},
  {iup.image, {width = 2, height = 2, pixels = {1, 2, 3}}, "4 values"},
  {iup.image, {{1}; colors = "red"}, "colors"},
  {iup.imagergb, {{1, 2, 3, 4}}, "multiple of 3"},
  {iup.imagergba, {width = 1, height = 0, pixels = {}}, "height"},
}
for i, c in ipairs(bad) do
  local ok, err = pcall(c[1], c[2])
  t.check(not ok and tostring(err):find(c[3], 1, true), "bad image " .. i .. ": " .. tostring(err))
end

-- Controls name their images by SetHandle or take the element itself.
iup.SetHandle("green_image", green)
local cases = {
  -- {control, the colour expected in its middle, a colour it must not show}
  {iup.button{image = red}, "#FF0000"},
  {iup.button{image = "green_image", title = "Both"}, "#00C800"},
  {iup.button{image = red, active = "NO"}, nil, "#FF0000"},              -- greyed
  {iup.button{image = red, iminactive = blue, active = "NO"}, "#0000FF"},
  {iup.label{image = yellow}, "#FFDC00"},
  {iup.label{image = holes}, "#FF00FF"},
  {iup.toggle{image = red, impress = blue, title = "hidden"}, "#FF0000"},
}
local row = iup.hbox{gap = 8}
for _, c in ipairs(cases) do iup.Append(row, c[1]) end
-- The matrixlist: IMAGEn for an item, IMAGECHECK for a checked one without.
local ml = iup.matrixlist{"one", "two"; columnorder = "IMAGE:LABEL", image1 = green, imagecheck = blue,
                          imagevalue2 = "YES"}
local dlg = iup.dialog{iup.vbox{row, ml; margin = "10x10"}; title = "images test", icon = blue}

local function colours(ih)
  local x, y = tostring(ih.screenposition):match("^(%d+),(%d+)$")
  local w, h = tostring(ih.rastersize):match("^(%d+)x(%d+)$")
  return t.colors(x, y, w, h)
end
local function check_controls(when)
  for i, c in ipairs(cases) do
    local seen = colours(c[1])
    if c[2] then t.check((seen[c[2]] or 0) >= 60, when .. " control " .. i .. " shows " .. c[2]) end
    if c[3] then t.check(not seen[c[3]], when .. " control " .. i .. " does not show " .. c[3]) end
  end
end

local tg = cases[7][1]
dlg:show()
t.steps(300, {
  function()
    t.screenshot("images.png")
    check_controls("shown")
    -- The label with holes shows the dialog behind them.
    local seen = colours(cases[6][1])
    t.check((seen["#FF00FF"] or 0) < 144 - 30, "transparent pixels: " .. tostring(seen["#FF00FF"]))
    seen = colours(ml)
    t.check((seen["#00C800"] or 0) >= 100 and (seen["#0000FF"] or 0) >= 100, "the matrixlist's images")
    -- The window's icon is the image.
    local out = t.sh("xprop -id " .. t.windows("images test")[1] .. " _NET_WM_ICON")
    t.check(out:find("Icon %(12 x 12%)") or out:find("12, 12"), "icon: " .. out:sub(1, 80))
    t.click(tg)
  end,
  function()
    t.eq(tg.value, "ON", "the toggle is on")
    t.check((colours(tg)["#0000FF"] or 0) >= 100, "a toggle that is on shows IMPRESS")
    -- Images change with the attribute; IMINACTIVE follows ACTIVE.
    cases[1][1].image = blue
    cases[4][1].active = "YES"
  end,
  function()
    t.check((colours(cases[1][1])["#0000FF"] or 0) >= 100, "the new IMAGE")
    t.check((colours(cases[4][1])["#FF0000"] or 0) >= 100, "active again: IMAGE")
  end,
})
iup.MainLoop()
dlg:destroy()
