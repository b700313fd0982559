// Writes examples/sample.wld, the small WLD file to try both programs on:
// five texture sets of three models, each a bitmap name, a texture, a
// texture reference and a material, with a fragment of another type among
// them. Built with the test suite's WLD builder, so every byte is ours.
//
//   cmake --build build --target make_sample
//   build/bin/make_sample examples/sample.wld
#include <cstdio>
#include <exception>
#include <string>

#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

struct Set {
  const char* model;  // 3 characters
  const char* id;     // 2 digits
  wld_test::MaterialWords words;
};

// Names of the usual lengths: bitmap name 9 characters, texture 16,
// material 13, each with the texture id at positions 5 and 6.
void AddSet(wld_test::WldBuilder& wld, const Set& set) {
  const std::string stem = std::string(set.model) + "ch" + set.id;
  const uint32_t bitmap = wld.AddBitmapName(stem + "sk");
  const uint32_t texture = wld.AddTexture(stem + "sk_texmap", bitmap);
  const uint32_t reference = wld.AddTextureReference(0, texture);
  wld_test::MaterialWords words = set.words;
  words.material_ref = reference;
  wld.AddMaterial(stem + "sk_mat", words);
}

wld_test::Bytes Sample() {
  wld_test::WldBuilder wld;
  wld.header_word_0C = 0;
  wld.header_word_10 = 0;
  wld.header_word_18 = 0;
  // A fragment of a type neither program touches, as real files have many.
  wld.AddFragment(0x35, wld_test::Bytes{0, 0, 0, 0});
  //               model  id   header_flag flag                     other_flag  float1 float2 ref pair_u pair_f
  AddSet(wld, {"abc", "01", {2, static_cast<int32_t>(0x80000017), 0x004E4E4E, 0.75f, 0.0f, 0, 0, 0.0f}});
  AddSet(wld, {"abc", "02", {2, 0x00000013, 0x004E4E4E, 0.75f, 0.0f, 0, 0, 0.0f}});
  AddSet(wld, {"qrs", "01", {0, 0x00000001, 0x00B2B2B2, 1.0f, 0.5f, 0, 1, 0.25f}});
  AddSet(wld, {"abc", "05", {2, static_cast<int32_t>(0x80000001), 0x004E4E4E, 0.6f, 0.1f, 0, 0, 0.0f}});
  AddSet(wld, {"xyz", "03", {0, 0x00000000, 0, 0.0f, 0.0f, 0, 0, 0.0f}});
  // Copies go in front of the string table's last two bytes.
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.wld\n");
    return 2;
  }
  try {
    wld_test::WriteFile(argv[1], Sample());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
