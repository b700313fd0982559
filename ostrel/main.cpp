#include "host/host.h"
#include "ostrel/natives.h"

// Ostrel reads no command line: everything it does is main.lua's.
int main() {
  static constexpr NativeFunction kGlobals[] = {
      {"LoadWLD", LoadWLD},
      {"WriteFlag", WriteFlag},
      {"WriteEditedBinary", WriteEditedBinary},
  };
  return RunHost(kGlobals, true);
}
