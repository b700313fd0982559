-- tree: nodes added, inserted, moved and removed by id, ids in depth-first
-- order, the node attributes, the focus node and its symbolic moves, marks,
-- user ids and the table builders of iup. What the script does calls no
-- callback, except noderemoved_cb.
local t = require("testlib")
t.deadline(20000)

local note, take = t.recorder()
local function record(tree)
  for _, name in ipairs{"selection_cb", "branchopen_cb", "branchclose_cb", "executeleaf_cb",
                        "multiselection_cb", "multiunselection_cb", "rename_cb", "showrename_cb"} do
    tree[name] = function(_, ...) note(name, ...) end
  end
  function tree:noderemoved_cb(userid) note("removed", type(userid) == "table" and userid.name or tostring(userid)) end
end

-- The nodes by id: the title with one ">" per level; "+" marks a branch.
local function outline(tree)
  local s = {}
  for id = 0, tonumber(tree.count) - 1 do
    s[#s + 1] = string.rep(">", tonumber(tree["depth" .. id])) .. tree["title" .. id] ..
                (tree["kind" .. id] == "BRANCH" and "+" or "")
  end
  return table.concat(s, " ")
end

local figures = "Figures+ >Other >triangle+ >>equilateral >>isoceles >>scalenus >parallelogram+ " ..
                ">>square >>diamond >2D+ >3D+"

local a = iup.tree{title = "before map", addleaf0 = "ignored"}
local b = iup.tree{addroot = "NO", markmode = "MULTIPLE"}
local c = iup.tree{addexpanded = "NO", fgcolor = "0 0 200"}
record(a)
record(b)
t.round_trips({
  {a, "count", nil, "0"}, {a, "addroot", nil, "YES"}, {a, "addexpanded", nil, "YES"},
  {a, "markmode", nil, "SINGLE"}, {a, "imageleaf", nil, "IMGLEAF"},
  {a, "imagebranchcollapsed", nil, "IMGCOLLAPSED"}, {a, "imagebranchexpanded", nil, "IMGEXPANDED"},
  {a, "expand", nil, "YES"}, {a, "showrename", nil, "NO"}, {a, "markstart", nil, "0"},
  {a, "addleaf0", nil, nil},  -- actions before the map are ignored, not kept
}, "unmapped")

local dlg = iup.dialog{iup.hbox{a, b, c}; title = "tree test"}
dlg:map()
t.eq(a.rastersize, "400x200", "documented initial size")
t.eq(outline(a), "before map+", "the root, titled from before the map")
t.eq(b.count .. b.value, "0-1", "ADDROOT=NO: no nodes, VALUE -1")

-- Built top down as the documentation shows, with ids as references.
a.title0 = "Figures"
a.addleaf0 = "Other"
a.addbranch1 = "triangle"
a.addleaf2 = "equilateral"
a.addleaf3 = "isoceles"
a.addleaf4 = "scalenus"
a.insertbranch2 = "parallelogram"
a.addleaf6 = "square"
a.addleaf7 = "diamond"
a.insertbranch6 = "2D"
a.insertbranch9 = "3D"
t.eq(outline(a), figures, "top-down build")
t.eq(a.lastaddnode, "10", "LASTADDNODE")

-- Built bottom up from the focus node (no id), the other documented way.
local a2 = iup.tree{}
iup.Append(iup.GetChild(dlg, 0), a2)
a2.value = 0
a2.name = "Figures"  -- the old name of TITLE
for _, step in ipairs{{"addbranch", "3D"}, {"addbranch", "2D"}, {"addbranch", "parallelogram"},
                      {"addleaf1", "diamond"}, {"addleaf1", "square"}, {"addbranch", "triangle"},
                      {"addleaf1", "scalenus"}, {"addleaf1", "isoceles"}, {"addleaf1", "equilateral"},
                      {"addleaf", "Other"}} do
  a2[step[1]] = step[2]
end
t.eq(outline(a2), figures, "bottom-up build")

t.round_trips({
  {a, "kind0", nil, "BRANCH"}, {a, "kind4", nil, "LEAF"}, {a, "parent4", nil, "2"},
  {a, "parent9", nil, "0"}, {a, "parent0", nil, nil}, {a, "depth8", nil, "2"},
  {a, "childcount0", nil, "5"}, {a, "childcount2", nil, "3"}, {a, "totalchildcount0", nil, "10"},
  {a, "totalchildcount6", nil, "2"}, {a, "childcount9", nil, "0"}, {a, "count", nil, "11"},
  {a, "state2", nil, "EXPANDED"}, {a, "state4", nil, nil}, {a, "state9", nil, "EXPANDED"},
  {a, "state2", "COLLAPSED", "COLLAPSED"}, {a, "state4", "EXPANDED", nil},
  {a, "title11", nil, nil}, {a, "kind11", nil, nil}, {a, "title-1", nil, nil},
  {a, "kind4", "BRANCH", "LEAF"},  -- read only
  {a, "color5", "255 0 0", "255 0 0"}, {a, "color5", "red", "255 0 0"},  -- not a colour: refused
  {a, "titlefont5", "Courier, Bold 12", "Courier, Bold 12"}, {a, "titlefont4", nil, nil},
  {a, "userdata3", "three", "three"}, {a, "marked3", nil, "NO"},
  {a, "title", nil, "Figures"},  -- no id: the focus node
  {a, "value", nil, "0"},
}, "hierarchy")
a.state2 = "EXPANDED"

-- VALUE moves among the nodes that show: triangle collapsed hides 3-5.
a.state2 = "COLLAPSED"
local moves = {
  {"2", "2"}, {"NEXT", "6"}, {"PREVIOUS", "2"}, {"PREVIOUS", "1"}, {"ROOT", "0"},
  {"PREVIOUS", "0"}, {"LAST", "10"}, {"NEXT", "10"}, {"PGUP", "0"}, {"PGDN", "10"},
  {"FIRST", "0"}, {"99", "0"}, {"nowhere", "0"}, {"3", "3"},
}
for i, m in ipairs(moves) do
  a.value = m[1]
  t.eq(a.value, m[2], "VALUE case " .. i .. " (" .. m[1] .. ")")
end
t.eq(a.state2, "EXPANDED", "a focus node inside a collapsed branch opens it")
a.value = 0
t.eq(a.marked0, "YES", "with MARKMODE=SINGLE the focus node is marked")
a.marked5 = "YES"
t.eq(a.marked0 .. a.marked5, "NOYES", "one mark only in SINGLE")

-- Adding, inserting and removing at the edges.
local e = iup.tree{addroot = "NO"}
record(e)
iup.Append(iup.GetChild(dlg, 0), e)
e.addleaf0 = "no reference: nothing"
t.eq(e.count, "0", "ADD with a missing reference does nothing")
e["addbranch-1"] = "top"
t.eq(e.value, "0", "the first node becomes the focus node")
e["addleaf-1"] = "first"
e.insertleaf1 = "after top"
e.addleaf1 = "in top"
t.eq(outline(e), "first top+ >in top after top", "ADD and INSERT at -1, a branch and a leaf")
e.insertbranch0 = "b"
e.addleaf1 = "b1"
e.addleaf2 = "b2"
t.eq(outline(e), "first b+ >b1 >b2 top+ >in top after top", "INSERT after a leaf")
e.insertleaf1 = "after b's children"
t.eq(outline(e), "first b+ >b1 >b2 after b's children top+ >in top after top", "INSERT after a branch")

t.eq(take(), "", "no callbacks so far")
e.delnode2 = "SELECTED"
t.eq(outline(e), "first b+ >b2 after b's children top+ >in top after top", "DELNODE SELECTED")
e.delnode1 = "CHILDREN"
t.eq(outline(e), "first b+ after b's children top+ >in top after top", "DELNODE CHILDREN")
e.delnode1 = "nothing"
e.delnode99 = "SELECTED"
t.eq(e.count, "6", "other values and missing nodes delete nothing")
t.eq(take(), "removed nil; removed nil", "noderemoved_cb per node")
e.delnode = "ALL"
t.eq(e.count .. e.value, "0-1", "DELNODE ALL")
t.eq(take(), ("removed nil; "):rep(5) .. "removed nil", "noderemoved_cb for every node")

-- Marks with MARKMODE=MULTIPLE.
for _, title in ipairs{"f", "e", "d", "c", "b", "a"} do b["addleaf-1"] = title end
b.value = 2
local marks = {
  {"mark", "1-3", "-+++--"}, {"mark", "INVERT3", "-++---"}, {"mark", "INVERT", "-+----"},
  {"mark", "CLEARALL", "------"}, {"mark", "MARKALL", "++++++"}, {"mark", "INVERTALL", "------"},
  {"markstart", "4", nil}, {"mark", "BLOCK", "--+++-"}, {"markednodes", "+-", "+-+++-"},
  {"markednodes", "------", "------"}, {"marked5", "YES", "-----+"}, {"marked0", "YES", "+----+"},
  {"value", "3", "+----+"},  -- the focus moves, the marks stay
  {"mark", "5-4", "+---++"},
}
for i, m in ipairs(marks) do
  b[m[1]] = m[2]
  if m[3] then t.eq(b.markednodes, m[3], "marks case " .. i .. " (" .. m[1] .. "=" .. m[2] .. ")") end
end
t.eq(b.value, "3", "VALUE with MULTIPLE")
b.delnode = "MARKED"
t.eq(outline(b), "b c d", "DELNODE MARKED")
t.eq(take(), "removed nil; removed nil; removed nil", "one noderemoved_cb per marked node")
b.insertleaf2 = "e"

-- User ids follow their nodes as the ids change.
local one, two = {name = "one"}, {name = "two"}
t.eq(iup.TreeSetUserId(b, 1, one), 1, "TreeSetUserId finds the node")
t.eq(iup.TreeSetUserId(b, 3, two), 1, "TreeSetUserId again")
t.eq(iup.TreeSetUserId(b, 9, {}), 0, "TreeSetUserId without the node")
b["addleaf-1"] = "new first"
t.eq(iup.TreeGetId(b, one), 2, "TreeGetId after an insert before")
t.eq(iup.TreeGetUserId(b, 4), two, "TreeGetUserId")
t.eq(iup.TreeGetUserId(b, 0), nil, "no user id")
t.eq(iup.TreeGetId(b, {}), nil, "TreeGetId of an unknown value")
b.delnode2 = "SELECTED"
t.eq(take(), "removed one", "noderemoved_cb gets the user id")
iup.TreeSetUserId(b, 3, nil)
t.eq(iup.TreeGetId(b, two), nil, "nil removes the association")
local ok, err = pcall(iup.TreeSetUserId, dlg, 0, one)
t.check(not ok and err:find("tree expected"), "TreeSetUserId of a dialog: " .. tostring(err))

-- MOVENODE and COPYNODE: into an expanded branch first, else after.
a.userdata1 = "other"
a.movenode1 = "2"  -- Other into triangle (expanded)
t.eq(outline(a), "Figures+ >triangle+ >>Other >>equilateral >>isoceles >>scalenus >parallelogram+ " ..
                 ">>square >>diamond >2D+ >3D+", "MOVENODE into a branch")
a.state6 = "COLLAPSED"
a.copynode1 = "6"  -- triangle with its children after parallelogram (collapsed)
t.eq(outline(a), "Figures+ >triangle+ >>Other >>equilateral >>isoceles >>scalenus >parallelogram+ " ..
                 ">>square >>diamond >triangle+ >>Other >>equilateral >>isoceles >>scalenus >2D+ >3D+",
     "COPYNODE after a collapsed branch")
t.eq(a.state9 .. a.color13, "EXPANDED255 0 0", "the copy keeps the node attributes")
t.eq(a.userdata2, "other", "a moved node keeps its user data")
t.eq(a.userdata3 .. tostring(a.userdata11), "threenil", "copies do not get it")
a.movenode0 = "3"
t.eq(a.count, "16", "a node cannot move into itself")

-- ADDEXPANDED=NO, FGCOLOR when a node is made, and node attributes set
-- by tables.
c.addbranch0 = "closed"
c.addleaf1 = "inside"
c.fgcolor = "200 0 0"
c.addleaf2 = "later"
t.eq(c.state1 .. " " .. c.color2 .. " " .. c.color3, "COLLAPSED 0 0 200 200 0 0", "ADDEXPANDED=NO, node colours")
iup.TreeSetNodeAttributes(c, 2, {title = "set", color = "1 2 3"})
t.eq(c.title2 .. c.color2, "set1 2 3", "TreeSetNodeAttributes")
iup.TreeSetAncestorsAttributes(c, 2, {userdata = "up"})
iup.TreeSetDescentsAttributes(c, 0, {titlefont = "Sans, 9"})
t.eq(tostring(c.userdata0) .. tostring(c.userdata1) .. tostring(c.userdata2), "upupnil", "ancestors")
t.eq(tostring(c.titlefont0) .. tostring(c.titlefont3), "nilSans, 9", "descendants")

-- iup.TreeAddNodes with the documented table: without an id the table is
-- the root; with one it is added there.
local d = iup.tree{}
iup.Append(iup.GetChild(dlg, 0), d)
local img = iup.label{}  -- any element: its name is what IMAGE gets
local marked_userid = {name = "diamond"}
iup.TreeAddNodes(d, {
  branchname = "Figures",
  "Other",
  {branchname = "triangle", state = "COLLAPSED", "equilateral", "isoceles", "scalenus"},
  {branchname = "parallelogram", "square",
   {leafname = "diamond", color = "92 92 255", titlefont = "Courier, 14", userid = marked_userid,
    image = img}},
  {branchname = "2D"},
  {branchname = "3D"},
})
t.eq(outline(d), figures, "TreeAddNodes")
t.eq(d.state2 .. d.state6, "COLLAPSEDEXPANDED", "state from the table")
t.eq(d.color8 .. "/" .. d.titlefont8, "92 92 255/Courier, 14", "attributes from the table")
t.eq(iup.TreeGetId(d, marked_userid), 8, "userid from the table")
iup.TreeAddNodes(d, {branchname = "sub", "x", "y"}, 9)
iup.TreeAddNodes(d, {"p", "q"}, 1)
t.eq(outline(d), "Figures+ >Other >p >q >triangle+ >>equilateral >>isoceles >>scalenus " ..
                 ">parallelogram+ >>square >>diamond >2D+ >>sub+ >>>x >>>y >3D+", "TreeAddNodes at an id")

t.eq(take(), "", "no callbacks but noderemoved_cb")
dlg:showxy(0, 0)
t.after(500, function()
  t.screenshot("tree_attributes.png")
  return iup.CLOSE
end)
iup.MainLoop()
dlg:destroy()
