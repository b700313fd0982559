// Quenby's native functions and the texture name layout they share.
#pragma once

#include <cstdint>
#include <optional>

#include <lua5.1/lua.hpp>

#include "wld/lua_error.h"

// A texture name's texture-set code: the name's characters 0, 1, 2, 5 and 6
// (model prefix, then texture id), where characters past the name's NUL
// count as NUL, so that short names give a short code and nothing past the
// name is read.
struct TextureSetCode {
  char text[6];           // ends at the first NUL among the five; all after it are NUL too
  uint8_t length;         // characters before that NUL, 0 to 5
  uint8_t prefix_length;  // the model prefix is the code's first prefix_length characters
  int32_t texture_id;     // what atoi reads from the code's character 3 on
};

TextureSetCode MakeTextureSetCode(const char* name);

// How both native functions word a file that does not load.
inline constexpr wld::WldTexts kQuenbyTexts = {"Could not open give path", "File is not a valid WLD file"};

// The new texture id that CopyTextureSet gives for a high id entry and the
// highest texture id that the file itself holds for the model (none when
// it holds no code of the model): one above the larger of the two, in two
// digits, so that a stale or empty table never makes an id the file has.
// An entry that is not numeric counts as 0; a number counts as
// lua_tointeger makes it here (toward zero), and every number that would
// give an id above 99 (99 and above, +inf) or below 00 (-2 and below,
// -inf, NaN) is refused, whatever its size; so is a file whose model
// already has the id 99.
struct NewTextureId {
  enum Kind { kId, kTooHigh, kTooLow } kind;
  char digits[2];  // for kId: "00" to "99"
};

NewTextureId NewTextureIdFor(bool numeric, double entry, std::optional<int32_t> file_highest = std::nullopt);

// GetTextureSets(path) -> high id table, list of texture-set codes.
int GetTextureSets(lua_State* L);

// CopyTextureSet(path, code, highIds).
int CopyTextureSet(lua_State* L);
