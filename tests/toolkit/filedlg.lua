-- The file dialog is GTK's file chooser, driven here as a person would:
-- Ctrl+L opens its location field (a save dialog has its name field),
-- Ctrl+A selects what is there, the path is typed, Enter accepts; Esc
-- cancels. After each popup: STATUS ("1" new file, "0" existing, "-1"
-- cancelled), VALUE and DIRECTORY; iup.GetFile does the same for a filter.
local t = require("testlib")
t.deadline(55000)

local dir = t.out .. "/filedlg"
t.sh(string.format("rm -rf '%s' && mkdir -p '%s/sub' && echo a > '%s/a.txt' && echo b > '%s/b.dat'",
                   dir, dir, dir, dir))

-- Answers the chooser titled `title` once it is on the screen: types
-- `path` into its location field, or presses Esc when path is nil.
local function answer(title, path, screenshot)
  t.when_window(title, function()
    if not path then
      t.key("Escape")
      return
    end
    t.key("ctrl+l", "ctrl+a")
    t.type(path)
    t.after(400, function() t.key("Return") end)
  end, screenshot)
end

-- Attributes before any popup: {attribute, read back}.
local fresh = iup.filedlg{}
for _, c in ipairs{{"DIALOGTYPE", "OPEN"}, {"STATUS", nil}, {"VALUE", nil}, {"TITLE", nil}} do
  t.eq(fresh[c[1]], c[2], "default " .. c[1])
end
t.eq(fresh:show(), iup.ERROR, "a file dialog is shown by popup only")
fresh:destroy()

-- {attributes, path typed (nil: cancel; a name is in the folder shown),
-- STATUS, VALUE, DIRECTORY}
local cases = {
  {{dialogtype = "OPEN", title = "Open a text", directory = dir, filter = "*.txt", filterinfo = "Text files"},
   dir .. "/a.txt", "0", dir .. "/a.txt", dir .. "/"},
  {{dialogtype = "SAVE", title = "Save a text", directory = dir, file = "new.txt",
    extfilter = "Text files|*.txt|All files|*.*|"},
   "new.txt", "1", dir .. "/new.txt", dir .. "/"},
  {{dialogtype = "SAVE", title = "Replace a text", file = dir .. "/a.txt", nooverwriteprompt = "YES"},
   "a.txt", "0", dir .. "/a.txt", dir .. "/"},
  {{dialogtype = "DIR", title = "Pick a folder", directory = dir}, dir .. "/sub", "0", dir .. "/sub", dir .. "/"},
  {{title = "Cancel this", directory = dir}, nil, "-1", nil, dir},
}
for i, c in ipairs(cases) do
  local fd = iup.filedlg(c[1])
  answer(c[1].title, c[2], i == 2 and "filedlg.png" or nil)
  t.eq(fd:popup(iup.CENTER, iup.CENTER), iup.NOERROR, "popup " .. i)
  t.eq(fd.status, c[3], "STATUS " .. i)
  t.eq(fd.value, c[4], "VALUE " .. i)
  t.eq(fd.directory, c[5], "DIRECTORY " .. i)
  fd:destroy()
end

-- iup.GetFile: a filter with its directory; the name chosen and the status,
-- or the argument itself and -1 on cancel. New names are accepted.
answer("Open", "b.dat")
local name, status = iup.GetFile(dir .. "/*.dat")
t.eq(name, dir .. "/b.dat", "GetFile name")
t.eq(status, 0, "GetFile status of an existing file")
answer("Open", "brand-new.dat")
name, status = iup.GetFile(dir .. "/*.dat")
t.eq(name, dir .. "/brand-new.dat", "GetFile new name")
t.eq(status, 1, "GetFile status of a new file")
answer("Open", nil)
name, status = iup.GetFile(dir .. "/*.dat")
t.eq(name, dir .. "/*.dat", "GetFile on cancel")
t.eq(status, -1, "GetFile status on cancel")
