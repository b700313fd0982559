// The rewrite and the texture-set copy written out a second time, literally and on their
// own (the builder's key and byte helpers, nothing of wld/ or quenby/), for
// files of the usual shapes: names of copied fragments of exactly 9, 16
// and 13 characters, bodies of exactly 24, 16, 12 and 36 bytes, a string
// table of at least 2 bytes whose last 2 bytes belong to no name. What
// CopyTextureSet writes is compared with this on many random files.
#pragma once

#include <optional>
#include <string>

#include "tests/support/wld_builder.h"

namespace wld_test {

// The file that CopyTextureSet(path, code, highIds) writes, for a high id
// entry of entry (nullopt: missing or not numeric) from -1 to 98.
Bytes ReferenceCopy(const Bytes& file, const std::string& code, std::optional<int> entry);

}  // namespace wld_test
