#include "tests/support/wld_builder.h"

#include <cstring>

namespace wld_test {

void Scramble(uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) bytes[i] ^= kKey[i % 8];
}

void PutU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutF32(Bytes& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(out, bits);
}

uint32_t GetU32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 | uint32_t{bytes.at(at + 2)} << 16 |
         uint32_t{bytes.at(at + 3)} << 24;
}

void SetU32(Bytes& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

Bytes Corrupted(const Bytes& file, std::mt19937& random, std::span<const uint32_t> words, int changes) {
  Bytes spoiled = file;
  for (; changes > 0; --changes) {
    const size_t at = random() % spoiled.size();
    if (random() % 2 == 0 || at + 4 > spoiled.size()) {
      spoiled[at] = static_cast<uint8_t>(random());
    } else {
      SetU32(spoiled, at, words[random() % words.size()]);
    }
  }
  return spoiled;
}

Bytes BitmapNameBody(int32_t name_ref, std::string_view file_name) {
  Bytes body;
  PutI32(body, name_ref);
  PutU32(body, 0xB17B0C0C);
  PutU16(body, 0xB110);
  uint8_t field[14] = {};
  std::memcpy(field, file_name.data(), file_name.size() < 14 ? file_name.size() : 14);
  Scramble(field, sizeof field);
  body.insert(body.end(), field, field + sizeof field);
  return body;
}

Bytes TextureBody(int32_t name_ref, uint32_t bitmap_ref) {
  Bytes body;
  PutI32(body, name_ref);
  PutU32(body, 0x7E070C0C);
  PutU32(body, 0x7E071010);
  PutU32(body, bitmap_ref);
  return body;
}

Bytes TextureReferenceBody(int32_t name_ref, uint32_t texture_ref) {
  Bytes body;
  PutI32(body, name_ref);
  PutU32(body, texture_ref);
  PutU32(body, 0x7EF01010);
  return body;
}

Bytes MaterialBody(int32_t name_ref, const MaterialWords& words) {
  Bytes body;
  PutI32(body, name_ref);
  PutI32(body, words.header_flag);
  PutI32(body, words.flag);
  PutI32(body, words.other_flag);
  PutF32(body, words.float1);
  PutF32(body, words.float2);
  PutU32(body, words.material_ref);
  PutI32(body, words.pair_u);
  PutF32(body, words.pair_f);
  return body;
}

int32_t WldBuilder::AddName(std::string_view name) {
  const auto offset = static_cast<int32_t>(table_.size());
  table_.append(name);
  table_.push_back('\0');
  return -offset;
}

void WldBuilder::AddTableBytes(std::string_view bytes) { table_.append(bytes); }

uint32_t WldBuilder::AddFragment(uint32_t type, const Bytes& body) {
  return AddFragment(type, static_cast<uint32_t>(body.size()), body);
}

uint32_t WldBuilder::AddFragment(uint32_t type, uint32_t fragment_size, const Bytes& body) {
  positions_.push_back(fragments_.size());
  PutU32(fragments_, fragment_size);
  PutU32(fragments_, type);
  fragments_.insert(fragments_.end(), body.begin(), body.end());
  return FragmentsAdded();
}

uint32_t WldBuilder::AddBitmapName(std::string_view name) {
  std::string file_name(name.substr(0, 9));
  file_name += ".BMP";
  return AddFragment(kBitmapName, BitmapNameBody(AddName(name), file_name));
}

uint32_t WldBuilder::AddTexture(std::string_view name, uint32_t bitmap_ref) {
  return AddFragment(kTexture, TextureBody(AddName(name), bitmap_ref));
}

uint32_t WldBuilder::AddTextureReference(int32_t name_ref, uint32_t texture_ref) {
  return AddFragment(kTextureReference, TextureReferenceBody(name_ref, texture_ref));
}

uint32_t WldBuilder::AddMaterial(std::string_view name, const MaterialWords& words) {
  return AddFragment(kMaterial, MaterialBody(AddName(name), words));
}

void WldBuilder::AddTrailer(const Bytes& bytes) { trailer_.insert(trailer_.end(), bytes.begin(), bytes.end()); }

size_t WldBuilder::FragmentPosition(uint32_t n) const { return 28 + table_.size() + positions_.at(n - 1); }

Bytes WldBuilder::Build() const {
  Bytes out;
  PutU32(out, magic);
  PutU32(out, version);
  PutU32(out, fragment_count.value_or(FragmentsAdded()));
  PutU32(out, header_word_0C);
  PutU32(out, header_word_10);
  PutU32(out, string_table_size.value_or(static_cast<uint32_t>(table_.size())));
  PutU32(out, header_word_18);
  const size_t table_at = out.size();
  out.insert(out.end(), table_.begin(), table_.end());
  Scramble(out.data() + table_at, table_.size());
  out.insert(out.end(), fragments_.begin(), fragments_.end());
  out.insert(out.end(), trailer_.begin(), trailer_.end());
  return out;
}

std::optional<std::string> ParsedWld::Name(int32_t name_ref) const {
  const int64_t offset = -int64_t{name_ref};
  if (offset < 0 || offset >= static_cast<int64_t>(table.size())) return std::nullopt;
  const size_t end = table.find('\0', static_cast<size_t>(offset));
  if (end == std::string::npos) return std::nullopt;
  return table.substr(static_cast<size_t>(offset), end - static_cast<size_t>(offset));
}

std::optional<ParsedWld> ParseWld(const Bytes& bytes) {
  if (bytes.size() < 28) return std::nullopt;
  ParsedWld wld;
  uint32_t* words[] = {&wld.magic,          &wld.version,           &wld.fragment_count, &wld.header_word_0C,
                       &wld.header_word_10, &wld.string_table_size, &wld.header_word_18};
  for (size_t i = 0; i < 7; ++i) *words[i] = GetU32(bytes, 4 * i);
  if (wld.string_table_size > bytes.size() - 28) return std::nullopt;
  Bytes table(bytes.begin() + 28, bytes.begin() + 28 + wld.string_table_size);
  Scramble(table.data(), table.size());
  wld.table.assign(table.begin(), table.end());
  size_t at = 28 + size_t{wld.string_table_size};
  for (uint32_t i = 0; i < wld.fragment_count; ++i) {
    if (bytes.size() - at < 8) return std::nullopt;
    const uint32_t size = GetU32(bytes, at);
    if (bytes.size() - at - 8 < size) return std::nullopt;
    wld.fragments.push_back({at, size, GetU32(bytes, at + 4),
                             Bytes(bytes.begin() + static_cast<long>(at + 8),
                                   bytes.begin() + static_cast<long>(at + 8 + size))});
    at += 8 + size_t{size};
  }
  wld.trailer.assign(bytes.begin() + static_cast<long>(at), bytes.end());
  return wld;
}

}  // namespace wld_test
