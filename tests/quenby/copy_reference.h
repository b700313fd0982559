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

// What CopyTextureSet(path, code, highIds) does with the file, for a high
// id entry of entry (nullopt: missing or not numeric) from -1 to 98: the
// new id is one above the larger of the entry and the highest id of the
// code's model among the file's bitmap names; a code that no bitmap name
// carries, or an id past 99, leaves the file as it was.
struct ReferenceResult {
  enum Kind { kCopied, kNoSet, kIdTooHigh } kind;
  Bytes file;  // as written, or the input
};
ReferenceResult ReferenceCopyResult(const Bytes& file, const std::string& code, std::optional<int> entry);

// The file that the call leaves.
inline Bytes ReferenceCopy(const Bytes& file, const std::string& code, std::optional<int> entry) {
  return ReferenceCopyResult(file, code, entry).file;
}

}  // namespace wld_test
