-- iup.config through a real file and restarts of the program: one start
-- (a child runner) sets every kind of value, fills a recent-files menu and
-- keeps a dialog's place, and saves; the file is as expected; the next
-- start reads everything back and rebuilds the menu and the dialog; a
-- recent file chosen from the menu reaches recent_cb. Also the error
-- codes of files that cannot be read or written, a damaged file read as
-- far as it goes, and a failed save that leaves the old file whole.
local t = require("testlib")
t.deadline(50000)

local home = t.out .. "/config_home"  -- the children's XDG_CONFIG_HOME
t.sh(string.format("rm -rf '%s'", home))

-- One start of the child, with the test's configuration folder or, with
-- `homeless`, without HOME and XDG_CONFIG_HOME.
local function start(step, homeless)
  local out, rc = t.run_child("config_child.lua", string.format(
    "env %s CONFIG_STEP=%s LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\"",
    homeless and "-u HOME -u XDG_CONFIG_HOME" or "XDG_CONFIG_HOME='" .. home .. "'", step))
  t.eq(rc, 0, step .. ": exit code (" .. out .. ")")
  return out
end

local function read_file(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

local function write_file(path, s)
  local f = assert(io.open(path, "wb"))
  f:write(s)
  f:close()
end

-- The first start: no file yet (-1), then saved under the configuration
-- folder, which it makes.
local file = home .. "/quenby_test.cfg"
t.eq(start("write"), "load -1\nsave 0\nfile " .. file .. "\n", "the first start")
t.eq(read_file(file), table.concat({
  "top=of the file",
  "",
  "[Strings]",
  "s1=plain", "s2=a = b", "s3= padded ", "s4=Ünïcødé ✓", "s5=", "s6=two\\nlines", "s7=cr\\rhere",
  "s8=C:\\\\new\\\\dir", "s9=a\tb", "Key=upper", "key=lower",
  "",
  "[Numbers]",
  "zero=0", "negative=-42", "smallest=-2147483648", "tenth=0.1", "tiny=-2.5e-300", "huge=1e+300",
  "generic=0.3333333333333333",
  "",
  "[Ids]",
  "File3=third", "Count1=7", "Scale2=1.5", "Name5=fifth",
  "",
  "[With \\] bracket]",
  "key\\=with\\=equals=v", "\\[starts=w",
  "",
  "[Recent]",
  "File1=d.wld", "File2=b.wld", "File3=c.wld",
  "",
  "[MainWindow]",
  "Maximized=0", "X=100", "Y=120", "Width=320", "Height=200",
  ""}, "\n"), "the file")

-- The next start reads it all back.
t.eq(start("read"), table.concat({
  "load 0",
  's1 "plain"', 's2 "a = b"', 's3 " padded "', 's4 "Ünïcødé ✓"', 's5 ""', 's6 "two\\\nlines"',
  's7 "cr\\rhere"', 's8 "C:\\\\new\\\\dir"', 's9 "a\tb"',
  "cases upper lower",
  "ints 0 -42 -2147483648",
  "doubles true true true true",
  "ids third 7 1.5 fifth third",
  "defaults def 9 2.5 fifth 7 nil 0",
  "gone nil",
  "special v w of the file",
  "recent d.wld b.wld c.wld",
  "dialog 100,120 320x200",
  ""}, "\n"), "the next start")

-- A recent file chosen from the menu: recent_cb, with TITLE the file's
-- name, moves it to the top.
local config = iup.config{app_filename = file}
t.eq(config:Load(), 0, "Load by APP_FILENAME")
local chosen
function config:recent_cb()
  chosen = self.title
  self:RecentUpdate(self.title)
end
local recent = iup.menu{}
local dlg = iup.dialog{iup.label{title = "Files"}; title = "Recent files", size = "200x60",
                       menu = iup.menu{iup.submenu{recent; title = "&Recent"}}}
dlg:showxy(iup.CENTER, iup.CENTER)
config:RecentInit(recent, 3)
t.when_window("Recent files", function()
  t.key("alt+r")
  t.after(400, function()
    t.key("Down", "Return")
    t.after(400, function() return iup.ExitLoop() end)
  end)
end)
iup.MainLoop()
t.eq(chosen, "b.wld", "recent_cb's TITLE")
t.eq(config.title, nil, "TITLE outside the callback")
local titles = {}
for i = 0, iup.GetChildCount(recent) - 1 do titles[#titles + 1] = iup.GetChild(recent, i).title end
t.eq(table.concat(titles, " "), "b.wld d.wld c.wld", "the menu after the choice")
dlg:destroy()

-- Files that cannot be read or written, and no name to make one from:
-- {attributes, Load, Save}. A named pipe is refused without waiting.
local dir = t.out .. "/config_errors"
t.sh(string.format("rm -rf '%s' && mkdir -p '%s/folder' && mkfifo '%s/pipe'", dir, dir, dir))
local errors = {
  {{}, -3, -3},
  {{app_filename = dir .. "/folder"}, -1, -1},
  {{app_filename = dir .. "/missing/x.cfg"}, -1, -1},
  {{app_filename = dir .. "/pipe"}, -1, -1},
  {{app_name = "x", app_config = "YES"}, -3, -3},
}
for i, c in ipairs(errors) do
  local cfg = iup.config(c[1])
  cfg:SetVariable("G", "k", "v")
  t.eq(cfg:Load(), c[2], "Load error " .. i)
  t.eq(iup.ConfigSave(cfg), c[3], "Save error " .. i)
  cfg:destroy()
end
t.eq(start("errors", true), "no file name -3 -3\n", "no home folder")

-- APP_CONFIG=YES keeps the file beside the program: "<APP_PATH>.<APP_NAME>".
local beside = iup.config{app_name = "beside", app_config = "YES", app_path = dir .. "/"}
beside:SetVariable("G", "k", "v")
t.eq(beside:Save(), 0, "Save beside the program")
t.eq(beside.filename, dir .. "/.beside", "FILENAME beside the program")
t.eq(read_file(dir .. "/.beside"), "[G]\nk=v\n", "the file beside the program")
beside:destroy()

-- A damaged file is read as far as it goes: lines that are neither a
-- group nor a variable are skipped; a last line without its end counts.
local damaged = dir .. "/damaged.cfg"
write_file(damaged, "first=1\n[Broken\nno equals sign\n\255\254=binary\nnul=a\0b\n[G]\r\nKey=Value\r\n\n[H]\nTrunc=ab")
local cfg = iup.config{app_filename = damaged}
t.eq(cfg:Load(), 0, "Load of a damaged file")
t.eq(table.concat({cfg:GetVariable("", "first"), cfg:GetVariable("", "\255\254"), cfg:GetVariable("", "nul"),
                   cfg:GetVariable("G", "Key"), cfg:GetVariable("H", "Trunc"),
                   tostring(cfg:GetVariable("Broken", "no equals sign"))}, "|"),
     "1|binary|a\0b|Value|ab|nil", "what a damaged file gives")
cfg:destroy()

-- A save that cannot write all of the file (a file size limit) gives -2
-- and leaves the old file whole, with no temporary file behind.
local kept = dir .. "/kept.cfg"
write_file(kept, "[G]\nold=1\n")
local out, rc = t.run_child("config_child.lua", string.format(
  "ulimit -f 1; env CONFIG_STEP=big CONFIG_FILE='%s' LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\"", kept))
t.eq(out, "load 0\nsave -2\n", "a save beyond the size limit (" .. rc .. ")")
t.eq(read_file(kept), "[G]\nold=1\n", "the old file after the failed save")
local listing = t.sh(string.format("ls -A '%s'", dir))
t.eq(listing, ".beside\ndamaged.cfg\nfolder\nkept.cfg\npipe\n", "no temporary file left")
