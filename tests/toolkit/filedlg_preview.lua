-- A file dialog with SHOWPREVIEW=YES: file_cb hears INIT, SELECT and OTHER
-- as the user moves through the files, PAINT with the preview's size and
-- drawing context, OK (IGNORE keeps the dialog open) and FINISH.
local t = require("testlib")
t.deadline(30000)

local dir = t.out .. "/filedlg_preview"
t.sh(string.format("rm -rf '%s' && mkdir -p '%s/sub' && echo a > '%s/a.txt' && echo b > '%s/b.txt'",
                   dir, dir, dir, dir))

local note, take = t.recorder()
local oks = 0
local fd = iup.filedlg{title = "Preview test", directory = dir, file = dir .. "/a.txt", showpreview = "YES"}
function fd:file_cb(name, status)
  local shown = name and name:gsub("^.*/", "") or "-"
  if status == "PAINT" then
    local w, h = tonumber(self.previewwidth), tonumber(self.previewheight)
    note("PAINT", shown, w > 0 and h > 0 and "sized" or "unsized", self.previewdc and "dc" or "no dc")
  else
    note(status, shown)
  end
  if status == "OK" then
    oks = oks + 1
    if oks == 1 then return iup.IGNORE end
  end
end
t.when_window("Preview test", function()
  t.steps(500, {
    function() t.key("Down") end,  -- b.txt
    function() t.key("End") end,   -- the folder, by name the last
    function() t.key("Home") end,  -- a.txt
    function() t.key("Return") end,
    function() t.key("Return") end,
  }, 500)
end, "filedlg_preview.png")
fd:popup(iup.CENTER, iup.CENTER)

-- Paints come as GTK draws; the order of the rest is the user's.
local events = {}
for ev in take():gmatch("[^;]+") do
  ev = ev:gsub("^ ", "")
  if not ev:find("^PAINT") then
    events[#events + 1] = ev
  elseif events.paint == nil then
    events.paint = ev
  end
end
t.eq(table.concat(events, "; "), "INIT -; SELECT a.txt; SELECT b.txt; OTHER sub; SELECT a.txt; OK a.txt; OK a.txt; FINISH -",
     "the statuses in order")
t.eq(events.paint, "PAINT a.txt sized dc", "PAINT with the preview's size and context")
t.eq(fd.previewdc, nil, "PREVIEWDC only while painting")
t.eq(fd.status, "0", "an existing file chosen")
t.eq(fd.value, dir .. "/a.txt", "the file chosen")
fd:destroy()
