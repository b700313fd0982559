-- Run by config.lua, one start of a program that keeps its settings with
-- iup.config: CONFIG_STEP says what this start does; it prints what it
-- finds, one line each.
local step = os.getenv("CONFIG_STEP")
local config = iup.config{app_name = "quenby_test"}
if os.getenv("CONFIG_FILE") then config.app_filename = os.getenv("CONFIG_FILE") end

local function say(...) io.write(table.concat({...}, " "), "\n") end

if step == "write" then
  say("load", config:Load())
  local strings = {"plain", "a = b", " padded ", "Ünïcødé ✓", "", "two\nlines", "cr\rhere", "C:\\new\\dir", "a\tb"}
  for i, s in ipairs(strings) do config:SetVariableStr("Strings", "s" .. i, s) end
  config:SetVariableStr("Strings", "Key", "upper")
  config:SetVariableStr("Strings", "key", "lower")
  config:SetVariableInt("Numbers", "zero", 0)
  config:SetVariableInt("Numbers", "negative", -42)
  config:SetVariableInt("Numbers", "smallest", -2147483648)
  config:SetVariableDouble("Numbers", "tenth", 0.1)
  config:SetVariableDouble("Numbers", "tiny", -2.5e-300)
  config:SetVariableDouble("Numbers", "huge", 1e300)
  config:SetVariable("Numbers", "generic", 1 / 3)
  config:SetVariableStrId("Ids", "File", 3, "third")
  config:SetVariableIntId("Ids", "Count", 1, 7)
  config:SetVariableDoubleId("Ids", "Scale", 2, 1.5)
  config:SetVariable("Ids", "Name", 5, "fifth")
  iup.ConfigSetVariable(config, "Gone", "soon", "removed")
  iup.ConfigSetVariable(config, "Gone", "soon", nil)
  config:SetVariable("With ] bracket", "key=with=equals", "v")
  config:SetVariable("With ] bracket", "[starts", "w")
  config:SetVariable("", "top", "of the file")
  -- The recent files' menu, three files in, with at most three kept.
  local recent = iup.menu{}
  local dlg = iup.dialog{iup.label{title = "x"}; menu = iup.menu{iup.submenu{recent; title = "Recent"}}}
  dlg:map()
  config:RecentInit(recent, 3)
  for _, f in ipairs({"a.wld", "b.wld", "c.wld", "b.wld", "d.wld"}) do config:RecentUpdate(f) end
  -- A dialog moved and sized, then closed.
  local moved = iup.dialog{iup.label{title = "moved"}; title = "Moved", resize = "YES", rastersize = "320x200"}
  moved:showxy(100, 120)
  iup.LoopStep()
  config:DialogClosed(moved, "MainWindow")
  say("save", config:Save())
  say("file", config.filename)
elseif step == "read" then
  say("load", config:Load())
  for i = 1, 9 do say("s" .. i, string.format("%q", config:GetVariable("Strings", "s" .. i))) end
  say("cases", config:GetVariable("Strings", "Key"), config:GetVariable("Strings", "key"))
  say("ints", config:GetVariableInt("Numbers", "zero"), config:GetVariableInt("Numbers", "negative"),
      config:GetVariableInt("Numbers", "smallest"))
  say("doubles", tostring(config:GetVariableDouble("Numbers", "tenth") == 0.1),
      tostring(config:GetVariableDouble("Numbers", "tiny") == -2.5e-300),
      tostring(config:GetVariableDouble("Numbers", "huge") == 1e300),
      tostring(iup.ConfigGetVariableDouble(config, "Numbers", "generic") == 1 / 3))
  say("ids", config:GetVariableStrId("Ids", "File", 3), config:GetVariableIntId("Ids", "Count", 1),
      config:GetVariableDoubleId("Ids", "Scale", 2), config:GetVariable("Ids", "Name", 5),
      config:GetVariable("Ids", "File3"))
  say("defaults", config:GetVariableDef("Ids", "missing", "def"), config:GetVariableIntDef("Ids", "missing", 9),
      config:GetVariableDoubleDef("Ids", "missing", 2.5), config:GetVariableStrDef("Ids", "Name5", "def"),
      config:GetVariableIntIdDef("Ids", "Count", 1, 9), tostring(config:GetVariableStr("Ids", "missing")),
      config:GetVariableInt("Strings", "s1"))
  say("gone", tostring(config:GetVariable("Gone", "soon")))
  say("special", config:GetVariable("With ] bracket", "key=with=equals"),
      config:GetVariable("With ] bracket", "[starts"), config:GetVariable("", "top"))
  -- The menu lists the recent files again after the start.
  local recent = iup.menu{}
  local dlg = iup.dialog{iup.label{title = "x"}; menu = iup.menu{iup.submenu{recent; title = "Recent"}}}
  dlg:map()
  config:RecentInit(recent, 3)
  local items = {}
  for i = 0, iup.GetChildCount(recent) - 1 do items[#items + 1] = iup.GetChild(recent, i).title end
  say("recent", unpack(items))
  -- The dialog comes back where it was, as large as it was.
  local moved = iup.dialog{iup.label{title = "moved"}; title = "Moved", resize = "YES"}
  config:DialogShow(moved, "MainWindow")
  iup.LoopStep()
  say("dialog", moved.screenposition, moved.rastersize)
elseif step == "errors" then
  say("no file name", config:Load(), config:Save())
elseif step == "big" then
  say("load", config:Load())
  config:SetVariable("G", "big", string.rep("x", 4096))
  say("save", config:Save())
end
