#include "wld/image.h"

#include <cstring>
#include <new>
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

WldError ReadWldImage(const char* path, WldImage& image) {
  LockedFile file;
  const WldError opened = OpenWldFile(path, LockKind::kShared, file);
  return opened != WldError::kNone ? opened : ReadWldImage(file, image);
}

WldError ReadWldImage(const LockedFile& file, WldImage& image) {
  // Only a regular file is ever opened, and its length is the one found
  // once it was locked.
  const size_t size = static_cast<size_t>(file.info().st_size);
  uint8_t header[kHeaderSize] = {};
  if (size >= kHeaderSize && !ReadAt(file.fd(), header, kHeaderSize, 0)) return WldError::kCannotOpen;
  const WldError checked = CheckWldHeader(header, size);
  if (checked != WldError::kNone) return checked;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (block == nullptr) return WldError::kCannotOpen;
  std::memcpy(block.get(), header, kHeaderSize);
  if (!ReadAt(file.fd(), block.get() + kHeaderSize, size - kHeaderSize, kHeaderSize)) return WldError::kCannotOpen;
  return OpenWldImage(std::move(block), size, image);
}

WldError OpenWldImage(std::unique_ptr<uint8_t[]> block, size_t size, WldImage& image) {
  uint8_t* const bytes = block.get();
  const WldError checked = CheckWldHeader(bytes, size);
  if (checked != WldError::kNone) return checked;
  WriteU32Le(bytes + header_at::version, ReadU32Le(bytes + header_at::version) & ~uint32_t{1});
  const uint32_t table_size = ReadU32Le(bytes + header_at::string_table_size);

  uint8_t* const table = bytes + kHeaderSize;
  ScrambleBytes(table, table_size);
  uint32_t names_end = table_size;
  while (names_end > 0 && table[names_end - 1] != 0) --names_end;

  image.header = bytes;
  image.string_table = table;
  image.first_fragment = table + table_size;
  image.block = std::move(block);
  image.size = size;
  image.names_end = names_end;
  return WldError::kNone;
}

}  // namespace wld
