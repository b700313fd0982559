-- The matrixlist: defaults (the matrix's changed ones too), items and
-- per-item attributes before and after mapping, items added and removed
-- with their attributes following, and real input: clicks (listclick_cb,
-- listrelease_cb, listaction_cb), the check image (imagevaluechanged_cb),
-- keys, and an editable list edited, grown and shrunk (listedition_cb,
-- listinsert_cb, listremove_cb).
local t = require("testlib")
t.deadline(40000)

t.eq(iup.GetClassName(iup.matrixlist{}), "matrixlist", "class name")
local d = iup.matrixlist{}
local defaults = {
  count = "0", columnorder = "LABEL", editable = "NO", focuscolor = "255 235 155", focusitem = "1",
  showdelete = "NO", visiblelines = "3", expand = "NO", alignmentlin0 = "ALEFT", hidefocus = "YES",
  labelcol = "1", colorcol = "0", imagecol = "0", imagevalue1 = "NO", itemactive1 = "YES",
  imageactive1 = "YES", widthdef = "80",
}
for name, want in pairs(defaults) do t.eq(d[name], want, "default " .. name) end
d:destroy()

local ml = iup.matrixlist{"one", "two", "three"; columnorder = "IMAGE:COLOR:LABEL",
                          color1 = "255 0 0", color2 = "0 0 255", imagevalue2 = "YES",
                          itemactive3 = "NO", itembgcolor1 = "200 255 200", visiblelines = 5,
                          title = "Things"}
t.eq(ml.count, "3", "COUNT from the items given")
t.eq(ml.labelcol .. ml.colorcol .. ml.imagecol, "321", "columns in COLUMNORDER")
t.eq(ml[2], "two", "an item before map")
t.eq(ml.color1, "255 0 0", "COLORn")
ml.color1 = "red"
t.eq(ml.color1, "255 0 0", "COLORn refuses what is not a colour")

local note, take = t.recorder()
function ml:listclick_cb(l, c, status)
  note("click", l, c, iup.isbutton1(status) and "b1" or "-")
  if l == 4 then return iup.IGNORE end
end
function ml:listrelease_cb(l, c) note("release", l, c) end
function ml:listaction_cb(item, state) note("action", item, state) end
function ml:imagevaluechanged_cb(l, v) note("image", l, v) end

local ed = iup.matrixlist{"a", "b"; editable = "YES", columnorder = "LABEL:IMAGE"}
function ed:listedition_cb(l, c, mode, update) note("edition", l, c, mode, update) end
function ed:listinsert_cb(l) note("insert", l) end
function ed:listremove_cb(l) note("remove", l) end

local dlg = iup.dialog{iup.hbox{ml, ed; margin = "10x10", gap = 10}; title = "matrixlist"}
dlg:showxy(40, 40)

-- After map: items are the label column's cells; items come and go with
-- their attributes.
t.eq(ml[2], "two", "an item after map")
t.eq(ml["2:3"], "two", "it is the label cell")
t.eq(ml["0:3"], "Things", "TITLE is the label column's title")
t.eq(ml.numlin, "3", "one matrix line per item")
local cw, ch = ml.charsize:match("^(%d+)x(%d+)$")
local lines = math.floor(tonumber(ml.rastersize:match("x(%d+)$")) / (math.floor(8 * ch / 8) + 5))
t.check(lines >= 5 and lines <= 6, "VISIBLELINES: the natural size shows 5 lines and the title: " .. lines)
ml.appenditem = "four"
t.eq(ml.count, "4", "APPENDITEM")
t.eq(ml[4], "four", "the appended item")
ml.insertitem1 = "zero"
t.eq(ml[1] .. "," .. ml[2] .. "," .. ml[5], "zero,one,four", "INSERTITEMn")
t.eq(ml.color2, "255 0 0", "COLORn moved with its item")
t.eq(ml.imagevalue3, "YES", "IMAGEVALUEn moved")
t.eq(ml.itemactive4, "NO", "ITEMACTIVEn moved")
t.eq(ml.itembgcolor2, "200 255 200", "ITEMBGCOLORn moved")
ml.removeitem = 1
t.eq(ml[1] .. "," .. ml.count, "one,4", "REMOVEITEM")
t.eq(ml.color1, "255 0 0", "attributes moved back")
ml[6] = "past the end"
t.eq(ml[6], nil, "an item must exist to be set")
ml.count = 5
t.eq(ml[5], nil, "COUNT adds empty items")
ml.count = 4
ml.focusitem = 2
t.eq(ml.focusitem, "2", "FOCUSITEM")
t.eq(ml.value, "two", "VALUE is the focus item's label")
ml.value = "TWO"
t.eq(ml[2], "TWO", "VALUE sets it")

local function cell_point(list, l, c)
  local sx, sy = list.screenposition:match("^(-?%d+),(-?%d+)$")
  local ox, oy = list["CELLOFFSET" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  local w, h = list["CELLSIZE" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  return string.format("%d %d", sx + ox + math.floor(w / 2), sy + oy + math.floor(h / 2))
end
local function xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end

t.steps(300, {
  function()
    t.screenshot("matrixlist.png")
    -- The focus item's colour, the colour box, the check image.
    local x, y = cell_point(ml, 2, 3):match("(%d+) (%d+)")
    t.check(t.colors(x - 10, y - 2, 4, 4)["#FFEB9B"], "the focus item in FOCUSCOLOR")
    x, y = cell_point(ml, 1, 2):match("(%d+) (%d+)")
    t.check(t.colors(x - 2, y - 2, 4, 4)["#FF0000"], "COLOR1's box")
    take()
    xdo("mousemove " .. cell_point(ml, 1, 3) .. " click 1")
  end,
  function()
    t.eq(take(), "click 1 3 b1; action 2 0; action 1 1; release 1 3", "a click on an item")
    t.eq(ml.focusitem, "1", "the focus follows")
    xdo("mousemove " .. cell_point(ml, 3, 3) .. " click 1")
  end,
  function()
    t.eq(take(), "click 3 3 b1; release 3 3", "an inactive item")
    t.eq(ml.focusitem, "1", "takes no focus")
    xdo("mousemove " .. cell_point(ml, 4, 3) .. " click 1")
  end,
  function()
    t.eq(take(), "click 4 3 b1; release 4 3", "listclick_cb IGNORE")
    t.eq(ml.focusitem, "1", "the focus stays")
    xdo("mousemove " .. cell_point(ml, 2, 1) .. " click 1")
  end,
  function()
    t.eq(take(), "click 2 1 b1; image 2 0; action 1 0; action 2 1; release 2 1", "a click on the check image")
    t.eq(ml.imagevalue2, "NO", "unchecked")
    t.eq(ml.focuscell, "2:3", "the focus stays on the label column")
    xdo("key Up")
  end,
  function()
    t.eq(take(), "action 2 0; action 1 1", "Up moves the focus item")
    -- The editable list: double click, type, Enter.
    xdo("mousemove " .. cell_point(ed, 1, 1) .. " click --repeat 2 --delay 80 1")
  end,
  function() xdo("key ctrl+a") end,
  function() xdo("type --delay 40 'alpha'") end,
  function() xdo("key Return") end,
  function()
    local got = take()
    t.check(got:find("edition 1 1 1 0", 1, true) and got:find("edition 1 1 0 1", 1, true), "listedition_cb: " .. got)
    t.eq(ed[1], "alpha", "the label edited")
    -- Typing on the empty last line makes a new item.
    xdo("mousemove " .. cell_point(ed, 3, 1) .. " click 1")
  end,
  function() xdo("type --delay 40 'gamma'") end,
  function() xdo("key Return") end,
  function()
    t.check(take():find("insert 3", 1, true), "listinsert_cb")
    t.eq(ed.count, "3", "COUNT grew")
    t.eq(ed[3], "gamma", "the new item")
    t.eq(ed.numlin, "4", "a new empty line follows")
    -- The focus item's delete button removes it.
    ed.focusitem = 2
    xdo("mousemove " .. cell_point(ed, 2, 2) .. " click 1")
  end,
  function()
    t.check(take():find("remove 2", 1, true), "listremove_cb")
    t.eq(ed.count, "2", "COUNT shrank")
    t.eq(ed[1] .. "," .. ed[2], "alpha,gamma", "the item went")
  end,
})
iup.MainLoop()
dlg:destroy()
