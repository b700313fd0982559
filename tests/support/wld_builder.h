// Builds WLD files for tests, byte by byte, independently of the code under
// test: its own key, layout numbers and little-endian writes, so a mistake
// in the format core is not repeated here.
//
//   WldBuilder wld;
//   uint32_t bitmap = wld.AddBitmapName("abcde01gh");
//   uint32_t texture = wld.AddTexture("abcde01ghijklmno", bitmap);
//   wld.AddFragment(0x16, {1, 2, 3});             // any type, any body
//   std::vector<uint8_t> bytes = wld.Build();     // then truncate, patch, ...
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wld_test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kMagic = 0x54503D02;
inline constexpr uint32_t kVersion1 = 0x00015500;
inline constexpr uint32_t kVersion2 = 0x1000C800;

inline constexpr uint32_t kBitmapName = 0x03;
inline constexpr uint32_t kTexture = 0x04;
inline constexpr uint32_t kTextureReference = 0x05;
inline constexpr uint32_t kMaterial = 0x30;

// The 8-byte key, byte 0 first, and the scrambling rule, written out again.
inline constexpr uint8_t kKey[8] = {0x95, 0x3A, 0xC5, 0x2A, 0x95, 0x7A, 0x95, 0x6A};
void Scramble(uint8_t* bytes, size_t n);

void PutU16(Bytes& out, uint16_t v);
void PutU32(Bytes& out, uint32_t v);
inline void PutI32(Bytes& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
void PutF32(Bytes& out, float v);
uint32_t GetU32(const Bytes& bytes, size_t at);
void SetU32(Bytes& bytes, size_t at, uint32_t v);

// A copy of file with `changes` random corruptions, each a random byte or
// one of `words` (sizes, counts and references that reach edges) at a
// random place.
Bytes Corrupted(const Bytes& file, std::mt19937& random, std::span<const uint32_t> words, int changes);

// Bodies of the four known types, at their usual lengths (24, 16, 12, 36).
// The words the tools do not interpret get distinct filler values.
Bytes BitmapNameBody(int32_t name_ref, std::string_view file_name = "");
Bytes TextureBody(int32_t name_ref, uint32_t bitmap_ref);
Bytes TextureReferenceBody(int32_t name_ref, uint32_t texture_ref);
struct MaterialWords {
  int32_t header_flag = 0;
  int32_t flag = 0;
  int32_t other_flag = 0;
  float float1 = 0;
  float float2 = 0;
  uint32_t material_ref = 0;
  int32_t pair_u = 0;
  float pair_f = 0;
};
Bytes MaterialBody(int32_t name_ref, const MaterialWords& words);

class WldBuilder {
 public:
  // Header words as written; fragment_count and string_table_size default
  // to what was added.
  uint32_t magic = kMagic;
  uint32_t version = kVersion1;
  uint32_t header_word_0C = 0x0C0C0C0C;
  uint32_t header_word_10 = 0x10101010;
  uint32_t header_word_18 = 0x18181818;
  std::optional<uint32_t> fragment_count;
  std::optional<uint32_t> string_table_size;

  // Appends name and its NUL to the plain string table; gives its name_ref.
  int32_t AddName(std::string_view name);
  // Appends plain bytes to the string table as they are (no NUL added).
  void AddTableBytes(std::string_view bytes);
  size_t TableSize() const { return table_.size(); }

  // Appends a fragment with fragment_size = body.size(), or the size given;
  // gives its 1-based number.
  uint32_t AddFragment(uint32_t type, const Bytes& body);
  uint32_t AddFragment(uint32_t type, uint32_t fragment_size, const Bytes& body);
  // The known types, each naming itself with a new name.
  uint32_t AddBitmapName(std::string_view name);
  uint32_t AddTexture(std::string_view name, uint32_t bitmap_ref);
  uint32_t AddTextureReference(int32_t name_ref, uint32_t texture_ref);
  uint32_t AddMaterial(std::string_view name, const MaterialWords& words = {});
  // Bytes after the last fragment.
  void AddTrailer(const Bytes& bytes);

  // File offset of fragment number n (1-based), as built.
  size_t FragmentPosition(uint32_t n) const;
  uint32_t FragmentsAdded() const { return static_cast<uint32_t>(positions_.size()); }

  Bytes Build() const;

 private:
  std::string table_;   // plain
  Bytes fragments_;     // heads and bodies, back to back
  std::vector<size_t> positions_;  // of each fragment within fragments_
  Bytes trailer_;
};

// A WLD file taken apart again, by the same independent rules: the header
// words, the plain string table, each fragment walked by its
// fragment_size, and the bytes after the last one.
struct ParsedFragment {
  size_t position;  // of its head, in the file
  uint32_t fragment_size;
  uint32_t type;
  Bytes body;
};
struct ParsedWld {
  uint32_t magic = 0, version = 0, fragment_count = 0, header_word_0C = 0, header_word_10 = 0,
           string_table_size = 0, header_word_18 = 0;
  std::string table;  // plain
  std::vector<ParsedFragment> fragments;
  Bytes trailer;
  // The NUL-terminated name at table offset -name_ref, or nullopt when it
  // does not begin and end inside the table.
  std::optional<std::string> Name(int32_t name_ref) const;
};
// Nullopt when the header, the table or a fragment runs past the bytes.
std::optional<ParsedWld> ParseWld(const Bytes& bytes);

}  // namespace wld_test
