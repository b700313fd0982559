#include "bench/synthetic_wld.h"

#include <algorithm>
#include <random>

namespace wld_bench {
namespace {

constexpr uint32_t kPrefixes = 1000;  // model prefixes aaa, aab, ...
constexpr uint32_t kIds = 50;         // texture ids 00 to 49 per prefix

// Types that the tools walk over without looking in.
constexpr uint32_t kOtherTypes[] = {0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x1B,
                                    0x1C, 0x21, 0x22, 0x26, 0x29, 0x2A, 0x2D, 0x31, 0x32, 0x33};
constexpr uint32_t kMeshType = 0x36;

std::string Prefix(uint32_t n) {
  return {static_cast<char>('a' + n / 676 % 26), static_cast<char>('a' + n / 26 % 26), static_cast<char>('a' + n % 26)};
}

std::string TwoDigits(uint32_t n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

SyntheticWld MakeSyntheticWld(uint32_t sets) {
  std::mt19937 random(20240601);
  auto uniform = [&](uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random); };
  wld_test::WldBuilder wld;
  wld.AddName("");
  SyntheticWld out;
  out.sets = sets;
  wld_test::Bytes body;
  for (uint32_t set = 0; set < sets; ++set) {
    for (uint32_t other = uniform(0, 60); other != 0; --other) {
      const bool mesh = uniform(0, 99) < 15;
      body.resize(mesh ? uniform(100, 500) : uniform(4, 96));
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(random());
      // A quarter of them are named; the rest carry name_ref 0.
      const int32_t name_ref = uniform(0, 3) == 0 ? wld.AddName("OBJ" + std::to_string(wld.FragmentsAdded()) + "_DMSPRITEDEF") : 0;
      for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(static_cast<uint32_t>(name_ref) >> (8 * i));
      wld.AddFragment(mesh ? kMeshType : kOtherTypes[uniform(0, std::size(kOtherTypes) - 1)], body);
    }
    const std::string prefix = Prefix(set % kPrefixes);
    const uint32_t id_number = set / kPrefixes % kIds;
    const std::string id = TwoDigits(id_number);
    if (set % kPrefixes == 0) out.high_id = std::max(out.high_id, static_cast<int>(id_number));
    const std::string stem = prefix + "de" + id + "gh";  // 9 characters
    const uint32_t bitmap = wld.AddBitmapName(stem);
    uint32_t texture = wld.AddTexture(stem + "ijklmno", bitmap);
    if (uniform(0, 9) == 0) texture = wld.AddTexture(stem + "ijklmnp", texture);  // an animated one
    const uint32_t texref = wld.AddTextureReference(wld.AddName(stem + "_TR"), texture);
    wld_test::MaterialWords words;
    words.header_flag = 0x00000002;
    words.flag = static_cast<int32_t>(uniform(0, 3) == 0 ? 0x80000017u : 0x80000001u);
    words.float1 = 0.75f;
    words.float2 = 1.0f;
    words.material_ref = texref;
    const uint32_t material = wld.AddMaterial(stem + "ijkl", words);
    if (set == 0) out.first_flag_offset = static_cast<uint32_t>(wld.FragmentPosition(material) + 16);
    ++out.materials;
  }
  wld.AddTableBytes(std::string(2, '\0'));
  out.fragments = wld.FragmentsAdded();
  out.bytes = wld.Build();
  out.prefix = Prefix(0);
  out.code = out.prefix + TwoDigits(0);
  return out;
}

}  // namespace wld_bench
