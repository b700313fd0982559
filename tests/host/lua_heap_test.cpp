// The interpreter's heap: blocks keep their bytes when Lua resizes them
// across the heap's kinds of block, and a state on it runs Lua as usual.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/lua_heap.h"

namespace {

void Fill(void* block, size_t n, uint8_t seed) {
  auto* bytes = static_cast<uint8_t*>(block);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
}

bool Holds(const void* block, size_t n, uint8_t seed) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] != static_cast<uint8_t>(seed + i * 13)) return false;
  }
  return true;
}

// Sizes within and across the small classes, the ordinary heap and the
// huge pages, up and down; the leak checker sees that every block that
// leaves the ordinary heap is released.
TEST(LuaHeap, ResizedBlocksKeepTheirBytesAcrossEveryKind) {
  const size_t steps[] = {1,   16,   17,   1024, 1025,      4096,      1 << 20, (1 << 20) + 1, 3 << 20,
                          5 << 20, 2 << 20, 2000, 1024, 7, (1 << 20) - 1, 100};
  LuaHeap heap;
  void* block = LuaHeap::Allocate(&heap, nullptr, 0, steps[0]);
  ASSERT_NE(nullptr, block);
  Fill(block, steps[0], 1);
  for (size_t i = 1; i < std::size(steps); ++i) {
    const size_t old_size = steps[i - 1], new_size = steps[i];
    block = LuaHeap::Allocate(&heap, block, old_size, new_size);
    ASSERT_NE(nullptr, block) << new_size;
    const size_t kept = std::min(old_size, new_size);
    EXPECT_TRUE(Holds(block, kept, static_cast<uint8_t>(i))) << old_size << " to " << new_size;
    Fill(block, new_size, static_cast<uint8_t>(i + 1));
  }
  EXPECT_EQ(nullptr, LuaHeap::Allocate(&heap, block, steps[std::size(steps) - 1], 0));
}

// Small blocks that are freed are handed out again, each to one owner.
TEST(LuaHeap, FreedSmallBlocksAreReusedAndNeverShared) {
  LuaHeap heap;
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) blocks.push_back(LuaHeap::Allocate(&heap, nullptr, 0, 40));
  for (size_t i = 0; i < blocks.size(); i += 2) LuaHeap::Allocate(&heap, blocks[i], 40, 0);
  std::set<void*> freed;
  for (size_t i = 0; i < blocks.size(); i += 2) freed.insert(blocks[i]);
  std::vector<void*> again;
  for (int i = 0; i < 500; ++i) again.push_back(LuaHeap::Allocate(&heap, nullptr, 0, 33));  // the same class
  EXPECT_EQ(freed, std::set<void*>(again.begin(), again.end()));
  for (size_t i = 1; i < blocks.size(); i += 2) Fill(blocks[i], 40, static_cast<uint8_t>(i));
  for (void* block : again) Fill(block, 33, 0);
  for (size_t i = 1; i < blocks.size(); i += 2) EXPECT_TRUE(Holds(blocks[i], 40, static_cast<uint8_t>(i)));
}

TEST(LuaHeap, AStateOnItRunsLuaAndCollectsItsGarbage) {
  LuaHeap heap;
  lua_State* L = NewLuaState(heap);
  ASSERT_NE(nullptr, L);
  luaL_openlibs(L);
  const char* chunk = R"(
    local total = 0
    for round = 1, 5 do
      local list = {}
      for i = 1, 20000 do list[i] = {name = "m" .. i, offset = i, big = string.rep("x", i % 3000)} end
      for i = 1, #list, 97 do total = total + #list[i].name + #list[i].big end
      list = nil
      collectgarbage()
    end
    return total
  )";
  ASSERT_EQ(0, luaL_loadstring(L, chunk));
  ASSERT_EQ(0, lua_pcall(L, 0, 1, 0)) << lua_tostring(L, -1);
  double expected = 0;
  for (int i = 1; i <= 20000; i += 97) expected += static_cast<double>(std::to_string(i).size() + 1 + i % 3000);
  EXPECT_EQ(5 * expected, lua_tonumber(L, -1));
  lua_close(L);
}

}  // namespace
