-- Ostrel's window: open a WLD file, see its materials, change a material's
-- flag word by typing its 32 bits or by writing the default flag.
--
-- The writers check only that the "offset" of the frag data table they are
-- given still holds a material of its name. So every write first lists the
-- file again, and writes only when the material still reads as shown;
-- otherwise the file was changed by something else (a texture-set copy
-- moves every fragment) and the fresh listing is shown instead, with a word
-- to the user. A change that comes between that listing and the write is
-- refused by the writer, and told the same way.

local path       -- the file shown; nil until one is opened
local rows = {}  -- its frag data tables, as last listed

local dlg  -- the main window, parent of the dialogs below

-- The native functions raise argument errors; the text in parentheses is
-- the part meant for the user.
local function reason(err)
  local text = tostring(err)
  return text:match("bad argument #%d+ to '[^']*' %((.*)%)$") or text
end

local function message(dialogtype, title, text)
  local box = iup.messagedlg{dialogtype = dialogtype, title = title, value = text, parentdialog = dlg}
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

-- Cell texts ------------------------------------------------------------------

-- Words arrive as signed 32-bit integers.
local function unsigned(word) return word < 0 and word + 4294967296 or word end

local function hex(word) return string.format("0x%08X", unsigned(word)) end

local function bits(word)
  local u, digits = unsigned(word), {}
  for i = 32, 1, -1 do
    digits[i] = tostring(u % 2)
    u = math.floor(u / 2)
  end
  return table.concat(digits)
end

local function number(v) return string.format("%.9g", v) end

-- {title, width in pixels, alignment, text of a frag data table}. A key
-- that a short fragment lacks shows empty.
local function field(key, format)
  return function(row) return row[key] ~= nil and format(row[key]) or "" end
end
local columns = {
  {"Name", 130, "ALEFT", field("name", tostring)},
  {"Offset", 65, "ARIGHT", field("offset", function(v) return string.format("0x%X", v) end)},
  {"Flag (hex)", 90, "ARIGHT", field("flag", hex)},
  {"Flag (binary, bit 31 first)", 245, "ALEFT", field("flag", bits)},
  {"header_flag", 90, "ARIGHT", field("header_flag", hex)},
  {"other_flag", 90, "ARIGHT", field("other_flag", hex)},
  {"float1", 85, "ARIGHT", field("float1", number)},
  {"float2", 85, "ARIGHT", field("float2", number)},
  {"pair_u", 60, "ARIGHT", field("pair_u", tostring)},
  {"pair_f", 85, "ARIGHT", field("pair_f", number)},
}
local OFFSET = 2
local BINARY = 4  -- the one column that is edited

-- Controls --------------------------------------------------------------------

local path_label = iup.label{title = "No file open", expand = "HORIZONTAL"}
local status = iup.label{title = "Open a WLD file to list its materials (Ctrl+O).", expand = "HORIZONTAL"}
local open_button = iup.button{title = "Open..."}
local reload_button = iup.button{title = "Reload", active = "NO"}
local default_button = iup.button{title = "Write default flag (0x80000017)", active = "NO"}
local reload_item = iup.item{title = "&Reload\tF5", active = "NO"}
local default_item = iup.item{title = "Write &default flag (0x80000017)\tCtrl+D", active = "NO"}

