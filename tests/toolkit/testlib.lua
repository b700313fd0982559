-- Helpers for toolkit test scripts (run by toolkit_runner, see CMakeLists.txt).
local t = {}

t.runner = os.getenv("TOOLKIT_RUNNER")
t.out = os.getenv("TOOLKIT_OUT") or "."

function t.fail(msg)
  io.stderr:write("FAIL: ", tostring(msg), "\n", debug.traceback(), "\n")
  os.exit(1)
end

function t.check(cond, msg)
  if not cond then t.fail(msg or "check failed") end
  return cond
end

function t.eq(got, want, what)
  if got ~= want then
    t.fail(string.format("%s: expected %s, got %s", what or "value", tostring(want), tostring(got)))
  end
end

-- A failing callback fails the test (the toolkit would report it and go on).
-- Tests of error reporting set iup._ERRORMESSAGE themselves.
t.default_errormessage = iup._ERRORMESSAGE
iup._ERRORMESSAGE = function(msg, traceback)
  t.fail("error in a callback: " .. tostring(msg) .. "\n" .. tostring(traceback))
end

-- Runs fn once, ms milliseconds after the loop gets to it.
function t.after(ms, fn)
  local timer = iup.timer{time = ms}
  function timer:action_cb()
    self.run = "NO"
    local r = fn()
    self:destroy()
    return r
  end
  timer.run = "YES"
  return timer
end

-- Fails the test when the loop still runs ms milliseconds from now.
function t.deadline(ms)
  return t.after(ms, function() t.fail("timed out after " .. ms .. " ms") end)
end

-- Runs a shell command; returns its output and whether it exited with 0.
function t.sh(cmd)
  local p = assert(io.popen("(" .. cmd .. ") 2>&1; echo \"rc=$?\""))
  local out = p:read("*a")
  p:close()
  local body, rc = out:match("^(.*)rc=(%d+)%s*$")
  return body or out, tonumber(rc) == 0, tonumber(rc)
end

-- Screen coordinates of the centre of a mapped element.
function t.centre(ih)
  local x, y = tostring(ih.screenposition):match("^(-?%d+),(-?%d+)$")
  local w, h = tostring(ih.rastersize):match("^(%d+)x(%d+)$")
  t.check(x and w, "element has no screen position or size")
  return x + math.floor(w / 2), y + math.floor(h / 2)
end

-- A real mouse click (XTEST) at the centre of the element. (No --sync: the
-- server queues the motion before the press, and --sync waits in vain when
-- the pointer is already there.)
function t.click(ih)
  local x, y = t.centre(ih)
  local out, ok = t.sh(string.format("xdotool mousemove %d %d click 1", x, y))
  t.check(ok, "xdotool failed: " .. out)
end

-- Runs the functions one after the other, ms milliseconds apart, so that
-- the input each one makes is handled before the next looks at it; the
-- loop ends after the last.
function t.steps(ms, fns, first_ms)
  local i = 0
  local function step()
    i = i + 1
    if i > #fns then return iup.CLOSE end
    fns[i]()
    t.after(ms, step)
  end
  t.after(first_ms or ms, step)
end

-- Attribute round trips, a case being {element, attribute, value, read
-- back}: the value is set (false resets it to nil, nil sets nothing) and
-- the attribute read back.
function t.round_trips(cases, when)
  for i, c in ipairs(cases) do
    local ih, field, value, want = c[1], c[2], c[3], c[4]
    if value == false then ih[field] = nil elseif value ~= nil then ih[field] = value end
    t.eq(ih[field], want, when .. " case " .. i .. " (" .. field .. ")")
  end
end

-- Runs xdotool with the given arguments ("mousemove 10 20 click 1").
function t.xdo(args)
  local out, ok = t.sh("xdotool " .. args)
  t.check(ok, "xdotool " .. args .. ": " .. out)
end

-- Real typing (XTEST) into the window with the focus: t.type types a text,
-- t.key presses keys by their X names ("BackSpace", "ctrl+v", "Return").
function t.type(text)
  local out, ok = t.sh(string.format("xdotool type --delay 40 -- '%s'", text))
  t.check(ok, "xdotool type failed: " .. out)
end

function t.key(...)
  local out, ok = t.sh("xdotool key --delay 40 " .. table.concat({...}, " "))
  t.check(ok, "xdotool key failed: " .. out)
end

