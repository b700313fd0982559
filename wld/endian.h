// Little-endian access to unaligned bytes. Every multi-byte value of a WLD
// file goes through these, so the byte order is decided in this one place.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace wld {

inline uint16_t ReadU16Le(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
  return v;
}

inline uint32_t ReadU32Le(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// File words that are signed are two's complement: bit 31 set reads negative.
inline int32_t ReadI32Le(const uint8_t* p) { return static_cast<int32_t>(ReadU32Le(p)); }

inline float ReadF32Le(const uint8_t* p) { return std::bit_cast<float>(ReadU32Le(p)); }

inline void WriteU16Le(uint8_t* p, uint16_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
  std::memcpy(p, &v, sizeof v);
}

inline void WriteU32Le(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

inline void WriteI32Le(uint8_t* p, int32_t v) { WriteU32Le(p, static_cast<uint32_t>(v)); }

}  // namespace wld
