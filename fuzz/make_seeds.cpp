// Writes the seed corpus of the fuzzers into the folder given, made with the
// test builder: small files of the usual shapes and of the odd ones that the
// readers must take or refuse.
//   wld_fuzz_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

using wld_test::Bytes;
using wld_test::WldBuilder;

// A set of the usual shape: bitmap name, texture, texture reference and
// material, each referring to the one before.
void AddSet(WldBuilder& wld, const std::string& stem) {
  const uint32_t bitmap = wld.AddBitmapName(stem);
  const uint32_t texture = wld.AddTexture(stem + "ijklmno", bitmap);
  const uint32_t texref = wld.AddTextureReference(wld.AddName(stem + "_TR"), texture);
  wld_test::MaterialWords words;
  words.flag = static_cast<int32_t>(0x80000017u);
  words.material_ref = texref;
  wld.AddMaterial(stem + "ijkl", words);
}

Bytes EmptyTable() {
  WldBuilder wld;
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

Bytes OneSet() {
  WldBuilder wld;
  wld.AddFragment(0x22, {1, 2, 3, 4, 5, 6});
  AddSet(wld, "abcde01gh");
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

// Version 2 with bit 0 set; two sets of one code and one of another; an
// animated texture; fragments of other types inside a set.
Bytes TwoCodes() {
  WldBuilder wld;
  wld.version = wld_test::kVersion2 | 1;
  AddSet(wld, "abcde01gh");
  const uint32_t bitmap = wld.AddBitmapName("qrstu07mn");
  wld.AddFragment(0x15, {9, 9, 9, 9});
  const uint32_t first = wld.AddTexture("qrstu07mnijklmno", bitmap);
  const uint32_t second = wld.AddTexture("qrstu07mnijklmnp", first);
  wld.AddMaterial("qrstu07mnijkl", {.material_ref = wld.AddTextureReference(0, second)});
  AddSet(wld, "abcxy01zz");
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

// Shapes off the usual ones: a long bitmap name body, a short material, a
// material named by a positive name_ref, short names, a texture id of -5 and
// of 99, and a name that reaches into the table's last two bytes.
Bytes OddShapes() {
  WldBuilder wld;
  wld.AddFragment(wld_test::kBitmapName, wld_test::BitmapNameBody(wld.AddName("abcd"), "abcd.BMP"));
  Bytes long_body = wld_test::BitmapNameBody(wld.AddName("abcde-5gh"), "abcde-5gh.BMP");
  long_body.resize(30, 0x5A);
  wld.AddFragment(wld_test::kBitmapName, long_body);
  wld.AddTexture("abc", 2);
  Bytes short_material = wld_test::MaterialBody(wld.AddName("abcde-5ghijkl"), {.flag = -1});
  short_material.resize(12);
  wld.AddFragment(wld_test::kMaterial, short_material);
  wld.AddBitmapName("xyzzy99ab");
  wld.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(7, {.flag = 23}));
  wld.AddTableBytes("tail");
  wld.AddTableBytes(std::string(1, '\0'));
  return wld.Build();
}

// What a rewrite leaves: the closing word after the last fragment.
Bytes Rewritten() {
  WldBuilder wld;
  AddSet(wld, "mnopq03rs");
  AddSet(wld, "mnopq04rs");
  wld.AddTableBytes(std::string(2, '\0'));
  wld.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF});
  return wld.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wld_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"empty_table.wld", EmptyTable()}, {"one_set.wld", OneSet()},       {"two_codes.wld", TwoCodes()},
      {"odd_shapes.wld", OddShapes()},   {"rewritten.wld", Rewritten()},
  };
  for (const auto& seed : seeds) wld_test::WriteFile(folder / seed.name, seed.bytes);
  return 0;
}
