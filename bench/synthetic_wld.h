// Synthetic WLD files for the benchmarks, made with the test builder: runs
// of fragments of other types (small records and larger mesh-like ones,
// some of them named) between texture sets of the usual shape (bitmap name,
// texture, sometimes a second texture, texture reference, material).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/wld_builder.h"

namespace wld_bench {

struct SyntheticWld {
  wld_test::Bytes bytes;
  uint32_t fragments = 0;
  uint32_t sets = 0;
  uint32_t materials = 0;
  // The first set's code (every 50,000th set carries it again), and the
  // highest texture id of its model prefix.
  std::string code;
  std::string prefix;
  int high_id = 0;
  // The "offset" of the first material's flag word.
  uint32_t first_flag_offset = 0;
};

// sets texture sets with, on average, 30 other fragments before each; the
// same sets always give the same bytes.
SyntheticWld MakeSyntheticWld(uint32_t sets);

}  // namespace wld_bench
