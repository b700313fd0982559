-- iup.GetParam once for every type of parameter: each case shows the
-- dialog of one format line, puts in what a user would (real keys and
-- clicks), confirms with Enter and compares what GetParam returns.
local t = require("testlib")
t.deadline(58000)

-- The steps of a case, as t.answer takes them: "type:text" replaces the
-- focused text (Ctrl+A, then the typing), "more:text" types on, "click"
-- clicks the parameter's control and "click:n" the n-th toggle of its
-- radio; anything else is keys. Enter confirms (Ctrl+Enter from a
-- multiline).
local function answer_steps(case, control)
  local steps = {}
  for _, s in ipairs(case[3]) do
    if s:match("^type:") then
      steps[#steps + 1] = "ctrl+a"
      steps[#steps + 1] = s
    elseif s:match("^more:") then
      steps[#steps + 1] = "type:" .. s:sub(6)
    elseif s == "click" then
      steps[#steps + 1] = function() t.click(control()) end
    elseif s:match("^click:") then
      steps[#steps + 1] = function() t.click(iup.GetChild(iup.GetChild(control(), 0), tonumber(s:sub(7)) - 1)) end
    else
      steps[#steps + 1] = s
    end
  end
  steps[#steps + 1] = case[1]:match("%%m") and "ctrl+Return" or "Return"
  return steps
end

local extra = iup.label{title = "handed over"}

-- {format (one parameter), first value, steps, value returned}
local cases = {
  {"Boolean: %b[No,Yes]\n", 0, {"space"}, 1},
  {"Integer: %i\n", 3456, {"type:-42"}, -42},
  -- The mask of an interval refuses a third digit that would pass 255;
  -- the spin (Up) stops at the end of the interval.
  {"Byte: %i[0,255]\n", 192, {"type:300"}, 30},
  {"Count: %i[0,10]\n", 8, {"Up", "Up", "Up"}, 10},
  {"Real: %r\n", 3.5, {"type:2.25"}, 2.25},
  {"Range: %r[-1.5,1.5,0.05]\n", 0.5, {"type:-1.25"}, -1.25},
  -- The valuator beside an interval (Tab goes to it) moves by the step.
  {"Level: %r[0,1,0.1]\n", 0.5, {"Tab", "Right", "Right"}, 0.7},
  {"Angle: %a[0,360]\n", 90, {"type:45.5"}, 45.5},
  {"Double: %R\n", 1, {"type:x7.125"}, 7.125},
  {"Name: %s\n", "old", {"type:new name"}, "new name"},
  {"Code: %s/d/d/d\n", "", {"type:1a2b3"}, "123"},
  {"Notes: %m\n", "first", {"type:one", "Return", "more:two"}, "one\ntwo"},
  {"List: %l|zero|one|two|\n", 0, {"click", "Down", "Return"}, 1},
  {"Options: %o|zero|one|two|\n", 0, {"click:3"}, 2},
  {"File: %f[SAVE|*.txt|.|NO|NO]\n", "a.txt", {"type:b.txt"}, "b.txt"},
  {"Color: %c{the colour}\n", "255 0 128", {"type:10 20 30x"}, "10 20 30"},
  {"Font: %n\n", "Courier, 24", {"type:Sans, Bold 12"}, "Sans, Bold 12"},
  {"Date: %d\n", "2024/01/31", {"type:2025/02/28"}, "2025/02/28"},
  {"First %t\nAfter: %i\n", 1, {"type:2"}, 2},
  {"Extra: %h\n", extra, {}, extra},
  {"\tIndented 100%%: %i\n", 7, {"type:8"}, 8},
}

for i, c in ipairs(cases) do
  local title = "Parameter " .. i
  local dialog
  local function action(dlg, index)
    if index == iup.GETPARAM_INIT then dialog = dlg end
    return 1
  end
  local function control() return iup.GetParamParam(dialog, 0):GetParamHandle("CONTROL") end
  t.answer(title, answer_steps(c, control), i == 16 and "getparam_color.png" or nil, 150)
  local ok, value = iup.GetParam(title, action, c[1], c[2])
  t.eq(ok, true, title .. " status")
  t.eq(value, c[4], title .. " (" .. c[1]:gsub("\n", "") .. ")")
end
