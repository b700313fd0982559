#include "wld/image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "wld/file.h"

namespace wld {

void ScrambleBytes(uint8_t* bytes, uint32_t n) {
  // Eight bytes at a time: each aligned-to-the-run group of eight meets the
  // whole key once, so a plain XOR with the key word does it.
  uint64_t key;
  std::memcpy(&key, string_table_key.data(), sizeof key);
  uint32_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    word ^= key;
    std::memcpy(bytes + i, &word, sizeof word);
  }
  for (; i < n; ++i) bytes[i] ^= string_table_key[i % 8];
}

WldError CheckWldHeader(const uint8_t* header, uint64_t file_size) {
  if (file_size < kHeaderSize) return WldError::kNotWld;
  const uint32_t version = ReadU32Le(header + header_at::version) & ~uint32_t{1};
  if (ReadU32Le(header + header_at::magic) != kWldMagic) return WldError::kNotWld;
  if (version != kWldVersion1 && version != kWldVersion2) return WldError::kNotWld;
  if (ReadU32Le(header + header_at::string_table_size) > file_size - kHeaderSize) return WldError::kNotWld;
  return WldError::kNone;
}

WldError OpenWldFile(const char* path, LockKind kind, LockedFile& file) {
  switch (OpenLockedFile(path, kind, file)) {
    case LockError::kNone:
      return WldError::kNone;
    case LockError::kCannotOpen:
      return WldError::kCannotOpen;
    case LockError::kBusy:
      break;
  }
  return WldError::kBusy;
}

WldError ReadWldImage(const LockedFile& file, WldImage& image) {
  // Only a regular file is ever opened, and its length is the one found
  // once it was locked.
  const uint64_t size = static_cast<uint64_t>(file.info().st_size);
  uint8_t header[kHeaderSize] = {};
  if (size >= kHeaderSize && !ReadAt(file.fd(), header, kHeaderSize, 0)) return WldError::kCannotOpen;
  const WldError checked = CheckWldHeader(header, size);
  if (checked != WldError::kNone) return checked;
  WriteU32Le(header + header_at::version, ReadU32Le(header + header_at::version) & ~uint32_t{1});
  const uint32_t table_size = ReadU32Le(header + header_at::string_table_size);

  WldImage loaded;
  std::memcpy(loaded.header, header, kHeaderSize);
  if (!loaded.table.Allocate(table_size)) return WldError::kCannotOpen;
  uint8_t* const table = loaded.table.data();
  if (!ReadAt(file.fd(), table, table_size, kHeaderSize)) return WldError::kCannotOpen;
  ScrambleBytes(table, table_size);
  uint32_t names_end = table_size;
  while (names_end > 0 && table[names_end - 1] != 0) --names_end;

  loaded.string_table = table;
  loaded.first_fragment = kHeaderSize + uint64_t{table_size};
  loaded.size = size;
  loaded.names_end = names_end;
  loaded.fd = file.fd();
  if (!loaded.window.Allocate(static_cast<size_t>(std::min<uint64_t>(kReadWindow, size - loaded.first_fragment)))) {
    return WldError::kCannotOpen;
  }
  image = std::move(loaded);
  return WldError::kNone;
}

const uint8_t* ReadFileBytes(WldImage& image, uint64_t position, size_t n) {
  if (n > image.window.size()) {
    // A fragment asked for whole that is larger than the window: a block
    // of its own, kept for the next one (it only grows).
    if (image.large_fragment.size() < n && !image.large_fragment.Allocate(n)) return nullptr;
    return ReadAt(image.fd, image.large_fragment.data(), n, static_cast<off_t>(position))
               ? image.large_fragment.data()
               : nullptr;
  }
  // The window, filled anew from position on with as much as it takes.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(image.window.size(), image.size - position));
  image.window_start = position;
  image.window_length = 0;
  if (!ReadAt(image.fd, image.window.data(), length, static_cast<off_t>(position))) return nullptr;
  image.window_length = length;
  return image.window.data();
}

}  // namespace wld
