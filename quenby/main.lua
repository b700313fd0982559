-- Quenby's window: open a WLD file, see its texture sets, copy one under
-- the next free texture id of its model.
--
-- The native functions keep nothing between calls, so this script holds
-- the listing. It lists the file again right before a copy (the file may
-- have changed since it was shown) and right after it (a copy adds codes
-- and raises its model's highest id), so a copy never uses a stale high id
-- table.

local path           -- the file shown; nil until one is opened
local codes = {}     -- its texture-set codes in file order, as last listed
local high_ids = {}  -- model prefix -> highest texture id, same listing

local dlg  -- the main window, parent of the dialogs below

-- The native functions raise argument errors; the text in parentheses is
-- the part meant for the user.
local function reason(err)
  local text = tostring(err)
  return text:match("bad argument #%d+ to '[^']*' %((.*)%)$") or text
end

local function show_error(title, what, err)
  local box = iup.messagedlg{dialogtype = "ERROR", title = title, parentdialog = dlg,
                             value = what .. "\n\n" .. reason(err)}
  box:popup(iup.CENTERPARENT, iup.CENTERPARENT)
  box:destroy()
end

local function file_name(p) return p:match("([^/]*)$") end

local working = false  -- a native call is running (see busy)

-- A path as a desktop shows it: the home folder as "~".
local home = os.getenv("HOME")
local function shown_path(p)
  if home and home ~= "/" and p:sub(1, #home + 1) == home .. "/" then return "~" .. p:sub(#home + 1) end
  return p
end

-- Controls --------------------------------------------------------------------

local path_label = iup.label{title = "No file open", expand = "HORIZONTAL"}
local header = iup.label{title = string.format("%-10s%s", "Set", "Highest id of its model"),
                         font = "Monospace, Bold 10", expand = "HORIZONTAL"}
local list = iup.list{font = "Monospace, 10", expand = "YES", size = "200x150"}
local status = iup.label{title = "Open a WLD file to list its texture sets (Ctrl+O).",
                         expand = "HORIZONTAL"}
local open_button = iup.button{title = "Open..."}
local copy_button = iup.button{title = "Copy set", active = "NO"}
local copy_item = iup.item{title = "&Copy selected set\tCtrl+D", active = "NO"}
local reload_item = iup.item{title = "&Reload\tF5", active = "NO"}

-- Calls fn(...) (a native function) under pcall and gives pcall's results.
-- For as long as it runs, the window shows a busy cursor and `doing` on
-- the status line; both are put back afterwards, whether it raised or not.
-- The loop does not run meanwhile, so both are shown first (iup.Flush);
-- an action that comes in then finds `working` set and does nothing.
local function pack(...) return {n = select("#", ...), ...} end
local function busy(doing, fn, ...)
  local shown, cursor = status.title, dlg.cursor
  working = true
  status.title = doing
  dlg.cursor = "BUSY"
  iup.Flush()
  local results = pack(pcall(fn, ...))
  dlg.cursor = cursor
  status.title = shown
  working = false
  return unpack(results, 1, results.n)
end

local function two_digits(id)
  return id and string.format("%02d", id) or "?"
end

-- Shows the listing, selects `selected` when it is listed (else the first
-- code) and gives the list the focus.
local function show_listing(selected)
  list.removeitem = "ALL"
  local pick = 1
  for i, code in ipairs(codes) do
    list.appenditem = string.format("%-10s%s", code, two_digits(high_ids[code:sub(1, 3)]))
    if code == selected then pick = i end
  end
  local any = #codes > 0
  if any then list.value = pick end
  copy_button.active = any and "YES" or "NO"
  copy_item.active = copy_button.active
  reload_item.active = path and "YES" or "NO"
  path_label.title = path and shown_path(path) or "No file open"
  iup.SetFocus(list)
end

-- Lists `file`. On success it becomes the file shown; on failure the
-- error is shown and false returned. When the file shown can no longer be
-- listed its old listing is dropped, so that nothing acts on it.
local function list_file(file, what, selected)
  local ok, ids, found = busy("Listing…", GetTextureSets, file)
  if not ok then
    if file == path then
      codes, high_ids = {}, {}
      show_listing()
      status.title = "Could not list " .. file_name(file) .. "; Reload (F5) tries again."
    end
    show_error("Open failed", what .. " " .. shown_path(file), ids)
    return false
  end
  path, high_ids, codes = file, ids, found
  show_listing(selected)
  return true
end

local function selected_code()
  local item = tonumber(list.value) or 0
  return codes[item]
end

-- Actions ---------------------------------------------------------------------

local last_directory = "."  -- where the program was started, at first

local function open_file()
  if working then return end
  local fd = iup.filedlg{dialogtype = "OPEN", title = "Open WLD file", parentdialog = dlg,
                         extfilter = "WLD files (*.wld)|*.wld;*.WLD|All files|*|",
                         directory = last_directory}
  fd:popup(iup.CENTERPARENT, iup.CENTERPARENT)
  local chosen = fd.status == "0" and fd.value or nil
  if chosen then last_directory = fd.directory end
  fd:destroy()
  if not chosen then return end
  if list_file(chosen, "Could not open") then
    status.title = string.format("%d texture sets in %s.", #codes, file_name(chosen))
  end
end

local function reload()
  if working or not path then return end
  if list_file(path, "Could not list", selected_code()) then
    status.title = string.format("Listed again: %d texture sets.", #codes)
  end
end

local function copy_set()
  local code = selected_code()
  if working or not path or not code then return end
  -- The file as it is now, not as it was when it was shown.
  if not list_file(path, "Could not list", code) then return end
  if selected_code() ~= code then
    status.title = code .. " is no longer in the file; nothing was copied."
    return
  end
  local prefix = code:sub(1, 3)
  local new_code = prefix .. string.format("%02d", (tonumber(high_ids[prefix]) or 0) + 1)
  local ok, err = busy("Copying…", CopyTextureSet, path, code, high_ids)
  if not ok then
    show_error("Copy failed", "Could not copy " .. code .. " in " .. shown_path(path), err)
    return
  end
  -- The copy added codes and raised the model's highest id.
  if not list_file(path, "Could not list", new_code) then return end
  if selected_code() == new_code then
    status.title = code .. " copied as " .. new_code
  else
    status.title = code .. " copied, but " .. new_code .. " is not in the new listing."
  end
end

-- Window ----------------------------------------------------------------------

open_button.action = open_file
copy_button.action = copy_set
copy_item.action = copy_set
reload_item.action = reload

local menu = iup.menu{
  iup.submenu{iup.menu{
    iup.item{title = "&Open...\tCtrl+O", action = open_file},
    reload_item,
    iup.separator{},
    iup.item{title = "&Quit\tCtrl+Q", action = function() return iup.CLOSE end},
  }; title = "&File"},
  iup.submenu{iup.menu{copy_item}; title = "&Set"},
}

dlg = iup.dialog{
  iup.vbox{
    iup.hbox{open_button, path_label; alignment = "ACENTER", gap = 8},
    iup.hbox{header; nmargin = "5x0"},  -- over the rows' text
    list,
    iup.hbox{status, copy_button; alignment = "ACENTER", gap = 8};
    nmargin = "10x10", gap = 6,
  };
  title = "Quenby", menu = menu, defaultenter = copy_button, size = "260x200",
}

-- Shortcuts answer IGNORE so that the focused control does not take the key too.
local function shortcut(fn) return function() fn(); return iup.IGNORE end end
dlg.K_cO = shortcut(open_file)
dlg.K_cD = shortcut(copy_set)
dlg.K_F5 = shortcut(reload)
dlg.K_cQ = function() return iup.CLOSE end

dlg:show()

-- The smallest size at which nothing overlaps: as tall as the window is
-- shown at first (its rows do not shrink), and as wide as its widest row
-- needs, with room for the longest status line of its own beside the
-- button. In pixels, from the sizes that the controls were given.
local function pixels(size)
  local w, h = tostring(size):match("^(%d+)x(%d+)$")
  return tonumber(w) or 0, tonumber(h) or 0
end
local char_width = pixels(dlg.charsize)
local _, shown_height = pixels(dlg.rastersize)
local open_width = pixels(open_button.rastersize)
local copy_width = pixels(copy_button.rastersize)
local margins, gap = 2 * 10, 8
dlg.minsize = string.format("%dx%d",
                            margins + math.max(open_width + gap + 30 * char_width, 52 * char_width + gap + copy_width),
                            shown_height)

iup.MainLoop()