-- A log of what callbacks did: note(...) adds a line of its arguments;
-- take() gives the lines so far, joined by "; ", and starts a new log.
function t.recorder()
  local log = {}
  local function note(...) log[#log + 1] = table.concat({...}, " ") end
  local function take()
    local got = table.concat(log, "; ")
    log = {}
    return got
  end
  return note, take
end

-- Runs fn once a window titled `title` is on the screen and has the
-- keyboard focus (polling, since a popup's window appears inside its own
-- loop); a screenshot named `screenshot` is taken first when given.
function t.when_window(title, fn, screenshot)
  local tries = 0
  local function try()
    local ids = t.windows(title)
    if #ids == 0 then
      tries = tries + 1
      t.check(tries < 50, "no window titled " .. title)
      t.after(100, try)
      return
    end
    local out, ok = t.sh("xdotool windowfocus --sync " .. ids[1])
    t.check(ok, out)
    if screenshot then t.screenshot(screenshot) end
    fn(ids[1])
  end
  t.after(300, try)
end

-- Answers the window titled `title` once it is on the screen (as
-- when_window): runs the steps `ms` milliseconds apart (200 unless given),
-- where a function is called with the window's id, "type:text" types the
-- text and anything else is keys for t.key.
function t.answer(title, steps, screenshot, ms)
  t.when_window(title, function(id)
    local i = 0
    local function step()
      i = i + 1
      local s = steps[i]
      if not s then return end
      if type(s) == "function" then
        s(id)
      elseif s:match("^type:") then
        t.type(s:sub(6))
      else
        t.key(s)
      end
      t.after(ms or 200, step)
    end
    step()
  end, screenshot)
end

-- X window ids of visible windows whose title matches name exactly.
function t.windows(name)
  local out = t.sh(string.format("xdotool search --onlyvisible --name '^%s$'", name))
  local ids = {}
  for id in out:gmatch("%d+") do ids[#ids + 1] = id end
  return ids
end

function t.screenshot(file)
  local path = t.out .. "/" .. file
  local out, ok = t.sh("import -window root '" .. path .. "'")
  t.check(ok, "import failed: " .. out)
  return path
end

-- The colours on the screen in a rectangle, as a set of "#RRGGBB" keys
-- (each with its pixel count), to see what was really drawn.
function t.colors(x, y, w, h)
  local out, ok = t.sh(string.format(
    "import -window root -crop %dx%d+%d+%d -depth 8 -format %%c histogram:info:-", w, h, x, y))
  t.check(ok, "import failed: " .. out)
  local set = {}
  for n, hex in out:gmatch("(%d+):[^#]*(#%x%x%x%x%x%x)") do set[hex:upper()] = tonumber(n) end
  return set
end

-- A screenshot whose pixels the test reads: shot:pixel(x, y) is the colour
-- ("#RRGGBB") at screen coordinates x, y; shot:count(x1, y1, x2, y2, pred)
-- counts the pixels of that rectangle (corners included) whose colour pred
-- accepts.
function t.grab(name)
  local path = t.out .. "/" .. name .. ".ppm"
  local out, ok = t.sh("import -window root -depth 8 'ppm:" .. path .. "'")
  t.check(ok, "import failed: " .. out)
  local f = assert(io.open(path, "rb"))
  local data = f:read("*a")
  f:close()
  local w, start = data:match("^P6%s+(%d+)%s+%d+%s+255%s()")
  t.check(w, "not a PPM screenshot: " .. path)
  w = tonumber(w)
  local shot = {}
  function shot:pixel(x, y)
    local i = start + (y * w + x) * 3
    return string.format("#%02X%02X%02X", data:byte(i, i + 2))
  end
  function shot:count(x1, y1, x2, y2, pred)
    local n = 0
    for y = y1, y2 do
      for x = x1, x2 do
        if pred(self:pixel(x, y)) then n = n + 1 end
      end
    end
    return n
  end
  return shot
end

-- Runs another test script in a new runner process (with an optional
-- environment prefix such as "env -u DISPLAY"); returns output and exit code.
function t.run_child(script, prefix)
  local out, _, rc = t.sh(string.format("%s '%s' '%s'", prefix or "", t.runner, script))
  return out, rc
end

-- Screen coordinates of the point at fractions fx, fy of a mapped element.
function t.point(ih, fx, fy)
  local x, y = ih.screenposition:match("^(-?%d+),(-?%d+)$")
  local w, h = ih.rastersize:match("^(%d+)x(%d+)$")
  return math.floor(x + w * fx), math.floor(y + h * fy)
end

-- Places of mapped elements, a case being {element, relative to, x, y,
-- w, h}: the element's POSITION minus the other's, and its RASTERSIZE.
function t.places(cases, what)
  local function xy(v) local x, y = v:match("^(-?%d+)[,x](-?%d+)$") return tonumber(x), tonumber(y) end
  for i, c in ipairs(cases) do
    local x, y = xy(c[1].position)
    local ox, oy = xy(c[2].position)
    local w, h = xy(c[1].rastersize)
    t.eq(string.format("%d,%d %dx%d", x - ox, y - oy, w, h), string.format("%d,%d %dx%d", c[3], c[4], c[5], c[6]),
         what .. " case " .. i)
  end
end

return t
