#include "host/host.h"
#include "quenby/texture_sets.h"

// Quenby reads no command line: everything it does is main.lua's.
int main() {
  static constexpr NativeFunction kGlobals[] = {
      {"GetTextureSets", GetTextureSets},
      {"CopyTextureSet", CopyTextureSet},
  };
  return RunHost(kGlobals, false);
}
