// The WLD layout: header, scrambled string table, fragments. Offsets are in
// bytes; fragment field offsets count from the fragment's first byte (its
// fragment_size word).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wld {

inline constexpr uint32_t kWldMagic = 0x54503D02;
// Accepted version words, compared after bit 0 is cleared.
inline constexpr uint32_t kWldVersion1 = 0x00015500;
inline constexpr uint32_t kWldVersion2 = 0x1000C800;

inline constexpr size_t kHeaderSize = 28;
namespace header_at {
inline constexpr size_t magic = 0;
inline constexpr size_t version = 4;
inline constexpr size_t fragment_count = 8;
inline constexpr size_t header_word_0C = 12;
inline constexpr size_t header_word_10 = 16;
inline constexpr size_t string_table_size = 20;
inline constexpr size_t header_word_18 = 24;
}  // namespace header_at

// Every fragment: an 8-byte head, then fragment_size bytes of body.
inline constexpr uint32_t kFragmentHeadSize = 8;
namespace fragment_at {
inline constexpr size_t fragment_size = 0;
inline constexpr size_t fragment_type = 4;
inline constexpr size_t name_ref = 8;  // first body word of every type below
}  // namespace fragment_at

// fragment_type values, always compared as the whole 32-bit word.
inline constexpr uint32_t kBitmapNameFragment = 0x03;
inline constexpr uint32_t kTextureFragment = 0x04;
inline constexpr uint32_t kTextureReferenceFragment = 0x05;
inline constexpr uint32_t kMaterialFragment = 0x30;

// Body lengths with which these types are read and written.
inline constexpr uint32_t kBitmapNameBodySize = 24;
inline constexpr uint32_t kTextureBodySize = 16;
inline constexpr uint32_t kTextureReferenceBodySize = 12;
inline constexpr uint32_t kMaterialBodySize = 36;

namespace bitmap_name_at {
inline constexpr size_t bitmap_word_0C = 12;
inline constexpr size_t bitmap_half_10 = 16;
inline constexpr size_t file_name = 18;  // 14 bytes, scrambled on their own
inline constexpr size_t kFileNameSize = 14;
}  // namespace bitmap_name_at

namespace texture_at {
inline constexpr size_t texture_word_0C = 12;
inline constexpr size_t texture_word_10 = 16;
inline constexpr size_t bitmap_ref = 20;
}  // namespace texture_at

namespace texture_reference_at {
inline constexpr size_t texture_ref = 12;
inline constexpr size_t texref_word_10 = 16;
}  // namespace texture_reference_at

namespace material_at {
inline constexpr size_t header_flag = 12;
inline constexpr size_t flag = 16;
inline constexpr size_t other_flag = 20;
inline constexpr size_t float1 = 24;
inline constexpr size_t float2 = 28;
inline constexpr size_t material_ref = 32;
inline constexpr size_t pair_u = 36;
inline constexpr size_t pair_f = 40;
}  // namespace material_at

// The key of the WLD files that these tools edit. Byte i of a scrambled run
// is XORed with key byte i mod 8, the index restarting at every run.
inline constexpr std::array<uint8_t, 8> string_table_key = {0x95, 0x3A, 0xC5, 0x2A,
                                                            0x95, 0x7A, 0x95, 0x6A};

// Scrambles or unscrambles (the same operation) n bytes in place.
void ScrambleBytes(uint8_t* bytes, uint32_t n);

}  // namespace wld
