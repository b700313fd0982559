-- The matrix driven by real input: clicks move the focus cell, typing and
-- F2/Enter/double-click open the cell editor, Enter/Esc/arrows end it, and
-- edition_cb, value_edit_cb, action_cb, click_cb, enteritem_cb and
-- leaveitem_cb are called with the arguments and answers IUP documents.
-- Cell masks refuse typed keys in the editor.
local t = require("testlib")
t.deadline(50000)

local note, take = t.recorder()

local mat = iup.matrix{numlin = 5, numcol = 3, numlin_visible = 5, numcol_visible = 3,
                       ["0:1"] = "A", ["0:2"] = "B", ["0:3"] = "C", ["1:0"] = "one",
                       ["1:1"] = "a"}
local edit_answer = {}  -- "lin:col:mode" -> what edition_cb answers
local restore_leave
function mat:enteritem_cb(l, c) note("enter", l, c) end
function mat:leaveitem_cb(l, c) note("leave", l, c) end
function mat:click_cb(l, c, status)
  note("click", l, c, iup.isbutton1(status) and "b1" or "-", iup.isdouble(status) and "D" or "-",
       iup.isshift(status) and "S" or "-")
end
function mat:edition_cb(l, c, mode, update)
  note("edition", l, c, mode, update, mode == 0 and self.value or "-")
  return edit_answer[l .. ":" .. c .. ":" .. mode]
end
function mat:value_edit_cb(l, c, v) note("value_edit", l, c, v, self.cell_edited) end

local other = iup.button{title = "Other"}
local dlg = iup.dialog{iup.vbox{mat, other; margin = "10x10", gap = 10}; title = "matrix edit"}
dlg:showxy(40, 40)

