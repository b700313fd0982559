-- The dialog: attribute round trips, SIZE in parts of the screen, show_cb on
-- show, hide, minimize and restore, the window manager hints that RESIZE, MINBOX, MAXBOX
-- and MINSIZE ask for, and PARENTDIALOG (transient for, centred on, destroyed with).
local t = require("testlib")
t.deadline(30000)

local function window(title)
  local ids = t.windows(title)
  t.eq(#ids, 1, "windows titled " .. title)
  return ids[1]
end

local function bit(v, b) return math.floor(v / b) % 2 == 1 end

local function xprop(title, property)
  local out = t.sh(string.format("xprop -id %s %s", window(title), property))
  return out
end

-- Round trips, before the dialog maps and after: {attribute, value, read back}
-- (no value: the default is read).
local ok_btn = iup.button{title = "OK"}
local cancel_btn = iup.button{title = "Cancel"}
iup.SetHandle("dialog_cancel", cancel_btn)
local cases = {
  {"TITLE", nil, nil},
  {"TITLE", "Round trip", "Round trip"},
  {"RESIZE", nil, "YES"},
  {"MINBOX", nil, "YES"},
  {"MAXBOX", nil, "YES"},
  {"MAXBOX", "NO", "NO"},
  {"DEFAULTENTER", nil, nil},
  {"DEFAULTENTER", ok_btn, iup.SetHandleName(ok_btn)},
  {"DEFAULTESC", "dialog_cancel", "dialog_cancel"},
  {"MENU", nil, nil},
  {"PARENTDIALOG", nil, nil},
  {"MINSIZE", nil, "1x1"},
  {"MINSIZE", "320x", "320x"},
}
local function round_trips(dlg, when)
  for _, c in ipairs(cases) do
    local name, value, want = c[1], c[2], c[3]
    if value ~= nil then dlg[name] = value end
    t.eq(dlg[name], want, when .. " " .. name)
  end
end
round_trips(iup.dialog{}, "unmapped")
local mapped = iup.dialog{}
t.eq(mapped:map(), iup.NOERROR, "map")
round_trips(mapped, "mapped")
mapped:destroy()

local main = iup.dialog{iup.hbox{ok_btn, cancel_btn; margin = "10x10", gap = 5}; title = "dialog main"}
main:showxy(100, 100)

local log = {}
local function record(tag) return function(self, state) log[#log + 1] = tag .. ":" .. tostring(state) end end

-- SIZE takes parts of the screen (1280x1024 here) as well as character units.
local sized = iup.dialog{iup.label{title = "sized"}; title = "dialog sized", size = "HALFxQUARTER"}
local plain = iup.dialog{iup.label{title = "plain"}; title = "dialog plain"}
local fixed = iup.dialog{iup.label{title = "fixed"}; title = "dialog fixed", resize = "NO", size = "100x40"}
local nomin = iup.dialog{iup.label{title = "nomin"}; title = "dialog nomin", minbox = "NO"}
local least = iup.dialog{iup.label{title = "least"}; title = "dialog least", minsize = "300x200"}
local child = iup.dialog{iup.label{title = "a child of main"}; title = "dialog child", parentdialog = main}
child.show_cb = record("child")
child.destroy_cb = function() log[#log + 1] = "child destroyed" end

t.steps(150, {
  function()
    sized:show()
    t.eq(sized.rastersize, "640x256", "HALFxQUARTER of the screen")
    sized.size = "FULLx"
  end,
  function()
    t.eq(sized.rastersize:match("^(%d+)x"), "1280", "FULL width")
    sized.size = "100x40"
  end,
  function()
    local cw, ch = main.charsize:match("^(%d+)x(%d+)$")
    t.eq(sized.rastersize, string.format("%dx%d", math.floor(100 * cw / 4), math.floor(40 * ch / 8)),
         "character units")
    t.eq(sized.size, "100x40", "SIZE read back")
    sized:hide()
  end,
  -- show_cb: SHOW when shown, HIDE when hidden (also by the window
  -- manager's close, after close_cb), nothing for a show of a shown dialog.
  function()
    plain.show_cb = record("plain")
    plain.close_cb = function() log[#log + 1] = "close" end
    plain:show()
    plain:show()
    t.eq(table.concat(log, " "), "plain:" .. iup.SHOW, "show_cb on the first show only")
    local out, ok = t.sh(string.format("'%s' %s", os.getenv("TOOLKIT_WMCLOSE"), window("dialog plain")))
    t.check(ok, out)
  end,
  function()
    t.eq(table.concat(log, " "), "plain:" .. iup.SHOW .. " close plain:" .. iup.HIDE,
         "close_cb, then show_cb(HIDE)")
    t.eq(#t.windows("dialog plain"), 0, "closed")
    log = {}
  end,
  -- Window manager hints: a dialog with every box asks for nothing; MINBOX=NO
  -- drops minimize (bit 8 of the functions, 32 of the decorations);
  -- RESIZE=NO fixes the size and drops maximize too (16 and 64).
  function()
    plain:show()
    fixed:show()
    nomin:show()
  end,
  function()
    t.check(xprop("dialog plain", "_MOTIF_WM_HINTS"):find("not found"), "no hints by default")
    local _, func, decor = xprop("dialog nomin", "_MOTIF_WM_HINTS"):match("= (%w+), (%w+), (%w+)")
    func, decor = tonumber(func), tonumber(decor)
    t.check(func and not bit(func, 8) and not bit(decor, 32), "MINBOX=NO: no minimize")
    t.check(bit(func, 16) and bit(decor, 64) and bit(func, 2), "MINBOX=NO: maximize and resize kept")
    _, func, decor = xprop("dialog fixed", "_MOTIF_WM_HINTS"):match("= (%w+), (%w+), (%w+)")
    func, decor = tonumber(func), tonumber(decor)
    t.check(not bit(func, 2) and not bit(func, 16) and not bit(decor, 64), "RESIZE=NO: no resize, no maximize")
    local hints = xprop("dialog fixed", "WM_NORMAL_HINTS")
    local min = hints:match("minimum size: (%d+ by %d+)")
    t.eq(hints:match("maximum size: (%d+ by %d+)"), min, "RESIZE=NO: maximum size is the minimum")
    t.eq(fixed.rastersize, min:gsub(" by ", "x"), "RESIZE=NO keeps SIZE")
    fixed:hide()
    nomin:hide()
    -- MINSIZE: the window manager may make the window no smaller, and the
    -- window is that large at once when its own size is smaller.
    least:show()
    log = {}
    -- A window manager minimizes a window by unmapping it, and restores it
    -- by mapping it again.
    local out, ok = t.sh("xdotool windowunmap " .. window("dialog plain"))
    t.check(ok, out)
  end,
  function()
    t.eq(table.concat(log, " "), "plain:" .. iup.MINIMIZE, "show_cb(MINIMIZE)")
    local out, ok = t.sh("xdotool search --name '^dialog plain$' windowmap")
    t.check(ok, out)
  end,
  function()
    t.eq(table.concat(log, " "), "plain:" .. iup.MINIMIZE .. " plain:" .. iup.RESTORE, "show_cb(RESTORE)")
    plain:hide()
    log = {}
    t.eq(xprop("dialog least", "WM_NORMAL_HINTS"):match("minimum size: (%d+ by %d+)"), "300 by 200",
         "MINSIZE asks the window manager")
    t.eq(least.rastersize, "300x200", "MINSIZE makes the window as large")
    least.minsize = "x250"
  end,
  function()
    t.eq(xprop("dialog least", "WM_NORMAL_HINTS"):match("minimum size: %d+ by (%d+)"), "250",
         "MINSIZE changed while shown")
    least:hide()
  end,
  -- PARENTDIALOG: the child stays in front of its parent (transient for it)
  -- and its first show centres it on the parent.
  function()
    child:show()
    local transient = xprop("dialog child", "WM_TRANSIENT_FOR"):match("# (0x%x+)")
    t.eq(tonumber(transient), tonumber(window("dialog main")), "transient for the parent")
    local function centre(d)
      local x, y = d.screenposition:match("^(%d+),(%d+)$")
      local w, h = d.rastersize:match("^(%d+)x(%d+)$")
      return x + math.floor(w / 2), y + math.floor(h / 2)
    end
    local mx, my = centre(main)
    local cx, cy = centre(child)
    t.check(math.abs(mx - cx) <= 1 and math.abs(my - cy) <= 1,
            string.format("child centred on the parent: %d,%d vs %d,%d", cx, cy, mx, my))
    t.eq(table.concat(log, " "), "child:" .. iup.SHOW, "child shown")
  end,
  -- Destroying the parent takes the child with it.
  function()
    t.screenshot("dialog_parent.png")
    main:destroy()
    t.eq(log[#log], "child destroyed", "child destroyed with its parent")
    t.eq(#t.windows("dialog child"), 0, "child window gone")
    t.check(not pcall(function() return child.title end), "child handle dead")
  end,
})
iup.MainLoop()
