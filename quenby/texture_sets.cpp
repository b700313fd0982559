#include "quenby/texture_sets.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "wld/image.h"
#include "wld/lua_error.h"

namespace {

// atoi over the at most two characters of a texture id, with the C locale's
// blanks: the program's locale is the toolkit's, and must not change a code.
int32_t ReadTextureId(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int32_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + (*s - '0');
  return negative ? -value : value;
}

// The code's five bytes as one number: codes hold no NUL before their end
// and only NULs after it, so equal keys are equal codes.
uint64_t CodeKey(const TextureSetCode& code) {
  uint64_t key = 0;
  std::memcpy(&key, code.text, 5);
  return key;
}

// What a listing holds; it lives outside the protected call in which Lua
// builds the tables, so a Lua error there never skips its destructor.
struct Listing {
  wld::LockedFile file;
  wld::WldImage image;
  std::unordered_set<uint64_t> listed;
  wld::WldError walked = wld::WldError::kNone;
};

// Of a bitmap-name fragment the listing reads its head and name_ref, of
// every other fragment its head only.
size_t ReadOfFragment(const wld::WldFragment& fragment) {
  return fragment.fragment_type == wld::kBitmapNameFragment ? wld::fragment_at::name_ref + 4 : 0;
}

// Runs under lua_pcall with the Listing as its argument and gives the high
// id table and the code list. Only Lua's allocation can fail in here; a file
// found outside the limits is reported through the Listing.
int PushTextureSets(lua_State* L) {
  Listing& listing = *static_cast<Listing*>(lua_touserdata(L, 1));
  lua_createtable(L, 0, 0);
  const int high_ids = lua_gettop(L);
  lua_createtable(L, 0, 0);
  const int codes = lua_gettop(L);
  lua_Integer listed = 0;
  bool out_of_memory = false;

  listing.walked = wld::WalkFragments(listing.image, ReadOfFragment, [&](const wld::WldFragment& fragment) {
    if (fragment.fragment_type != wld::kBitmapNameFragment) return true;
    if (!wld::BodyHolds(fragment, 4)) return false;  // only name_ref is read
    const char* name =
        wld::FragmentName(listing.image, wld::ReadI32Le(fragment.head + wld::fragment_at::name_ref));
    if (name == nullptr) return false;
    const TextureSetCode code = MakeTextureSetCode(name);
    try {  // no C++ exception may cross the interpreter's C frames
      if (!listing.listed.insert(CodeKey(code)).second) return true;
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return false;
    }
    lua_pushinteger(L, ++listed);
    lua_pushlstring(L, code.text, code.length);
    lua_rawset(L, codes);
    lua_pushlstring(L, code.text, code.prefix_length);
    lua_pushvalue(L, -1);
    lua_rawget(L, high_ids);
    const bool raise = lua_isnil(L, -1) || lua_tointeger(L, -1) < code.texture_id;
    lua_pop(L, 1);
    if (raise) {
      lua_pushinteger(L, static_cast<lua_Integer>(code.texture_id));
      lua_rawset(L, high_ids);
    } else {
      lua_pop(L, 1);
    }
    return true;
  });
  if (out_of_memory) {
    lua_pushliteral(L, "not enough memory");
    return lua_error(L);
  }
  return 2;
}

}  // namespace

TextureSetCode MakeTextureSetCode(const char* name) {
  char at[7] = {};
  for (int i = 0; i < 7 && name[i] != '\0'; ++i) at[i] = name[i];
  TextureSetCode code = {{at[0], at[1], at[2], at[5], at[6], '\0'}, 0, 0, 0};
  code.length = static_cast<uint8_t>(std::strlen(code.text));
  code.prefix_length = std::min<uint8_t>(code.length, 3);
  // A NUL inside the five leaves only NULs after it (they come from past
  // the name's end), so this reads the id characters or nothing.
  code.texture_id = ReadTextureId(code.text + 3);
  return code;
}

int GetTextureSets(lua_State* L) {
  return wld::ListWldFile<Listing>(L, PushTextureSets, 2, kQuenbyTexts);
}
