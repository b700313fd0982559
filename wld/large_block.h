// Memory for the few large blocks that a call keeps (a file's string table,
// the window that fragments are read through, the interpreter's heap). A
// block of 1 MiB or more is mapped on its own, aligned to 2 MiB and advised
// to use huge pages: the kernel fills a fresh 2 MiB page about ten times
// faster than the 512 pages of 4 KiB it would otherwise fault in one by one.
// Smaller blocks come from the ordinary heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace wld {

inline constexpr size_t kHugePageSize = size_t{2} << 20;
// From this size on a block is mapped with huge pages.
inline constexpr size_t kLargeBlockThreshold = size_t{1} << 20;

// The bytes mapped for a block of n bytes from the threshold on: n rounded
// up to whole huge pages (less than n when that overflows).
inline size_t MappedLength(size_t n) { return (n + kHugePageSize - 1) & ~(kHugePageSize - 1); }

// n bytes (not 0), or null when they cannot be had. The contents are not
// set.
void* AllocateLarge(size_t n);

// Releases a block of AllocateLarge; n is the size it was asked for.
void FreeLarge(void* block, size_t n);

// One block of AllocateLarge, released with its owner.
class LargeBlock {
 public:
  LargeBlock() = default;
  LargeBlock(LargeBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~LargeBlock() { Release(); }

  // Replaces the block with one of n bytes (n = 0: none); false, with no
  // block, when it cannot be had.
  bool Allocate(size_t n) {
    Release();
    if (n == 0) return true;
    data_ = static_cast<uint8_t*>(AllocateLarge(n));
    if (data_ != nullptr) size_ = n;
    return data_ != nullptr;
  }
  void Release() {
    if (data_ != nullptr) FreeLarge(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace wld
