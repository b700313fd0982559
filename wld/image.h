// A WLD file opened for reading: its header, checked, and its string table,
// unscrambled, in memory; its fragments read from the file as the one walk
// passes them, through a small window that is reused from one to the next,
// so that no image of the whole file is ever made. Nothing here touches
// Lua: failures come back as a WldError for the caller to raise once it has
// released what it holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "wld/endian.h"
#include "wld/file.h"
#include "wld/format.h"
#include "wld/large_block.h"

namespace wld {

enum class WldError {
  kNone,
  kCannotOpen,  // the path does not open as a regular file, or a read fails or comes back short
  kNotWld,      // wrong magic or version, or the bytes do not hold what the file claims
  kBusy,        // another program kept the file locked (see OpenLockedFile)
};

// The window through which fragments are read: 1 MiB, or the file's
// fragments when they are fewer bytes.
inline constexpr size_t kReadWindow = size_t{1} << 20;

// The loaded file. The file itself stays the caller's: it keeps it open
// (and locked) for as long as the fragments are walked. Moving an image
// keeps its views valid.
struct WldImage {
  uint8_t header[kHeaderSize] = {};  // as in the file, but bit 0 of the version cleared
  LargeBlock table;                  // the string table, plain
  uint8_t* string_table = nullptr;   // table's first byte (null for an empty table)
  uint64_t first_fragment = 0;       // file position of the first fragment: 28 + string_table_size
  uint64_t size = 0;                 // the file's length, as found once it was locked
  // One past the table's last NUL: a name that starts below it ends inside
  // the table. Kept so that each name is checked without scanning it.
  uint32_t names_end = 0;
  int fd = -1;  // the file the fragments are read from
  // The window holds the file's bytes from window_start on, window_length
  // of them; a fragment asked for whole that does not fit in it is read
  // into large_fragment.
  LargeBlock window;
  uint64_t window_start = 0;
  size_t window_length = 0;
  LargeBlock large_fragment;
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

// Reads the open file's header, which is checked before anything else is
// allocated or read, so that a file that is no WLD file is refused at once
// whatever its length; then its string table, unscrambled. The file's
// length is the one found when it was locked. On failure nothing stays
// allocated. The image reads the file's fragments from file as long as it
// lives, so the caller keeps file open meanwhile.
WldError ReadWldImage(const LockedFile& file, WldImage& image);

// The n bytes of the file at position (which the caller knows lie within
// it), or null when they cannot be read (a read that fails or comes back
// short: the file was cut meanwhile) or there is no memory for them. They
// stay valid until the next call.
const uint8_t* ReadFileBytes(WldImage& image, uint64_t position, size_t n);

inline const uint8_t* FileBytes(WldImage& image, uint64_t position, size_t n) {
  const uint64_t from = position - image.window_start;
  if (position >= image.window_start && from <= image.window_length && n <= image.window_length - from) {
    return image.window.data() + from;
  }
  return ReadFileBytes(image, position, n);
}

// One fragment as the walk meets it; it lies wholly within the file.
struct WldFragment {
  // Its first bytes, from the fragment_size word on: the 8 of the head and
  // as many more as the walk was asked for.
  const uint8_t* head;
  uint64_t position;       // of head, from the file's first byte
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
// where the framing is checked: the walk stops at the first fragment that
// does not lie wholly within the file (kNotWld), at a read that fails or
// comes back short (kCannotOpen), or as soon as visit
// (bool(const WldFragment&)) gives false (kNotWld). For each fragment,
// want (size_t(const WldFragment&), seeing its head only) tells how many of
// its bytes from the head on visit reads; they are read before it is
// visited, at most the whole fragment. Only those bytes are read: the
// bodies of the others are passed over. kNone when every fragment was
// visited.
template <typename Want, typename Visit>
WldError WalkFragments(WldImage& image, Want&& want, Visit&& visit) {
  uint64_t p = image.first_fragment;
  for (uint32_t left = FragmentCount(image); left != 0; --left) {
    if (image.size - p < kFragmentHeadSize) return WldError::kNotWld;
    const uint8_t* head = FileBytes(image, p, kFragmentHeadSize);
    if (head == nullptr) return WldError::kCannotOpen;
    const uint32_t fragment_size = ReadU32Le(head + fragment_at::fragment_size);
    if (image.size - p - kFragmentHeadSize < fragment_size) return WldError::kNotWld;
    WldFragment fragment{head, p, fragment_size, ReadU32Le(head + fragment_at::fragment_type)};
    const uint64_t whole = uint64_t{kFragmentHeadSize} + fragment_size;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(want(fragment), whole));
    if (wanted > kFragmentHeadSize) {
      fragment.head = FileBytes(image, p, wanted);
      if (fragment.head == nullptr) return WldError::kCannotOpen;
    }
    if (!visit(fragment)) return WldError::kNotWld;
    p += whole;
  }
  return WldError::kNone;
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
