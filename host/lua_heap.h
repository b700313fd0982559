// The interpreter's heap. A listing of a large file builds hundreds of
// thousands of small tables; from the ordinary heap each fresh 4 KiB page of
// them costs the kernel a fault of its own. Here Lua's small blocks (tables,
// their nodes, strings, closures: nearly everything it allocates) come from
// chunks advised to use huge pages, one free list per size class of 16
// bytes. Lua gives every block's size back when it frees or resizes it, so
// the blocks carry no header. Larger blocks come from wld::AllocateLarge.
// Freed blocks are kept for reuse until the heap goes, after lua_close.
#pragma once

#include <cstddef>
#include <cstdint>

#include <lua5.1/lua.hpp>

class LuaHeap {
 public:
  LuaHeap() = default;
  ~LuaHeap();
  LuaHeap(const LuaHeap&) = delete;
  LuaHeap& operator=(const LuaHeap&) = delete;

  // A lua_Alloc; heap is the LuaHeap.
  static void* Allocate(void* heap, void* block, size_t old_size, size_t new_size);

  // Blocks up to this size are small.
  static constexpr size_t kSmallLimit = 1024;

 private:
  static constexpr size_t kGrain = 16;
  static constexpr size_t kClasses = kSmallLimit / kGrain;

  struct FreeBlock {
    FreeBlock* next;
  };
  struct Chunk {
    Chunk* next;  // the chunk's own first bytes
  };

  void* New(size_t n);
  void Delete(void* block, size_t n);
  void* TakeSmall(size_t size_class);

  FreeBlock* free_[kClasses] = {};
  uint8_t* bump_ = nullptr;  // the unused rest of the newest chunk
  uint8_t* bump_end_ = nullptr;
  Chunk* chunks_ = nullptr;
};

// A new Lua state on heap (which must outlive it), with the standard
// library's handling of an unprotected error: its message on standard
// error, then the end of the process. Null when it cannot be made.
lua_State* NewLuaState(LuaHeap& heap);
