-- Both programs run, as their main.lua, a script written the way the
-- toolkit's documentation shows these dialogs (GetParam with a callback,
-- GetText, ListDialog, Scanf, GetColor, the font and progress dialogs,
-- the clipboard, a config kept between starts); the test
-- answers the real dialogs of the real program with keys and compares
-- what the script printed. The second program finds the count that the
-- first one saved.
local t = require("testlib")
t.deadline(55000)

local script = [[
local function param_action(dialog, param_index)
  if param_index == iup.GETPARAM_INIT then print("init") end
  return 1
end
local ret, pboolean, pinteger, pstring = iup.GetParam("Settings", param_action,
  "Boolean: %b[No,Yes]\n" ..
  "Integer: %i\n" ..
  "String: %s\n",
  0, 10, "abc")
print("getparam", ret, pboolean, pinteger, pstring)
print("gettext", iup.GetText("Note", "hello"))
print("listdialog", iup.ListDialog(1, "Pick", 3, {"abc01", "abc02", "qrs01"}, 1, 10, 5))
print("scanf", iup.Scanf("Numbers\nId:%3.3%d\nScale:%8.8%g\n", 5, 1.5))
print("getcolor", iup.GetColor(iup.CENTER, iup.CENTER, 255, 0, 128))
local fontdlg = iup.fontdlg{title = "Font", value = "Courier, 24"}
fontdlg:popup(iup.CENTER, iup.CENTER)
print("fontdlg", fontdlg.status, fontdlg.value)
local progress = iup.progressdlg{title = "Working", totalcount = 4}
progress:showxy(iup.CENTER, iup.CENTER)
for i = 1, 4 do progress.inc = nil iup.LoopStep() end
print("progressdlg", progress.count, progress.percent, progress.state)
progress:hide()
local clipboard = iup.clipboard{}
clipboard.text = "abc01"
print("clipboard", clipboard.text)
local config = iup.config{}
config.app_name = "hosts_test"
config:Load()
local count = config:GetVariableIntDef("Run", "count", 0) + 1
config:SetVariableInt("Run", "count", count)
print("config", count, config:Save())
]]

local steps = {
  {"Settings", {"space", "Tab", "ctrl+a", "type:42", "Tab", "ctrl+a", "type:xyz", "Return"}},
  {"Note", {"End", "type: world", "ctrl+Return"}},
  {"Pick", {"Down", "Down", "Return"}},
  {"Numbers", {"ctrl+a", "type:7", "Tab", "ctrl+a", "type:2.5", "Return"}},
  {"Color", {"ctrl+a", "type:#102030", "Return", "alt+s"}},
  {"Font", {"Escape"}},
}

-- Answers the dialogs one after the other, each once it is on the screen.
local function answer(k, finished)
  local s = steps[k]
  if not s then return finished() end
  local keys = {unpack(s[2])}
  keys[#keys + 1] = function() t.after(100, function() answer(k + 1, finished) end) end
  t.answer(s[1], keys)
end

local home = t.out .. "/hosts_config"
t.sh(string.format("rm -rf '%s'", home))
local programs = {{"quenby", "", 1}, {"ostrel", "before\n", 2}}
local k = 0
local function next_program()
  k = k + 1
  local p = programs[k]
  if not p then return iup.ExitLoop() end
  local dir = t.out .. "/hosts_" .. p[1]
  t.sh(string.format("rm -rf '%s' && mkdir -p '%s'", dir, dir))
  local f = assert(io.open(dir .. "/main.lua", "w"))
  f:write(script)
  f:close()
  local out = dir .. "/out.txt"
  t.sh(string.format("cd '%s' && (XDG_CONFIG_HOME='%s' LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\" '%s' > out.txt 2>&1; echo \"exit $?\" >> out.txt) > /dev/null 2>&1 &",
                     dir, home, os.getenv("TOOLKIT_" .. p[1]:upper())))
  answer(1, function()
    local tries = 0
    local function wait()
      local fh = io.open(out)
      local got = fh and fh:read("*a") or ""
      if fh then fh:close() end
      if not got:find("exit %d+\n$") then
        tries = tries + 1
        t.check(tries < 100, p[1] .. " did not end: " .. got)
        return t.after(100, wait)
      end
      t.eq(got, p[2] .. "init\ngetparam\ttrue\t1\t42\txyz\ngettext\thello world\nlistdialog\t2\n" ..
           "scanf\t7\t2.5\ngetcolor\t16\t32\t48\nfontdlg\t0\tCourier, 24\n" ..
           "progressdlg\t4\t100\tPROCESSING\nclipboard\tabc01\nconfig\t" .. p[3] .. "\t0\nexit 0\n", p[1] .. "'s output")
      next_program()
    end
    wait()
  end)
end
t.after(10, next_program)
iup.MainLoop()
