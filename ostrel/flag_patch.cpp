#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ostrel/natives.h"
#include "wld/endian.h"
#include "wld/file.h"
#include "wld/format.h"

namespace {

constexpr char kBadOffset[] = "Given table has invalid 'offset' value";
constexpr char kBadName[] = "Given table has invalid 'name' value";
constexpr char kChanged[] = "the file has changed since it was listed";

enum class PatchError { kNone, kCannotOpen, kBusy, kChanged, kNotWritten };

// The material name that a frag data table gives, when it gives one: the
// writer then checks that its offset still names that material's flag.
struct ListedName {
  const char* text = nullptr;  // null: the table has no "name"
  size_t length = 0;
};

// Whether the bytes of the string table from table offset `at` on begin
// with the n bytes of name followed by a NUL, all inside the table of
// table_size bytes. The table is read in pieces that start at multiples of
// 8, so that each is unscrambled from the key's first byte.
bool TableHoldsName(int fd, uint32_t table_size, uint64_t at, const char* name, size_t n) {
  if (at >= table_size || n + 1 > table_size - at) return false;
  uint8_t piece[4096];
  uint64_t compared = 0;  // bytes of name and its NUL already compared
  for (uint64_t from = at & ~uint64_t{7}; compared < n + 1; from += sizeof piece) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(sizeof piece, table_size - from));
    if (!wld::ReadAt(fd, piece, length, static_cast<off_t>(wld::kHeaderSize + from))) return false;
    wld::ScrambleBytes(piece, static_cast<uint32_t>(length));
    for (size_t i = static_cast<size_t>(std::max(from, at) - from); i < length && compared < n + 1; ++i) {
      const uint8_t expected = compared < n ? static_cast<uint8_t>(name[compared]) : 0;
      if (piece[i] != expected) return false;
      ++compared;
    }
  }
  return true;
}

// Whether offset still names the flag word of a material fragment called
// name, as LoadWLD lists it: a WLD header; the fragment's head 16 bytes
// before it, after the string table, with the type word 0x30 and a body
// that holds the flag word and lies within the file; and its name through
// the string table ("<Unnamed>" for a name_ref of 0 or more). Only those
// bytes are read, not the file.
bool StillListedThere(int fd, uint64_t file_size, uint64_t offset, const ListedName& name) {
  // A name of the file never holds a NUL.
  if (std::strlen(name.text) != name.length) return false;
  uint8_t header[wld::kHeaderSize];
  if (file_size < wld::kHeaderSize || !wld::ReadAt(fd, header, sizeof header, 0) ||
      wld::CheckWldHeader(header, file_size) != wld::WldError::kNone) {
    return false;
  }
  const uint32_t table_size = wld::ReadU32Le(header + wld::header_at::string_table_size);
  const uint64_t head = offset - wld::material_at::flag;
  constexpr size_t kRead = wld::fragment_at::name_ref + 4;  // size, type, name_ref
  if (offset < wld::material_at::flag || head < wld::kHeaderSize + uint64_t{table_size} || head + kRead > file_size) {
    return false;
  }
  uint8_t fragment[kRead];
  if (!wld::ReadAt(fd, fragment, sizeof fragment, static_cast<off_t>(head))) return false;
  const uint32_t fragment_size = wld::ReadU32Le(fragment + wld::fragment_at::fragment_size);
  if (wld::ReadU32Le(fragment + wld::fragment_at::fragment_type) != wld::kMaterialFragment ||
      fragment_size < wld::material_at::flag + 4 - wld::kFragmentHeadSize ||
      head + wld::kFragmentHeadSize + fragment_size > file_size) {
    return false;
  }
  const int32_t name_ref = wld::ReadI32Le(fragment + wld::fragment_at::name_ref);
  if (name_ref >= 0) return std::strcmp(name.text, kUnnamedMaterial) == 0;
  return TableHoldsName(fd, table_size, static_cast<uint64_t>(-static_cast<int64_t>(name_ref)), name.text,
                        name.length);
}

