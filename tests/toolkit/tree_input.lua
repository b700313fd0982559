-- tree: real clicks, double clicks and keys on a tree filled as the
-- documentation's example fills one (iup.TreeAddNodes after dlg:map(), a
-- right click that moves the focus, Del through k_any): selection_cb,
-- executeleaf_cb, branchopen_cb/branchclose_cb (and IGNORE), rightclick_cb,
-- renaming (showrename_cb, rename_cb refusing a title), a drag and drop
-- (dragdrop_cb), Ctrl and Shift marking with MARKMODE=MULTIPLE, and
-- images by element and by name, per node and for the whole tree.
local t = require("testlib")
t.deadline(40000)

local tree = iup.tree{showrename = "YES", showdragdrop = "YES", rastersize = "260x320"}
local multi = iup.tree{markmode = "MULTIPLE", addroot = "NO", rastersize = "160x320",
                       imageleaf = "IMGPAPER", fgcolor = "0 90 0"}
local dlg = iup.dialog{iup.hbox{tree, multi; margin = "10x10", gap = 10}; title = "tree input"}

local note, take = t.recorder()
function tree:selection_cb(id, status) note("sel", id, status) end
function tree:executeleaf_cb(id) note("exec", id) end
local refuse_open = true
function tree:branchopen_cb(id)
  note("open", id)
  if refuse_open then
    refuse_open = false
    return iup.IGNORE
  end
end
function tree:branchclose_cb(id) note("close", id) end
function tree:rightclick_cb(id)
  note("right", id)
  tree.value = id
end
function tree:showrename_cb(id) note("showrename", id) end
function tree:rename_cb(id, title)
  note("rename", id, title)
  if title == "bad" then return iup.IGNORE end
end
function tree:dragdrop_cb(drag, drop, shift, control)
  note("drop", drag, drop, shift, control)
  return iup.CONTINUE
end
function multi:selection_cb(id, status) note("msel", id, status) end
function multi:multiselection_cb(ids, n) note("multi", table.concat(ids, ","), n) end
function multi:multiunselection_cb(ids, n) note("unmulti", table.concat(ids, ","), n) end
function multi:noderemoved_cb() note("removed") end
function multi:k_any(c)
  if c == iup.K_DEL then multi.delnode = "MARKED" end
  return iup.DEFAULT
end

dlg:map()
iup.TreeAddNodes(tree, {
  branchname = "Figures",
  "Other",
  {branchname = "triangle", "equilateral", "isoceles", "scalenus"},
  {branchname = "parallelogram", "square", {leafname = "diamond", color = "200 0 0", titlefont = "Sans, Bold 11"}},
  {branchname = "2D"},
  {branchname = "3D"},
})
for _, title in ipairs{"f", "e", "d", "c", "b", "a"} do multi["addleaf-1"] = title end
multi.color2 = "0 0 220"
local function plain(color)
  local pixels = {}
  for i = 1, 256 do pixels[i] = 1 end
  return iup.image{width = 16, height = 16, pixels = pixels, colors = {color}}
end
local red = plain("255 0 0")
iup.SetHandle("tree_green", plain("0 200 0"))
tree.imagebranchcollapsed = red
multi.image0 = red
multi.image1 = "tree_green"
dlg:showxy(0, 0)

-- Rows: the first row is marked at the start; its band of colour in a
-- column of pixels gives the top and the height of every row.
local top, row_h
local function measure()
  local x0, y0 = tree.screenposition:match("^(%d+),(%d+)$")
  local x = x0 + 200
  local out = t.sh(string.format("import -window root -crop 1x80+%d+%d -depth 8 txt:-", x, y0))
  local col = {}
  for y, hex in out:gmatch("0,(%d+):[^#]*(#%x%x%x%x%x%x)") do col[tonumber(y)] = hex end
  local mark = col[10]
  local a, b = 10, 10
  while col[a - 1] == mark do a = a - 1 end
  while col[b + 1] == mark do b = b + 1 end
  top, row_h = y0 + a, b - a + 1
  t.check(row_h >= 14 and row_h <= 40, "row height " .. row_h)
end
-- Row k (0 the first shown) of a tree, away from the expanders.
local function row(ih, k)
  local x0, y0 = ih.screenposition:match("^(%d+),(%d+)$")
  return x0 + 120, top - tree.screenposition:match(",(%d+)$") + y0 + math.floor((k + 0.5) * row_h)
end
local function click(ih, k, what)
  local x, y = row(ih, k)
  local out, ok = t.sh(string.format("xdotool mousemove %d %d %s", x, y, what or "click 1"))
  t.check(ok, out)
end

