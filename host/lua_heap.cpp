#include "host/lua_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wld/large_block.h"

namespace {

// Each chunk is a run of huge pages; a state that stays small touches
// only the first of them.
constexpr size_t kChunkSize = size_t{32} << 20;

size_t SizeClass(size_t n) { return (n + 15) / 16 - 1; }

bool IsSmall(size_t n) { return n <= LuaHeap::kSmallLimit; }

// Whether a block of old_size bytes can stay where it is at new_size bytes.
bool FitsInPlace(size_t old_size, size_t new_size) {
  if (IsSmall(old_size) || IsSmall(new_size)) {
    return IsSmall(old_size) && IsSmall(new_size) && SizeClass(old_size) == SizeClass(new_size);
  }
  return old_size >= wld::kLargeBlockThreshold && new_size >= wld::kLargeBlockThreshold &&
         wld::MappedLength(old_size) == wld::MappedLength(new_size);
}

// What luaL_newstate does on an error outside any protected call.
int Panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}

}  // namespace

LuaHeap::~LuaHeap() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    wld::FreeLarge(chunks_, kChunkSize);
    chunks_ = next;
  }
}

void* LuaHeap::Allocate(void* heap, void* block, size_t old_size, size_t new_size) {
  LuaHeap& self = *static_cast<LuaHeap*>(heap);
  if (new_size == 0) {
    if (block != nullptr) self.Delete(block, old_size);
    return nullptr;
  }
  if (block == nullptr) return self.New(new_size);
  if (FitsInPlace(old_size, new_size)) return block;
  // Both in the ordinary heap: it may grow the block where it is.
  if (!IsSmall(old_size) && !IsSmall(new_size) && old_size < wld::kLargeBlockThreshold &&
      new_size < wld::kLargeBlockThreshold) {
    return std::realloc(block, new_size);
  }
  void* moved = self.New(new_size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(old_size, new_size));
  self.Delete(block, old_size);
  return moved;
}

void* LuaHeap::New(size_t n) { return IsSmall(n) ? TakeSmall(SizeClass(n)) : wld::AllocateLarge(n); }

void LuaHeap::Delete(void* block, size_t n) {
  if (!IsSmall(n)) {
    wld::FreeLarge(block, n);
    return;
  }
  FreeBlock* freed = static_cast<FreeBlock*>(block);
  freed->next = free_[SizeClass(n)];
  free_[SizeClass(n)] = freed;
}

void* LuaHeap::TakeSmall(size_t size_class) {
  if (FreeBlock* reused = free_[size_class]) {
    free_[size_class] = reused->next;
    return reused;
  }
  const size_t size = (size_class + 1) * kGrain;
  if (static_cast<size_t>(bump_end_ - bump_) < size) {
    // The rest of the old chunk is too small for this class; it goes
    // unused.
    auto* chunk = static_cast<Chunk*>(wld::AllocateLarge(kChunkSize));
    if (chunk == nullptr) return nullptr;
    chunk->next = chunks_;
    chunks_ = chunk;
    bump_ = reinterpret_cast<uint8_t*>(chunk) + kGrain;
    bump_end_ = reinterpret_cast<uint8_t*>(chunk) + kChunkSize;
  }
  void* block = bump_;
  bump_ += size;
  return block;
}

lua_State* NewLuaState(LuaHeap& heap) {
  lua_State* L = lua_newstate(LuaHeap::Allocate, &heap);
  if (L != nullptr) lua_atpanic(L, Panic);
  return L;
}