-- Monospace, so that digits line up down a column. The focus cell's line
-- is marked: it is the material that Ctrl+D writes to.
local matrix = iup.matrix{
  numcol = #columns, numlin = 0, numcol_visible = #columns, numlin_visible = 12,
  rasterwidth0 = 40, height0 = 10, expand = "YES", font = "Monospace, 9", markmode = "LIN",
  -- 32 binary digits: the mask refuses a 33rd and anything but 0 and 1.
  ["MASK*:" .. BINARY] = string.rep("[01]", 32),
}
-- The offset column takes any 32-bit offset, "0xFFFFFFFF", in the
-- matrix's font, with the room a cell leaves around its text.
local matrix_char_width = tonumber(tostring(matrix.charsize):match("^(%d+)x")) or 8
columns[OFFSET][2] = math.max(columns[OFFSET][2], #"0xFFFFFFFF" * matrix_char_width + 16)
for c, column in ipairs(columns) do
  matrix["RASTERWIDTH" .. c] = column[2]
  matrix["ALIGNMENT" .. c] = column[3]
end

function matrix:value_cb(l, c)
  if l == 0 then return c == 0 and "" or columns[c][1] end
  if c == 0 then return tostring(l) end
  local row = rows[l]
  return row and columns[c][4](row) or ""
end

local function mark(l)
  matrix.marked = nil
  matrix["MARK" .. l .. ":1"] = "1"
end

function matrix:enteritem_cb(l) mark(l) end

-- The focus cell's line: the material that the buttons act on.
local function focus_line()
  local l = tonumber((matrix.focuscell or ""):match("^(%d+):"))
  return l and rows[l] and l or nil
end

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

-- Shows the listing, keeping the focus on line `line` when it is there.
local function show_listing(line)
  matrix.numlin = #rows
  matrix.marked = nil
  local any = #rows > 0
  if any then
    -- Setting the focus cell calls no callback: the mark follows here.
    line = math.min(line or 1, #rows)
    matrix.focuscell = line .. ":" .. BINARY
    mark(line)
  end
  -- Names have no fixed length: the column takes the longest.
  local longest = 0
  for _, row in ipairs(rows) do longest = math.max(longest, #tostring(row.name)) end
  matrix.rasterwidth1 = math.max(columns[1][2], 8 * longest + 10)
  matrix.redraw = "ALL"
  for _, control in ipairs{default_button, default_item} do control.active = any and "YES" or "NO" end
  for _, control in ipairs{reload_button, reload_item} do control.active = path and "YES" or "NO" end
  path_label.title = path and shown_path(path) or "No file open"
  iup.SetFocus(matrix)
end

-- Lists `file`; on success it becomes the file shown. On failure the error
-- is shown; the file shown that can no longer be listed is emptied, so
-- that nothing writes through its old offsets.
local function list_file(file, what, line)
  local ok, listed = busy("Listing…", LoadWLD, file)
  if not ok then
    if file == path then
      rows = {}
      show_listing()
      status.title = "Could not list " .. file_name(file) .. "; Reload (F5) tries again."
    end
    message("ERROR", "Open failed", what .. " " .. shown_path(file) .. "\n\n" .. reason(listed))
    return false
  end
  path, rows = file, listed
  show_listing(line)
  return true
end

local function same(a, b) return a == b or (a ~= a and b ~= b) end  -- NaN reads as itself

-- Tells the user that nothing was written because the file had changed;
-- the listing shown is the new one.
local function file_changed()
  status.title = "The file had changed; nothing was written."
  message("WARNING", "File changed",
          "The file has changed since it was listed, so nothing was written.\n\n" ..
          "It has been listed again: check the material and write again.")
end

-- Lists the file again before a write to line l. Gives the fresh table of
-- that material when it still reads as shown; otherwise shows the fresh
-- listing, tells the user, and gives nil.
local function fresh_row(l)
  local shown = rows[l]
  if not shown then return nil end
  if not list_file(path, "Could not list", focus_line()) then return nil end
  local row = rows[l]
  if row then
    local unchanged = true
    for _, key in ipairs{"name", "offset", "flag", "header_flag", "other_flag", "float1", "float2",
                         "pair_u", "pair_f"} do
      unchanged = unchanged and same(row[key], shown[key])
    end
    if unchanged then return row end
  end
  file_changed()
  return nil
end

-- The writers' own word for a material that is no longer where the table
-- says: the file changed between the listing and the write.
local CHANGED = "the file has changed since it was listed"

-- Lists the file again, then calls writer(path, frag, argument) on line
-- l's material. Gives the fresh table and the writer's result, or nil when
-- nothing was written.
local function write_flag(l, writer, argument)
  local row = fresh_row(l)
  if not row then return nil end
  local ok, result = busy("Writing…", writer, path, row, argument)
  if not ok and reason(result) == CHANGED then
    -- Changed by another program right after the listing above.
    if list_file(path, "Could not list", l) then file_changed() end
    return nil
  end
  if not ok then
    message("ERROR", "Write failed",
            "Could not write the flag of " .. tostring(row.name) .. "\n\n" .. reason(result))
    return nil
  end
  return row, result
end

local function written(row)
  status.title = string.format("%s: flag written as %s.", tostring(row.name), hex(row.flag))
end

-- Writes the 32 digits typed into line l's binary cell.
local function write_bits(l, digits)
  if working then return end
  local row, value = write_flag(l, WriteEditedBinary, digits)
  if not row then return end
  -- The writers leave the table alone; the value written is the new flag.
  row.flag = value
  matrix.redraw = "L" .. l
  written(row)
end

local function write_default()
  local l = focus_line()
  if working or not path or not l or not write_flag(l, WriteFlag) then return end
  -- WriteFlag gives nothing back: the new listing shows what it wrote.
  if list_file(path, "Could not list", l) and rows[l] then written(rows[l]) end
end

-- Editing: only the binary cell, and only as a whole word of 32 digits.
-- The write waits for the edit to end, so that the dialogs it may show
-- do not come up inside the matrix's own handling of the key.
function matrix:edition_cb(l, c, mode, update)
  if mode == 1 then
    -- update 1 when entering is Del clearing the cell: a flag is never empty.
    return (c == BINARY and update == 0) and iup.DEFAULT or iup.IGNORE
  end
  if update == 0 then
    status.title = "Edit cancelled; nothing was written."
    return iup.DEFAULT
  end
  local typed = self.value or ""
  if #typed ~= 32 then
    status.title = string.format("A flag is 32 binary digits; this has %d. Esc cancels.", #typed)
    return iup.IGNORE
  end
  return iup.DEFAULT
end

function matrix:value_edit_cb(l, c, typed)
  local timer = iup.timer{time = 10}
  function timer:action_cb()
    self.run = "NO"
    self:destroy()
    write_bits(l, typed)
  end
  timer.run = "YES"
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
    status.title = string.format("%d materials in %s.", #rows, file_name(chosen))
  end
end

local function reload()
  if working or not path then return end
  if list_file(path, "Could not list", focus_line()) then
    status.title = string.format("Listed again: %d materials.", #rows)
  end
end

open_button.action = open_file
reload_button.action = reload
reload_item.action = reload
default_button.action = write_default
default_item.action = write_default

-- Window ----------------------------------------------------------------------

local menu = iup.menu{
  iup.submenu{iup.menu{
    iup.item{title = "&Open...\tCtrl+O", action = open_file},
    reload_item,
    iup.separator{},
    iup.item{title = "&Quit\tCtrl+Q", action = function() return iup.CLOSE end},
  }; title = "&File"},
  iup.submenu{iup.menu{default_item}; title = "&Material"},
}

dlg = iup.dialog{
  iup.vbox{
    iup.hbox{open_button, reload_button, path_label; alignment = "ACENTER", gap = 8},
    matrix,
    iup.hbox{status, default_button; alignment = "ACENTER", gap = 8};
    nmargin = "10x10", gap = 6,
  };
  title = "Ostrel", menu = menu,
}

-- Shortcuts answer IGNORE so that the focused control does not take the key too.
local function shortcut(fn) return function() fn(); return iup.IGNORE end end
dlg.K_cO = shortcut(open_file)
dlg.K_cD = shortcut(write_default)
dlg.K_F5 = shortcut(reload)
dlg.K_cQ = function() return iup.CLOSE end

dlg:show()

-- The smallest size at which nothing overlaps: as tall as the window is
-- shown at first (its rows do not shrink), and as wide as its widest row
-- needs, with room for the longest status line of its own beside the
-- button; the matrix scrolls. In pixels, from the sizes that the controls
-- were given.
local function pixels(size)
  local w, h = tostring(size):match("^(%d+)x(%d+)$")
  return tonumber(w) or 0, tonumber(h) or 0
end
local char_width = pixels(dlg.charsize)
local _, shown_height = pixels(dlg.rastersize)
local open_width = pixels(open_button.rastersize)
local reload_width = pixels(reload_button.rastersize)
local default_width = pixels(default_button.rastersize)
local margins, gap = 2 * 10, 8
dlg.minsize = string.format("%dx%d", margins + math.max(open_width + gap + reload_width + gap + 30 * char_width,
                                                        55 * char_width + gap + default_width),
                            shown_height)

iup.MainLoop()