-- A drag needs the loop running while the pointer moves: xdotool goes on
-- in the background.
local function drag(ih, from, to)
  local x1, y1 = row(ih, from)
  local x2, y2 = row(ih, to)
  local cmd = string.format("xdotool mousemove %d %d mousedown 1", x1, y1)
  for i = 1, 8 do cmd = cmd .. string.format(" sleep 0.03 mousemove %d %d", x1, y1 + i * 4) end
  cmd = cmd .. string.format(" sleep 0.1 mousemove %d %d sleep 0.1 mouseup 1", x2, y2)
  local out, ok = t.sh(cmd .. " >/dev/null 2>&1 &")
  t.check(ok, out)
end
-- The colours shown at the left of row k, where the node's image is.
local function row_colors(ih, k)
  local x, y = row(ih, k)
  return t.colors(x - 120, y - 4, 80, 8)
end
local function titles(ih)
  local s = {}
  for id = 0, ih.count - 1 do s[#s + 1] = ih["title" .. id] end
  return table.concat(s, " ")
end

-- {input, the callbacks it calls (a pattern when `find`), what, more
-- checks, extra steps to wait}
local double, shift, ctrl = "click --repeat 2 --delay 60 1", "keydown shift click 1 keyup shift",
                            "keydown ctrl click 1 keyup ctrl"
local cases = {
  {function() click(tree, 1) end, "sel 0 0; sel 1 1", "a click: the node left, then the one chosen"},
  {function() click(tree, 4, double) end, "sel 1 0; sel 4 1; exec 4", "a double click executes a leaf"},
  {function() click(tree, 2, double) end, "sel 4 0; sel 2 1; close 2", "a double click closes a branch",
   function() t.eq(tree.state2, "COLLAPSED", "closed") end},
  {function() t.key("Return") end, "open 2", "Enter opens it, but branchopen_cb refuses",
   function() t.eq(tree.state2, "COLLAPSED", "still closed") end},
  {function() t.key("Return") end, "open 2", "Enter again",
   function() t.eq(tree.state2, "EXPANDED", "open") end},
  {function() click(tree, 7, "click 3") end, "right 7", "rightclick_cb; the script moves the focus quietly",
   function() t.eq(tree.value, "7", "focus moved by the script") end},
  {function() t.key("F2") end, "showrename 7", "F2 asks showrename_cb"},
  {function() t.key("ctrl+a"); t.type("bad"); t.key("Return") end, "rename 7 bad", "rename_cb refuses",
   function() t.eq(tree.title7, "square", "the title stays") end},
  {function() t.key("ctrl+a"); t.type("box"); t.key("Return") end, "rename 7 box",
   "the editor came back; now accepted", function() t.eq(tree.title7, "box", "renamed") end},
  {function() click(tree, 7) end, "showrename 7", "a second click on the focus node renames it", nil, 1},
  {function() t.key("Escape") end, "", "Esc cancels"},
  {function() drag(tree, 1, 9) end, "drop 1 9 0 0", "dragdrop_cb",
   function()
     t.eq(titles(tree), "Figures triangle equilateral isoceles scalenus parallelogram box diamond 2D Other 3D",
          "Other moved into 2D")
     t.eq(tree.parent9, "8", "as its child")
   end, 2, find = true},
  {function() click(multi, 0) end, "msel 0 1", "MULTIPLE: a click"},
  {function() click(multi, 3, shift) end, "multi 0,1,2,3 4", "Shift: the whole range"},
  {function() click(multi, 2) end, "unmulti 0,1,3 3", "a plain click leaves the others at once"},
  {function() click(multi, 4, ctrl) end, "msel 4 1", "Ctrl adds one"},
  {function() click(multi, 2, ctrl) end, "msel 2 0", "Ctrl takes one away",
   function()
     t.eq(multi.markednodes, "----+-", "MARKEDNODES")
     t.screenshot("tree_input.png")
     t.check(row_colors(multi, 0)["#FF0000"], "IMAGEid: an image element")
     t.check(row_colors(multi, 1)["#00C800"], "IMAGEid: an image's name")
     t.check(not row_colors(multi, 2)["#FF0000"], "IMAGELEAF for the others")
     t.check(row_colors(tree, 10)["#FF0000"], "IMAGEBRANCHCOLLAPSED for a closed branch")
   end},
  {function() t.key("Delete") end, "removed", "Del through k_any",
   function() t.eq(multi.count, "5", "the marked node is gone") end},
}

-- Each step checks what the last input did, then makes the next input.
local function check(c)
  local got = take()
  if c.find then
    t.check(got:find(c[2], 1, true), c[3] .. ": " .. got)
  else
    t.eq(got, c[2], c[3])
  end
  if c[4] then c[4]() end
end
local steps = {measure}
for i = 1, #cases + 1 do
  local last, c = cases[i - 1], cases[i]
  steps[#steps + 1] = function()
    if last then check(last) else t.eq(take(), "", "nothing called while the tree was filled") end
    if c then c[1]() end
  end
  for _ = 1, c and c[5] or 0 do steps[#steps + 1] = function() end end
end
t.steps(250, steps)
iup.MainLoop()
