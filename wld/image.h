// A WLD file read whole into one block, checked and with its string table
// unscrambled; the fragment walk and name lookup over it. Nothing here
// touches Lua: failures come back as a WldError for the caller to raise once
// it has released what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "wld/endian.h"
#include "wld/file.h"
#include "wld/format.h"

namespace wld {

enum class WldError {
  kNone,
  kCannotOpen,  // the path does not open as a regular file, or cannot be read whole
  kNotWld,      // wrong magic or version, or the bytes do not hold what the file claims
  kBusy,        // another program kept the file locked (see OpenLockedFile)
};

// The loaded file. The views point into block, which holds the file byte for
// byte except that bit 0 of the version word is cleared and the string table
// is unscrambled. Moving an image keeps its views valid.
struct WldImage {
  uint8_t* header = nullptr;          // the 28-byte header, at the block's first byte
  uint8_t* string_table = nullptr;    // block + 28, plain
  uint8_t* first_fragment = nullptr;  // block + 28 + string_table_size
  std::unique_ptr<uint8_t[]> block;
  size_t size = 0;  // bytes in block: the file's length
  // One past the table's last NUL: a name that starts below it ends inside
  // the table. Kept so that each name is checked without scanning it.
  uint32_t names_end = 0;
};

inline uint32_t FragmentCount(const WldImage& image) {
  return ReadU32Le(image.header + header_at::fragment_count);
}

inline uint32_t StringTableSize(const WldImage& image) {
  return ReadU32Le(image.header + header_at::string_table_size);
}

// Whether the 28 bytes at header begin a WLD file of file_size bytes: the
// magic, the version with bit 0 cleared, and a string table that lies
// within the file. kNotWld otherwise (also for a file shorter than the
// header, whose bytes are then not looked at).
WldError CheckWldHeader(const uint8_t* header, uint64_t file_size);

// OpenLockedFile, its failures worded as a reader's.
WldError OpenWldFile(const char* path, LockKind kind, LockedFile& file);

// Reads the file at path whole under a shared lock (so that no writer is
// half-way through it), closed before its bytes are looked at; see below.
WldError ReadWldImage(const char* path, WldImage& image);

// Reads the open file whole: its header first, which is checked before
// anything else is allocated or read, so that a file that is no WLD file
// is refused at once whatever its length; then the rest into one block,
// checked with OpenWldImage. On failure image is left empty and nothing
// stays allocated.
WldError ReadWldImage(const LockedFile& file, WldImage& image);

// Checks a file's bytes, already in memory, and turns them into an image:
// the header must pass CheckWldHeader (its version's bit 0 is cleared in
// place). Fragments are checked as they are walked, names as they are
// looked up.
WldError OpenWldImage(std::unique_ptr<uint8_t[]> block, size_t size, WldImage& image);

// One fragment as the walk meets it; it lies wholly within the image.
struct WldFragment {
  const uint8_t* head;     // its first byte, the fragment_size word
  size_t position;         // of head, from the file's first byte
  uint32_t fragment_size;  // bytes of body after the 8-byte head
  uint32_t fragment_type;
};

// Whether the fragment's body holds at least body_bytes bytes, so that the
// fields a caller reads at fixed places lie inside it.
inline bool BodyHolds(const WldFragment& fragment, uint32_t body_bytes) {
  return fragment.fragment_size >= body_bytes;
}

// Visits the fragment_count fragments in file order, each starting
// 8 + fragment_size bytes after the one before, whatever its type. This is
// where the framing is checked: the walk stops and gives false at the first
// fragment that does not lie wholly within the image, or as soon as visit
// (bool(const WldFragment&)) gives false. True when every fragment was visited.
template <typename Visit>
bool WalkFragments(const WldImage& image, Visit&& visit) {
  const uint8_t* const block = image.block.get();
  const uint8_t* const end = block + image.size;
  const uint8_t* p = image.first_fragment;
  for (uint32_t left = FragmentCount(image); left != 0; --left) {
    const size_t room = static_cast<size_t>(end - p);
    if (room < kFragmentHeadSize) return false;
    const uint32_t fragment_size = ReadU32Le(p + fragment_at::fragment_size);
    if (room - kFragmentHeadSize < fragment_size) return false;
    const WldFragment fragment{p, static_cast<size_t>(p - block), fragment_size,
                               ReadU32Le(p + fragment_at::fragment_type)};
    if (!visit(fragment)) return false;
    p += kFragmentHeadSize + fragment_size;
  }
  return true;
}

// The NUL-terminated name that name_ref (minus its offset in the table)
// selects, or null when the offset lies outside the table or the name's NUL
// does not.
inline const char* FragmentName(const WldImage& image, int32_t name_ref) {
  const int64_t offset = -static_cast<int64_t>(name_ref);
  if (offset < 0 || offset >= image.names_end) return nullptr;
  return reinterpret_cast<const char*>(image.string_table + offset);
}

}  // namespace wld
