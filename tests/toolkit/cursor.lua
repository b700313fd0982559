-- CURSOR of a canvas and of a dialog, read back from the X server: a
-- canvas's cursor shows over it, and a dialog's BUSY shows at once, while
-- the script keeps the loop from running (as during a long native call).
local t = require("testlib")
t.deadline(20000)

local function cursor()
  local out, ok = t.sh("'" .. os.getenv("TOOLKIT_CURSOR_IMAGE") .. "'")
  t.check(ok, "cursor image: " .. out)
  return out:match("%S+")
end
local function point_at(ih) t.xdo(string.format("mousemove %d %d", t.centre(ih))) end

local cnv = iup.canvas{rastersize = "80x80", expand = "NO", cursor = "CROSS"}
local label = iup.label{title = "the dialog", rastersize = "120x80"}
local dlg = iup.dialog{iup.hbox{cnv, label; margin = "10x10", gap = 10}; title = "cursor"}
dlg:showxy(40, 40)

local seen = {}
t.steps(250, {
  function() point_at(cnv) end,
  function()
    seen.cross = cursor()
    cnv.cursor = "TEXT"
    seen.text = cursor()
    t.check(seen.cross ~= seen.text, "the canvas's cursor changes at once: " .. seen.cross)
    point_at(label)
  end,
  function()
    seen.plain = cursor()
    t.check(seen.plain ~= seen.text, "the canvas's cursor only shows over it")
    -- A long native call: the loop does not run until it returns. (The
    -- busy cursor is animated; the X server shows its frames meanwhile.)
    dlg.cursor = "BUSY"
    t.sh("sleep 0.3")
    seen.busy = cursor()
    dlg.cursor = "ARROW"
    seen.arrow = cursor()
    t.check(seen.busy ~= seen.plain and seen.busy ~= seen.arrow and seen.busy ~= seen.cross
            and not seen.busy:match("^1x1"), "BUSY shows over the dialog while the loop is held: " .. seen.busy)
    t.eq(dlg.cursor, "ARROW", "CURSOR reads back")
  end,
})
iup.MainLoop()
