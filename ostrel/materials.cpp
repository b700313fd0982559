#include <cstdint>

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

// Pushes one material's frag data table, or gives false, pushing nothing,
// when its negative name_ref lies outside the string table.
bool PushFragData(lua_State* L, const wld::WldImage& image, const wld::WldFragment& fragment) {
  const bool named = Holds(fragment, wld::fragment_at::name_ref);
  const char* name = kUnnamedMaterial;
  if (named) {
    const int32_t name_ref = wld::ReadI32Le(fragment.head + wld::fragment_at::name_ref);
    if (name_ref < 0) {
      name = wld::FragmentName(image, name_ref);
      if (name == nullptr) return false;
    }
  }
  lua_createtable(L, 0, 0);
  if (named) {
    lua_pushstring(L, "name");
    lua_pushstring(L, name);
    lua_settable(L, -3);
  }
  // The writers take offsets up to INT32_MAX only; a flag word further into
  // the file is listed without one rather than with one they would refuse.
  const size_t offset = fragment.position + wld::material_at::flag;
  if (Holds(fragment, wld::material_at::flag) && offset <= INT32_MAX) {
    lua_pushstring(L, "offset");
    lua_pushinteger(L, static_cast<lua_Integer>(offset));
    lua_settable(L, -3);
  }
  for (const Word& word : kWords) {
    if (!Holds(fragment, word.at)) break;  // the fields lie in ascending order
    lua_pushstring(L, word.key);
    const uint8_t* field = fragment.head + word.at;
    if (word.is_float) {
      lua_pushnumber(L, static_cast<lua_Number>(wld::ReadF32Le(field)));
    } else {
      lua_pushinteger(L, static_cast<lua_Integer>(wld::ReadI32Le(field)));
    }
    lua_settable(L, -3);
  }
  return true;
}

// What a listing holds; it lives outside the protected call in which Lua
// builds the tables, so a Lua error there never skips its destructor.
struct Listing {
  wld::WldImage image;
  bool within_limits = true;
};

// Runs under lua_pcall with the Listing as its argument and gives the list.
int PushListing(lua_State* L) {
  Listing& listing = *static_cast<Listing*>(lua_touserdata(L, 1));
  listing.within_limits = PushMaterialList(L, listing.image);
  return 1;
}

}  // namespace

bool PushMaterialList(lua_State* L, const wld::WldImage& image) {
  lua_createtable(L, 0, 0);
  lua_Integer listed = 0;
  return wld::WalkFragments(image, [&](const wld::WldFragment& fragment) {
    if (fragment.fragment_type != wld::kMaterialFragment) return true;
    lua_pushinteger(L, listed + 1);
    if (!PushFragData(L, image, fragment)) return false;
    lua_settable(L, -3);
    ++listed;
    return true;
  });
}

int LoadWLD(lua_State* L) {
  return wld::ListWldFile<Listing>(L, PushListing, 1, kOstrelTexts);
}
