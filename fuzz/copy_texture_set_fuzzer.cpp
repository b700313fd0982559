// CopyTextureSet over any file, called as the script calls it: with a code
// and the high id table that GetTextureSets gave for the file (or, when it
// does not list, a code of its own and an empty table). A refusal leaves the
// file as it was. A copy leaves a well-formed file: the input's header words
// and fragments byte for byte, then the copies, each of a copied type and
// its name inside the new table, then the closing word; and a file that
// listed lists again, with the codes it had first and in their order.
#include "fuzz/harness.h"
#include "quenby/texture_sets.h"

namespace {

using wld_fuzz::Bytes;
using wld_fuzz::Fail;

bool IsRefusal(const std::string& error) {
  return wld_fuzz::IsArgError(error, 1, "File is not a valid WLD file") ||
         wld_fuzz::IsArgError(error, 2, "texture-set code must have 5 characters") ||
         wld_fuzz::IsArgError(error, 2, "no texture set carries this code") ||
         wld_fuzz::IsArgError(error, 2, "this model can't have any more textures (id is 2 digits)") ||
         wld_fuzz::IsArgError(error, 3, "invalid high id entry (must be -1 or more)");
}

void CheckCopy(const Bytes& input, const Bytes& output) {
  const std::optional<wld_test::ParsedWld> in = wld_test::ParseWld(input);
  const std::optional<wld_test::ParsedWld> out = wld_test::ParseWld(output);
  if (!in) Fail("a file whose fragments do not lie within it was copied");
  if (!out) Fail("the copy's fragments do not lie within it");
  if (out->magic != in->magic || out->version != (in->version & ~1u) || out->header_word_0C != in->header_word_0C ||
      out->header_word_10 != in->header_word_10 || out->header_word_18 != in->header_word_18) {
    Fail("the copy's header words differ");
  }
  if (out->fragment_count < in->fragment_count) Fail("the copy lost fragments");
  for (uint32_t i = 0; i < in->fragment_count; ++i) {
    const wld_test::ParsedFragment& a = in->fragments[i];
    const wld_test::ParsedFragment& b = out->fragments[i];
    if (a.fragment_size != b.fragment_size || a.type != b.type || a.body != b.body) Fail("a kept fragment changed");
  }
  for (uint32_t i = in->fragment_count; i < out->fragment_count; ++i) {
    const wld_test::ParsedFragment& copy = out->fragments[i];
    const bool renamed = copy.type == wld_test::kBitmapName || copy.type == wld_test::kTexture ||
                         copy.type == wld_test::kMaterial;
    if (!renamed && copy.type != wld_test::kTextureReference) Fail("a copy of a type that is not copied");
    if (renamed && copy.body.size() >= 4 && !out->Name(static_cast<int32_t>(wld_test::GetU32(copy.body, 0)))) {
      Fail("a copy's new name does not lie within the table");
    }
  }
  if (out->trailer != Bytes{0xFF, 0xFF, 0xFF, 0xFF}) Fail("the copy does not end with the closing word");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  wld_fuzz::WriteInput(data, size);
  const wld_fuzz::Lua lua;
  lua_State* L = lua.get();
  const std::string& path = wld_fuzz::InputPath();
  std::string error;

  // The listing leaves the high id table at index 1 (codes at 2).
  lua_pushcfunction(L, GetTextureSets);
  lua_pushstring(L, path.c_str());
  const bool listed = wld_fuzz::Call(L, 1, 2, error);
  std::vector<std::string> codes;
  if (listed) {
    codes = wld_fuzz::ListedCodes(L, 1, 2);
  } else {
    lua_newtable(L);
  }
  const std::string code = codes.empty() ? "abc01" : codes[size % codes.size()];

  lua_pushcfunction(L, CopyTextureSet);
  lua_pushstring(L, path.c_str());
  lua_pushlstring(L, code.data(), code.size());
  lua_pushvalue(L, 1);
  if (!wld_fuzz::Call(L, 3, 0, error)) {
    if (!IsRefusal(error)) Fail("CopyTextureSet raised " + error);
    if (wld_test::ReadFile(path) != input) Fail("a refused copy changed the file");
    return 0;
  }
  CheckCopy(input, wld_test::ReadFile(path));

  if (listed) {
    lua_settop(L, 0);
    lua_pushcfunction(L, GetTextureSets);
    lua_pushstring(L, path.c_str());
    if (!wld_fuzz::Call(L, 1, 2, error)) Fail("the copy does not list: " + error);
    const std::vector<std::string> again = wld_fuzz::ListedCodes(L, 1, 2);
    if (again.size() < codes.size() || !std::equal(codes.begin(), codes.end(), again.begin())) {
      Fail("the copy lists other codes first");
    }
  }
  return 0;
}
