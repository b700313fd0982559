#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "ostrel/natives.h"
#include "wld/endian.h"
#include "wld/file.h"

namespace {

constexpr char kBadOffset[] = "Given table has invalid 'offset' value";

enum class PatchError { kNone, kCannotOpen, kNotWritten };

// Overwrites the 4 bytes at offset in place with value, little-endian. The
// file is neither created nor truncated; an offset at or past its end grows
// it, the gap reading as zero bytes. Only a regular file is opened: a named
// pipe or a device is refused as one that does not open.
PatchError PatchWord(const char* path, off_t offset, uint32_t value) {
  struct stat before;
  const int fd = wld::OpenRegularFile(path, O_RDWR, before);
  if (fd < 0) return PatchError::kCannotOpen;
  uint8_t bytes[4];
  wld::WriteU32Le(bytes, value);
  bool written = wld::WriteAt(fd, bytes, sizeof bytes, offset);
  // A write that was to grow the file and failed part-way (a full disk, a
  // file size limit) must not leave it grown.
  if (!written && offset + 4 > before.st_size) {
    if (ftruncate(fd, before.st_size) != 0) {
      // Nothing more to try; the failure is reported all the same.
    }
  }
  if (close(fd) != 0) written = false;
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
// offset, then the write. Gives the word written; raises every failure
// before the file is opened or once it is closed again.
uint32_t WriteWord(lua_State* L, ReadWord read_word) {
  const char* path = luaL_checklstring(L, 1, nullptr);
  luaL_argcheck(L, lua_type(L, 2) == LUA_TTABLE, 2, "Expected frag data table");
  const uint32_t value = read_word(L);
  lua_getfield(L, 2, "offset");
  luaL_argcheck(L, lua_isnumber(L, -1), 2, kBadOffset);
  const lua_Integer offset = lua_tointeger(L, -1);
  luaL_argcheck(L, offset >= 0 && offset <= INT32_MAX, 2, kBadOffset);
  switch (PatchWord(path, static_cast<off_t>(offset), value)) {
    case PatchError::kNone:
      break;
    case PatchError::kCannotOpen:
      luaL_argerror(L, 1, kOstrelTexts.cannot_open);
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
