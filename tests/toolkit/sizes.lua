-- SIZE and RASTERSIZE given one part only, PADDING of buttons, labels and
-- toggles, a dialog's resize_cb as its window really changes size, and a
-- dialog without TITLE.
local t = require("testlib")
t.deadline(20000)

local function wh(ih)
  local w, h = ih.rastersize:match("^(%d+)x(%d+)$")
  return tonumber(w), tonumber(h)
end
local cw, ch = iup.label{}.charsize:match("^(%d+)x(%d+)$")
cw, ch = tonumber(cw), tonumber(ch)

-- {control with SIZE or RASTERSIZE, expected width or nil (natural),
-- expected height or nil}, next to the same control without it.
local function twin(cls, attrs)
  local a = {title = "Twin"}
  for k, v in pairs(attrs) do a[k] = v end
  return cls(a), cls{title = "Twin"}
end
local cases = {
  {iup.button, {size = "120"}, math.floor(120 * cw / 4), nil},
  {iup.button, {size = "x40"}, nil, math.floor(40 * ch / 8)},
  {iup.label, {rastersize = "150"}, 150, nil},
  {iup.toggle, {rastersize = "x50"}, nil, 50},
  {iup.text, {size = "100"}, math.floor(100 * cw / 4), nil},
  -- PADDING adds its width on the left and right, its height above and below.
  {iup.button, {padding = "20x10"}, "+", "+"},
  {iup.label, {padding = "15x8"}, "+30", "+16"},
  {iup.toggle, {padding = "10x0"}, "+", nil},
}
local column = iup.vbox{gap = 4, alignment = "ALEFT"}
for _, c in ipairs(cases) do
  c.sized, c.plain = twin(c[1], c[2])
  iup.Append(column, iup.hbox{c.sized, c.plain; gap = 4})
end
local untitled = iup.dialog{iup.label{title = "no title"}; size = "120"}
local dlg = iup.dialog{iup.vbox{column; margin = "10x10"}; title = "sizes test"}

local note, take = t.recorder()
function dlg:resize_cb(w, h) note(w .. "x" .. h) end

local function check_sizes()
  for i, c in ipairs(cases) do
    local w, h = wh(c.sized)
    local pw, ph = wh(c.plain)
    for axis, want in pairs{w = c[3], h = c[4]} do
      local got, plain = axis == "w" and w or h, axis == "w" and pw or ph
      if want == nil then
        t.eq(got, plain, "case " .. i .. " " .. axis .. ": natural")
      elseif want == "+" then
        t.check(got > plain, "case " .. i .. " " .. axis .. ": larger with PADDING")
      elseif type(want) == "string" then
        t.check(got >= plain + tonumber(want:sub(2)) - 8, "case " .. i .. " " .. axis .. ": " .. got .. " vs " .. plain)
      else
        t.eq(got, want, "case " .. i .. " " .. axis)
      end
    end
  end
end

dlg:showxy(20, 20)
untitled:showxy(600, 20)
t.steps(300, {
  function()
    check_sizes()
    t.screenshot("sizes.png")
    -- The dialog's own SIZE of a width alone; its title is empty.
    t.eq(wh(untitled), math.floor(120 * cw / 4), "dialog SIZE width")
    local ids = t.sh("xdotool search --onlyvisible --name '^$'")
    t.check(ids:match("%d+"), "a window with an empty title")
    local name = t.sh("xprop -id " .. t.windows("sizes test")[1] .. " WM_NAME")
    t.check(name:find('"sizes test"'), "the other one has its title: " .. name)
    -- resize_cb: once at the first size, then for each new one.
    local first = take()
    t.check(first:match("^%d+x%d+$"), "resize_cb at show: " .. first)
    t.sh("xdotool windowsize " .. t.windows("sizes test")[1] .. " 600 700")
  end,
  function()
    t.eq(take(), "600x700", "resize_cb with the client's new size")
    dlg.rastersize = "620x710"
  end,
  function()
    t.eq(take(), "620x710", "resize_cb after RASTERSIZE")
  end,
})
iup.MainLoop()
untitled:destroy()
dlg:destroy()
