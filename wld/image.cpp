#include "wld/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

WldError ReadWldImage(const char* path, WldImage& image) {
  // Only a regular file can be read whole: a folder opens, but its length
  // and read mean nothing, and a named pipe would keep us waiting. Its
  // length is the one that opening it found.
  struct stat info;
  const int fd = OpenRegularFile(path, O_RDONLY, info);
  if (fd < 0) return WldError::kCannotOpen;
  const size_t size = static_cast<size_t>(info.st_size);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  const bool whole = block != nullptr && ReadAt(fd, block.get(), size, 0);
  close(fd);
  if (!whole) return WldError::kCannotOpen;
  return OpenWldImage(std::move(block), size, image);
}

WldError OpenWldImage(std::unique_ptr<uint8_t[]> block, size_t size, WldImage& image) {
  if (size < kHeaderSize) return WldError::kNotWld;
  uint8_t* const bytes = block.get();
  const uint32_t version = ReadU32Le(bytes + header_at::version) & ~uint32_t{1};
  WriteU32Le(bytes + header_at::version, version);
  if (ReadU32Le(bytes + header_at::magic) != kWldMagic) return WldError::kNotWld;
  if (version != kWldVersion1 && version != kWldVersion2) return WldError::kNotWld;
  const uint32_t table_size = ReadU32Le(bytes + header_at::string_table_size);
  if (table_size > size - kHeaderSize) return WldError::kNotWld;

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
