#include <cstdint>
#include <iterator>

#include "ostrel/natives.h"

namespace {

// Whether the 4-byte field at `at` (counted from the fragment's first byte)
// lies inside the fragment. A short material is listed only as far as it
// goes, so this decides which keys its table gets.
bool Holds(const wld::WldFragment& fragment, size_t at) {
  return wld::BodyHolds(fragment, static_cast<uint32_t>(at + 4 - wld::kFragmentHeadSize));
}

// The words listed after "name" and "offset", in the order of the table's keys.
struct Word {
  const char* key;
  size_t at;
  bool is_float;
};
constexpr Word kWords[] = {
    {"header_flag", wld::material_at::header_flag, false},
    {"flag", wld::material_at::flag, false},
    {"other_flag", wld::material_at::other_flag, false},
    {"float1", wld::material_at::float1, true},
    {"float2", wld::material_at::float2, true},
    {"pair_u", wld::material_at::pair_u, false},
    {"pair_f", wld::material_at::pair_f, true},
};
constexpr int kKeys = 2 + static_cast<int>(std::size(kWords));

// Of a material the listing reads the fields up to pair_f, as far as its
// body goes; of every other fragment its head only.
size_t ReadOfFragment(const wld::WldFragment& fragment) {
  return fragment.fragment_type == wld::kMaterialFragment ? wld::material_at::pair_f + 4 : 0;
}

// Pushes the keys, in the order of the table's keys: "name", "offset",
// then kWords'; each table takes its keys from there instead of making
// them anew. Gives the stack index of "name".
int PushKeys(lua_State* L) {
  lua_pushliteral(L, "name");
  const int keys = lua_gettop(L);
  lua_pushliteral(L, "offset");
  for (const Word& word : kWords) lua_pushstring(L, word.key);
  return keys;
}

// Pushes one material's frag data table, or gives false, pushing nothing,
// when its negative name_ref lies outside the string table.
bool PushFragData(lua_State* L, int keys, const wld::WldImage& image, const wld::WldFragment& fragment) {
  const bool named = Holds(fragment, wld::fragment_at::name_ref);
  const char* name = kUnnamedMaterial;
  if (named) {
    const int32_t name_ref = wld::ReadI32Le(fragment.head + wld::fragment_at::name_ref);
    if (name_ref < 0) {
      name = wld::FragmentName(image, name_ref);
      if (name == nullptr) return false;
    }
  }
  // The writers take offsets up to INT32_MAX only; a flag word further into
  // the file is listed without one rather than with one they would refuse.
  const uint64_t offset = fragment.position + wld::material_at::flag;
  const bool has_offset = Holds(fragment, wld::material_at::flag) && offset <= INT32_MAX;
  // A table of all nine keys is made with room for them, so that it is not
  // grown five times on the way; the keys go in in the same order, so it
  // holds them in the same places (and pairs gives them in the same
  // order) as one grown key by key.
  const bool whole = named && has_offset && Holds(fragment, wld::material_at::pair_f);
  // Each key is pushed from where PushKeys left it, then its value, then
  // the pair is stored.
  lua_createtable(L, 0, whole ? kKeys : 0);
  if (named) {
    lua_pushvalue(L, keys);
    lua_pushstring(L, name);
    lua_rawset(L, -3);
  }
  if (has_offset) {
    lua_pushvalue(L, keys + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(offset));
    lua_rawset(L, -3);
  }
  int key = keys + 2;
  for (const Word& word : kWords) {
    if (!Holds(fragment, word.at)) break;  // the fields lie in ascending order
    lua_pushvalue(L, key++);
    const uint8_t* field = fragment.head + word.at;
    if (word.is_float) {
      lua_pushnumber(L, static_cast<lua_Number>(wld::ReadF32Le(field)));
    } else {
      lua_pushinteger(L, static_cast<lua_Integer>(wld::ReadI32Le(field)));
    }
    lua_rawset(L, -3);
  }
  return true;
}

// What a listing holds; it lives outside the protected call in which Lua
// builds the tables, so a Lua error there never skips its destructor.
struct Listing {
  wld::LockedFile file;
  wld::WldImage image;
  wld::WldError walked = wld::WldError::kNone;
};

// Runs under lua_pcall with the Listing as its argument and gives the list
// of the image's frag data tables. Only Lua's allocation can fail in here;
// a file found outside what can be listed (fragments past its end, a name
// outside the string table) is reported through the Listing.
int PushListing(lua_State* L) {
  Listing& listing = *static_cast<Listing*>(lua_touserdata(L, 1));
  const int keys = PushKeys(L);
  lua_createtable(L, 0, 0);
  int listed = 0;
  listing.walked = wld::WalkFragments(listing.image, ReadOfFragment, [&](const wld::WldFragment& fragment) {
    if (fragment.fragment_type != wld::kMaterialFragment) return true;
    if (!PushFragData(L, keys, listing.image, fragment)) return false;
    lua_rawseti(L, -2, ++listed);
    return true;
  });
  return 1;
}

}  // namespace

int LoadWLD(lua_State* L) {
  return wld::ListWldFile<Listing>(L, PushListing, 1, kOstrelTexts);
}