// Overwrites the 4 bytes at offset in place with value, little-endian,
// holding the file locked, after checking that it still lists name there
// (when a name is given). The file is neither created nor truncated; an
// offset at or past its end grows it, the gap reading as zero bytes. Only
// a regular file is opened: a named pipe or a device is refused as one
// that does not open.
PatchError PatchWord(const char* path, off_t offset, uint32_t value, const ListedName& name) {
  wld::LockedFile file;
  switch (wld::OpenLockedFile(path, wld::LockKind::kExclusive, file)) {
    case wld::LockError::kNone:
      break;
    case wld::LockError::kCannotOpen:
      return PatchError::kCannotOpen;
    case wld::LockError::kBusy:
      return PatchError::kBusy;
  }
  const off_t size = file.info().st_size;
  if (name.text != nullptr &&
      !StillListedThere(file.fd(), static_cast<uint64_t>(size), static_cast<uint64_t>(offset), name)) {
    return PatchError::kChanged;
  }
  uint8_t bytes[4];
  wld::WriteU32Le(bytes, value);
  bool written;
  {
    const wld::FileSizeSignalIgnored file_size_signal_ignored;
    written = wld::WriteAt(file.fd(), bytes, sizeof bytes, offset);
  }
  // A write that was to grow the file and failed part-way (a full disk, a
  // file size limit) must not leave it grown.
  if (!written && offset + 4 > size) {
    if (ftruncate(file.fd(), size) != 0) {
      // Nothing more to try; the failure is reported all the same.
    }
  }
  if (!file.Close()) written = false;
  return written ? PatchError::kNone : PatchError::kNotWritten;
}

// Argument 3 of a writer, checked and turned into the word to write.
using ReadWord = uint32_t (*)(lua_State* L);

uint32_t ValueArgument(lua_State* L) {
  const lua_Integer value = luaL_optinteger(L, 3, 0x80000017);
  // The signed form that LoadWLD lists, or the same bits written unsigned.
  luaL_argcheck(L, value >= INT32_MIN && value <= static_cast<lua_Integer>(UINT32_MAX), 3,
                "Given value does not fit in 32 bits");
  return static_cast<uint32_t>(value);
}

uint32_t BitsArgument(lua_State* L) {
  size_t length = 0;
  const char* bits = luaL_checklstring(L, 3, &length);
  luaL_argcheck(L, length >= 32, 3, "Given bits string is shorter than 32 characters");
  uint32_t value = 0;
  for (size_t i = 0; i < 32; ++i) value = value << 1 | (bits[i] == '1' ? 1u : 0u);
  return value;
}

// The path both writers share: their checks in argument order, then the
// offset and the name, then the write. Gives the word written; raises
// every failure before the file is opened or once it is closed again.
uint32_t WriteWord(lua_State* L, ReadWord read_word) {
  size_t path_length = 0;
  const char* path = luaL_checklstring(L, 1, &path_length);
  luaL_argcheck(L, lua_type(L, 2) == LUA_TTABLE, 2, "Expected frag data table");
  const uint32_t value = read_word(L);
  lua_getfield(L, 2, "offset");
  luaL_argcheck(L, lua_isnumber(L, -1), 2, kBadOffset);
  const lua_Integer offset = lua_tointeger(L, -1);
  luaL_argcheck(L, offset >= 0 && offset <= INT32_MAX, 2, kBadOffset);
  lua_getfield(L, 2, "name");
  ListedName name;
  if (!lua_isnil(L, -1)) {
    luaL_argcheck(L, lua_isstring(L, -1), 2, kBadName);
    name.text = lua_tolstring(L, -1, &name.length);  // stays on the stack for the call
  }
  wld::CheckPathHasNoNul(L, 1, path, path_length);
  switch (PatchWord(path, static_cast<off_t>(offset), value, name)) {
    case PatchError::kNone:
      break;
    case PatchError::kCannotOpen:
      luaL_argerror(L, 1, kOstrelTexts.cannot_open);
      break;
    case PatchError::kBusy:
      luaL_argerror(L, 1, wld::kBusyText);
      break;
    case PatchError::kChanged:
      luaL_argerror(L, 2, kChanged);
      break;
    case PatchError::kNotWritten:
      luaL_argerror(L, 1, "Could not write to given WLD filepath");
      break;
  }
  return value;
}

}  // namespace

int WriteFlag(lua_State* L) {
  WriteWord(L, ValueArgument);
  return 0;
}

int WriteEditedBinary(lua_State* L) {
  const uint32_t value = WriteWord(L, BitsArgument);
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<int32_t>(value)));
  return 1;
}
