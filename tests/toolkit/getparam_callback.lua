-- iup.GetParam's param callback, driven through the real dialog: the
-- indices it gets (GETPARAM_MAP, INIT, each parameter that changes, each
-- button, the window manager's close), the param's VALUE as the callback
-- sees it, and what a 0 refuses (a change, OK, the close). Also Cancel,
-- the third button, MAXSTR, a callback that changes another parameter,
-- and formats and values that are wrong.
local t = require("testlib")
t.deadline(55000)

local names = {[iup.GETPARAM_MAP] = "MAP", [iup.GETPARAM_INIT] = "INIT", [iup.GETPARAM_BUTTON1] = "OK",
               [iup.GETPARAM_BUTTON2] = "CANCEL", [iup.GETPARAM_BUTTON3] = "HELP",
               [iup.GETPARAM_CLOSE] = "CLOSE"}
t.eq(iup.GETPARAM_MAP, -6, "GETPARAM_MAP")
t.eq(iup.GETPARAM_OK, iup.GETPARAM_BUTTON1, "GETPARAM_OK")
t.eq(iup.GETPARAM_CANCEL, iup.GETPARAM_BUTTON2, "GETPARAM_CANCEL")

-- A param callback that logs the indices it gets (a run of one index
-- once) and answers what answer(dialog, index) gives (1 for nil).
local current
local function recorder(answer)
  local log = {}
  local function cb(dlg, index)
    current = dlg
    local name = names[index] or tostring(index)
    if log[#log] ~= name then log[#log + 1] = name end
    return answer and answer(dlg, index) or 1
  end
  return cb, function() return table.concat(log, " ") end
end

local function control(n) return iup.GetParamParam(current, n):GetParamHandle("CONTROL") end

-- Runs the steps in the dialog titled `title` with t.answer, 300 ms apart:
-- "click:n" clicks the control of parameter n, "button:n" button n,
-- "type:text" replaces the text that has the focus.
local function drive(title, steps, screenshot)
  local run = {}
  for _, s in ipairs(steps) do
    if type(s) == "string" and s:match("^click:") then
      run[#run + 1] = function() t.click(control(tonumber(s:sub(7)))) end
    elseif type(s) == "string" and s:match("^button:") then
      run[#run + 1] = function() t.click(iup.GetHandle(current["BUTTON" .. s:sub(8)])) end
    elseif type(s) == "string" and s:match("^type:") then
      run[#run + 1] = "ctrl+a"
      run[#run + 1] = s
    else
      run[#run + 1] = s
    end
  end
  t.answer(title, run, screenshot, 300)
end

local function wm_close(id)
  local out, ok = t.sh(string.format("'%s' %s", os.getenv("TOOLKIT_WMCLOSE"), id))
  t.check(ok, out)
end

-- The documentation's example, every type once: a click on the boolean
-- and typing in the integer call back with their indices; while a text
-- is edited, the param's VALUE is the new text and its control's the old.
local seen
local cb, log = recorder(function(dlg, index)
  if index == 1 then
    local p = iup.GetParamParam(dlg, 1)
    seen = p.value .. " " .. p:GetParamHandle("CONTROL").value .. " " .. p.type .. " " .. p.datatype
  end
end)
drive("Title", {"click:0", "Tab", "End", "7", "Return"}, "getparam.png")
local r = {iup.GetParam("Title", cb,
  "Bt %u[, MyCancel, Help!]\n" ..
  "Boolean: %b[No,Yes]\n" ..
  "Integer: %i\n" ..
  "Real 1: %r\n" ..
  "Sep1 %t\n" ..
  "Integer: %i[0,255]\n" ..
  "Real 2: %r[-1.5,1.5,0.05]\n" ..
  "Sep2 %t\n" ..
  "Angle: %a[0,360]\n" ..
  "String: %s\n" ..
  "Options: %o|item0|item1|item2|\n" ..
  "List: %l|item0|item1|item2|item3|item4|item5|item6|\n" ..
  "File: %f[OPEN|*.bmp;*.jpg|CURRENT|NO|NO]\n" ..
  "Color: %c{Color Tip}\n" ..
  "Font: %n\n" ..
  "Sep3 %t\n" ..
  "Multiline: %m\n",
  0, 3456, 3.543, 192, 0.5, 90, "string text", 1, 2, "test.jpg", "255 0 128", "Courier, 24",
  "second text\nsecond line")}
t.eq(log(), "MAP INIT 0 1 OK", "indices")
t.eq(seen, "34567 3456 INTEGER INT", "the param's VALUE and its control's during the change")
t.eq(table.concat({tostring(r[1]), r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12],
                   r[13], r[14], r[15]}, "|"),
     "true|1|34567|3.543|192|0.5|90|string text|1|2|test.jpg|255 0 128|Courier, 24|second text\nsecond line",
     "the values, in order")

-- {title, format, values, answer, steps, indices logged, results}
local spinning
local cases = {
  -- Cancel (Esc) and the window manager's close give false.
  {"Cancelled", "A: %i\n", {5}, nil, {"Escape"}, "MAP INIT CANCEL", {false}},
  {"Closed", "A: %i\n", {5}, nil, {wm_close}, "MAP INIT CLOSE", {false}},
  -- A 0 keeps the dialog open: the first OK, the first close.
  {"Refused OK", "A: %i\n", {5}, function(_, i) if i == -1 and not current.again then current.again = "1" return 0 end end,
   {"Return", "Return"}, "MAP INIT OK", {true, 5}},
  {"Refused close", "A: %i\n", {5}, function(_, i) if i == iup.GETPARAM_CLOSE then return 0 end end,
   {wm_close, "Escape"}, "MAP INIT CLOSE CANCEL", {false}},
  -- A 0 refuses a change: the toggle stays off, the 9 is not typed.
  {"Refused change", "B: %b\nN: %s\n", {0, ""}, function(dlg, i)
     if i == 0 then return 0 end
     if i == 1 and iup.GetParamParam(dlg, 1).value:find("9") then return 0 end
   end, {"click:0", "click:1", "type:193", "Return"}, "MAP INIT 0 1 OK", {true, 0, "13"}},
  -- The third button only calls back; names left out keep the defaults.
  {"Third button", "%u[,,Extra]\nA: %i\n", {5}, nil, {"button:3", "button:1"}, "MAP INIT HELP OK", {true, 5}},
  -- The callback changes another parameter, its VALUE and its control.
  {"Linked", "A: %i\nTwice: %i\n", {1, 2}, function(dlg, i)
     if i == 0 then
       local twice = iup.GetParamParam(dlg, 1)
       local v = tostring(2 * (tonumber(iup.GetParamParam(dlg, 0).value) or 0))
       twice.value = v
       twice:GetParamHandle("CONTROL").value = v
     end
   end, {"type:21", "Return"}, "MAP INIT 0 OK", {true, 21, 42}},
  -- A spin calls back with SPINNING set on the param.
  {"Spinning", "N: %i\n", {5}, function(dlg, i) if i == 0 then spinning = iup.GetParamParam(dlg, 0).spinning end end,
   {"Up", "Return"}, "MAP INIT 0 OK", {true, 6}},
  -- MAXSTR set at GETPARAM_INIT limits the text.
  {"Short", "S: %s\n", {""}, function(dlg, i) if i == iup.GETPARAM_INIT then iup.GetParamParam(dlg, 0).maxstr = 3 end end,
   {"type:abcdef", "Return"}, "MAP INIT 0 OK", {true, "abc"}},
}
for _, c in ipairs(cases) do
  local cb2, log2 = recorder(c[4])
  drive(c[1], c[5])
  local got = {iup.GetParam(c[1], cb2, c[2], unpack(c[3]))}
  t.eq(log2(), c[6], c[1] .. ": indices")
  t.eq(#got, #c[7], c[1] .. ": number of results")
  for k = 1, #c[7] do t.eq(got[k], c[7][k], c[1] .. ": result " .. k) end
end

t.eq(spinning, "1", "SPINNING while a spin calls back")

-- Without a callback, and with a format or values that are wrong: errors
-- before any dialog shows.
local wrong = {
  {{"T", nil, "A: %z\n", 1}, "invalid format line 1"},
  {{"T", nil, "A: %l||\n", 0}, "invalid format line 1"},
  {{"T", nil, "A: %i\nB: %s\n", 1}, "bad argument #5 to 'GetParam' (string expected, got no value)"},
  {{"T", nil, "A: %i\n", "x"}, "bad argument #4 to 'GetParam' (number expected, got string)"},
  {{"T", nil, "A: %h\n", 1}, "bad argument #4 to 'GetParam' (free element expected, got number)"},
  {{"T", 5, "A: %i\n", 1}, "(function expected, got number)"},
}
for i, w in ipairs(wrong) do
  local ok, err = pcall(iup.GetParam, unpack(w[1], 1, 4))
  t.check(not ok and tostring(err):find(w[2], 1, true), "wrong " .. i .. ": " .. tostring(err))
end
