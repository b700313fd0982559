#include "wld/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

namespace wld {

void* AllocateLarge(size_t n) {
  if (n < kLargeBlockThreshold) return std::malloc(n);
  const size_t length = MappedLength(n);
  if (length < n) return nullptr;
  // One huge page more than needed, so that an aligned run of `length`
  // bytes lies inside; what lies around it is given back.
  const size_t reserved = length + kHugePageSize;
  void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~uintptr_t{kHugePageSize - 1};
  if (aligned != start) munmap(mapped, aligned - start);
  const uintptr_t end = start + reserved;
  if (aligned + length != end) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  // Advice only: a kernel without transparent huge pages keeps 4 KiB ones.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* block, size_t n) {
  if (block == nullptr) return;
  if (n < kLargeBlockThreshold) {
    std::free(block);
    return;
  }
  munmap(block, MappedLength(n));
}

}  // namespace wld