-- Screen point of a cell (its centre), from CELLOFFSET and CELLSIZE.
local function cell_point(l, c)
  local sx, sy = mat.screenposition:match("^(-?%d+),(-?%d+)$")
  local ox, oy = mat["cellOFFSET" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  local w, h = mat["CELLSIZE" .. l .. ":" .. c]:match("^(%d+)x(%d+)$")
  return sx + ox + math.floor(w / 2), sy + oy + math.floor(h / 2)
end
local function xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end
local function click(l, c, opts)
  local x, y = cell_point(l, c)
  xdo(string.format("mousemove %d %d %s", x, y, opts or "click 1"))
end
local function key(k) xdo("key " .. k) end
local function type_text(s) xdo("type --delay 40 '" .. s .. "'") end

-- Runs the steps one after the other, each once the loop has handled the
-- input of the one before.
local function steps(list) t.steps(250, list, 300) end

steps{
  -- A click on a cell: the matrix takes the focus (enteritem of the old
  -- focus cell), then the focus moves, then click_cb.
  function() click(2, 2) end,
  function()
    t.eq(take(), "enter 1 1; leave 1 1; enter 2 2; click 2 2 b1 - -", "click on 2:2")
    t.eq(mat.focuscell, "2:2", "FOCUSCELL after the click")
  end,
  -- Typing starts editing with the typed text; Enter confirms and moves down.
  function() type_text("hello") end,
  function()
    t.eq(take(), "edition 2 2 1 0 -", "typing starts editing")
    t.eq(mat.editmode, "YES", "EDITMODE while editing")
    t.eq(mat.value, "hello", "VALUE is the editor's text")
    key("Return")
  end,
  function()
    t.eq(take(), "edition 2 2 0 1 hello; value_edit 2 2 hello Yes; leave 2 2; enter 3 2",
         "Enter confirms, then the focus goes down")
    t.eq(mat["2:2"], "hello", "new value stored")
    t.eq(mat.editmode, "NO", "editing ended")
    t.eq(mat.cell_edited, nil, "CELL_EDITED only during value_edit_cb")
  end,
  -- F2 opens the editor with the cell's text; Esc cancels.
  function() key("F2") end,
  function() type_text("xyz") end,
  function() key("Escape") end,
  function()
    t.eq(take(), "edition 3 2 1 0 -; edition 3 2 0 0 xyz", "Esc cancels")
    t.eq(mat["3:2"], nil, "cancelled value not stored")
    t.eq(mat.focuscell, "3:2", "Esc keeps the focus cell")
  end,
  -- edition_cb IGNORE at mode 1 keeps the cell from being edited.
  function()
    edit_answer["3:2:1"] = iup.IGNORE
    type_text("q")
  end,
  function()
    t.eq(take(), "edition 3 2 1 0 -", "edition_cb asked")
    t.eq(mat.editmode, "NO", "IGNORE refused the edit")
    edit_answer["3:2:1"] = nil
    -- IGNORE at mode 0 keeps editing; CONTINUE ends it without the value.
    edit_answer["3:2:0"] = iup.IGNORE
    type_text("r")
  end,
  function() key("Return") end,
  function()
    t.eq(mat.editmode, "YES", "IGNORE at the end goes on editing")
    t.eq(take(), "edition 3 2 1 0 -; edition 3 2 0 1 r", "edition_cb at the end")
    edit_answer["3:2:0"] = iup.CONTINUE
    key("Return")
  end,
  function()
    t.eq(take(), "edition 3 2 0 1 r; leave 3 2; enter 4 2", "CONTINUE ends the edit")
    t.eq(mat["3:2"], nil, "CONTINUE drops the value")
    edit_answer["3:2:0"] = nil
  end,
  -- A double click edits the cell's text; Right at the end of the text
  -- confirms and moves right.
  function() click(1, 1, "click --repeat 2 --delay 80 1") end,
  function() type_text("b") end,
  function() key("Right") end,
  function()
    local got = take()
    t.check(got:find("edition 1 1 1 0 %-"), "double click edits: " .. got)
    t.check(got:find("edition 1 1 0 1 ab; value_edit 1 1 ab Yes; leave 1 1; enter 1 2", 1, false),
            "Right at the end confirms and moves: " .. got)
    t.check(got:find("click 1 1 b1 D -", 1, true), "click_cb has the double click: " .. got)
    t.eq(mat["1:1"], "ab", "edited from the cell's text")
  end,
  -- Arrow keys and Home/End outside an edit.
  function() key("Down Down Right") end,
  function()
    t.eq(mat.focuscell, "3:3", "arrows move the focus")
    key("Home")
  end,
  function()
    t.eq(mat.focuscell, "3:1", "Home: first column")
    key("End")
  end,
  function()
    t.eq(mat.focuscell, "3:3", "End: last column")
    key("End End")
  end,
  function()
    t.eq(mat.focuscell, "5:3", "End End End: the last cell")
    key("Home Home Home")
  end,
  function()
    t.eq(mat.focuscell, "1:1", "Home Home Home: the first cell")
    take()
  end,
  -- leaveitem_cb IGNORE keeps the focus cell.
  function()
    local plain = mat.leaveitem_cb
    mat.leaveitem_cb = function(self, l, c)
      plain(self, l, c)
      return iup.IGNORE
    end
    restore_leave = function() mat.leaveitem_cb = plain end
    key("Down")
  end,
  function()
    t.eq(take(), "leave 1 1", "leaveitem_cb asked")
    t.eq(mat.focuscell, "1:1", "IGNORE kept the focus cell")
    restore_leave()
  end,
  -- A mask refuses the keys that would break it, when typing starts an
  -- edit and within it.
  function()
    t.eq(iup.maskMatSet(mat, "[01]*", 0, 0, 1, 3), 1, "maskMatSet")
    mat.focuscell = "1:3"
    type_text("2")
  end,
  function()
    t.eq(mat.editmode, "NO", "a refused first key opens no editor")
    type_text("1021x01")
  end,
  function() key("Return") end,
  function()
    t.eq(mat["1:3"], "10101", "refused keys left out of the cell")
    t.eq(iup.maskMatCheck(mat, 1, 3), 1, "maskMatCheck")
    take()
    -- A column's mask covers its cells; the cell's own wins.
    mat["MASK*:1"] = "/d*"
    mat.focuscell = "4:1"
    type_text("7a8")
  end,
  function() key("Return") end,
  function()
    t.eq(mat["4:1"], "78", "column mask")
    mat["MASKINT5:1"] = "0:999"
    mat.focuscell = "5:1"
    type_text("4x2")
  end,
  function() key("Return") end,
  function()
    t.eq(mat["5:1"], "42", "MASKINT")
    take()
    -- action_cb: its arguments; IGNORE drops a key, a key code replaces it.
    mat.focuscell = "2:3"
    function mat:action_cb(k, l, c, edition, value)
      note("action", k, l, c, edition, tostring(value))
      if k == iup.K_x then return iup.IGNORE end
      if k == iup.K_a then return iup.K_b end
      return iup.DEFAULT
    end
    type_text("a")
  end,
  function() type_text("xa") end,
  function() key("Return") end,
  function()
    t.eq(take(), "action 97 2 3 0 a; edition 2 3 1 0 -; action 120 2 3 1 bx; action 97 2 3 1 ba; " ..
         "action 13 2 3 1 bb; edition 2 3 0 1 bb; value_edit 2 3 bb Yes; leave 2 3; enter 3 3",
         "action_cb")
    t.eq(mat["2:3"], "bb", "keys replaced and dropped")
    mat.action_cb = nil
    -- A click on another control ends the edit and keeps the value.
    mat.focuscell = "4:3"
    type_text("kept")
  end,
  function() t.click(other) end,
  function()
    t.eq(mat.editmode, "NO", "editing ended when the editor lost the focus")
    t.eq(mat["4:3"], "kept", "value confirmed")
    t.check(take():find("edition 4 3 0 1 kept; value_edit 4 3 kept Yes", 1, true), "callbacks")
    -- READONLY: no editing at all.
    mat.readonly = "YES"
    click(5, 3)
  end,
  function()
    take()
    type_text("nope")
  end,
  function()
    t.eq(mat.editmode, "NO", "READONLY matrix not edited")
    t.eq(take(), "", "no edition_cb when READONLY")
    mat.readonly = "NO"
  end,
}
iup.MainLoop()

-- Marks: cells with Shift and by dragging; lines from their titles.
mat.markmode = "CELL"
mat.markmultiple = "YES"
mat.edition_cb, mat.value_edit_cb = nil, nil
dlg:show()
steps{
  function() click(1, 1) end,
  function() click(2, 2, "keydown shift click 1 keyup shift") end,
  function()
    t.check(take():find("click 2 2 b1 - S", 1, true), "click_cb has Shift")
    t.eq(mat.marked, "110110000000000", "Shift+click marks an area")
    t.eq(mat["MARK2:1"], "1", "MARKL:C of a marked cell")
    local x1, y1 = cell_point(2, 1)
    local x2, y2 = cell_point(4, 3)
    xdo(string.format("mousemove %d %d mousedown 1 mousemove %d %d mousemove %d %d mouseup 1",
                      x1, y1, x2 - 5, y2, x2, y2))
  end,
  function()
    t.eq(mat.marked, "000111111111000", "dragging marks an area")
    mat.markmode = "LIN"
    click(3, 0)
  end,
  function() click(4, 0, "keydown shift click 1 keyup shift") end,
  function()
    t.eq(mat.marked, "L00110", "line titles mark lines")
    t.eq(mat["MARK3:2"], "1", "MARKL:C in line mode")
    key("Delete")
  end,
  function()
    t.eq(mat["4:1"], nil, "Del cleared the marked lines")
    t.eq(mat["4:3"], nil, "Del cleared the marked lines")
    t.eq(mat["2:3"], "bb", "unmarked line kept")
    -- The editor over a cell, for the screenshot.
    mat.markmode = "CELL"
    mat.marked = "L01000"
    click(1, 2)
  end,
  function() type_text("editing") end,
  function() t.screenshot("matrix_edit.png") end,
}
iup.MainLoop()
