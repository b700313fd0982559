#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "quenby/texture_sets.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

using wld_test::Bytes;
using wld_test::WldBuilder;

TEST(TextureSetCode, TakesCharacters0To2And5To6ReadingTheIdAsAtoiDoes) {
  struct Case {
    const char* name;
    const char* code;
    int prefix_length;
    int32_t texture_id;
  };
  const Case cases[] = {
      {"abcde01gh", "abc01", 3, 1},
      {"abcde99", "abc99", 3, 99},
      {"abcde00", "abc00", 3, 0},
      {"ABCde01", "ABC01", 3, 1},
      {"abcde7x", "abc7x", 3, 7},    // digit, then a letter
      {"abcdex7", "abcx7", 3, 0},    // a letter first
      {"abcde 7", "abc 7", 3, 7},    // a blank is skipped
      {"abcde\t7", "abc\t7", 3, 7},
      {"abcde-7", "abc-7", 3, -7},
      {"abcde+7", "abc+7", 3, 7},
      {"abcde--", "abc--", 3, 0},
      {"abcde- ", "abc- ", 3, 0},
      {"abcde\xA0" "7", "abc\xA0" "7", 3, 0},  // not a blank in the C locale
      {"abcde7", "abc7", 3, 7},      // 6 characters
      {"abcdef", "abcf", 3, 0},
      {"abcde", "abc", 3, 0},        // 5 characters
      {"abcd", "abc", 3, 0},         // shorter: past the NUL counts as NUL
      {"ab", "ab", 2, 0},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    const TextureSetCode code = MakeTextureSetCode(c.name);
    EXPECT_STREQ(c.code, code.text) << c.name;
    EXPECT_EQ(std::string(c.code).size(), code.length) << c.name;
    EXPECT_EQ(c.prefix_length, code.prefix_length) << c.name;
    EXPECT_EQ(c.texture_id, code.texture_id) << c.name;
    EXPECT_EQ(0, code.text[3] == '\0' ? code.text[4] : 0) << "only NULs after the end: " << c.name;
  }
}

class GetTextureSetsTest : public ::testing::Test {
 protected:
  GetTextureSetsTest() {
    lua.SetGlobal("GetTextureSets", GetTextureSets);
    lua.SetGlobal("path", path());
  }
  std::string path() const { return (dir / "test.wld").string(); }

  // The two results as "<high id table> <code list>", or "error: ...".
  std::string List(const Bytes& file) {
    wld_test::WriteFile(path(), file);
    return lua.Run("local h, c = GetTextureSets(path) return describe(h) .. ' ' .. describe(c)");
  }

  wld_test::TempDir dir;
  wld_test::LuaState lua;
};

struct Row {
  uint32_t type;
  const char* name;
};

Bytes FileOf(const std::vector<Row>& rows) {
  WldBuilder wld;
  for (const Row& row : rows) wld.AddFragment(row.type, wld_test::BitmapNameBody(wld.AddName(row.name)));
  return wld.Build();
}

TEST_F(GetTextureSetsTest, ListsDistinctCodesInFileOrderWithTheHighestIdPerPrefix) {
  const std::vector<Row> rows = {
      {0x03, "abcde01gh"},         // new: abc01, abc = 1
      {0x04, "abcde01ghijklmno"},  // not a bitmap name
      {0x03, "abcxy03zz"},         // new: abc03, abc = 3
      {0x03, "qrstu02mn"},         // new: qrs02, qrs = 2
      {0x03, "abcpq01rs"},         // abc01 again: no change
      {0x03, "abcde02gh"},         // new: abc02, abc stays 3
  };
  EXPECT_EQ(R"({"abc"=3,"qrs"=2} ["abc01","abc03","qrs02","abc02"])", List(FileOf(rows)));
}

TEST_F(GetTextureSetsTest, FollowsTheListingRules) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    const char* listing;
  };
  const Case cases[] = {
      {"no fragments", {}, "[] []"},
      {"no bitmap names", {{0x04, "abcde01gh"}, {0x30, "abcde01gh"}}, "[] []"},
      {"file order, not sorted", {{0x03, "abcde02gh"}, {0x03, "abcde01gh"}}, R"({"abc"=2} ["abc02","abc01"])"},
      {"the first code sets the entry, 00 too", {{0x03, "abcde00gh"}}, R"({"abc"=0} ["abc00"])"},
      {"-7 is replaced by a later id", {{0x03, "abcde-7gh"}, {0x03, "abcde05gh"}},
       R"({"abc"=5} ["abc-7","abc05"])"},
      {"a lower id leaves the entry", {{0x03, "abcde05gh"}, {0x03, "abcde-7gh"}},
       R"({"abc"=5} ["abc05","abc-7"])"},
      {"case counts", {{0x03, "abcde01gh"}, {0x03, "ABCde01gh"}}, R"({"ABC"=1,"abc"=1} ["abc01","ABC01"])"},
      {"characters 3, 4 and 7 on play no part", {{0x03, "abcde01gh"}, {0x03, "abcxy01zzzz"}},
       R"({"abc"=1} ["abc01"])"},
      {"6 and 5 characters", {{0x03, "abcde7"}, {0x03, "qrstu"}}, R"({"abc"=7,"qrs"=0} ["abc7","qrs"])"},
      {"shorter names", {{0x03, "ab"}, {0x03, ""}}, R"({""=0,"ab"=0} ["ab",""])"},
      {"type compared as a whole word", {{0x103, "abcde01gh"}, {0x0303, "abcde02gh"}}, "[] []"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.listing, List(FileOf(c.rows))) << c.what;
}

TEST_F(GetTextureSetsTest, ANameRefOf0NamesTheTablesFirstName) {
  WldBuilder wld;
  wld.AddName("abcde04gh");
  wld.AddFragment(0x03, wld_test::BitmapNameBody(0));
  EXPECT_EQ(R"({"abc"=4} ["abc04"])", List(wld.Build()));
}

TEST_F(GetTextureSetsTest, ReadsOnlyTheNameRefOfBitmapNames) {
  WldBuilder wld;
  wld.AddFragment(0x04, Bytes());     // shorter than its body, never read
  wld.AddFragment(0x30, Bytes(3));
  const Bytes body = wld_test::BitmapNameBody(wld.AddName("abcde01gh"));
  wld.AddFragment(0x03, 4, Bytes(body.begin(), body.begin() + 4));
  EXPECT_EQ(R"({"abc"=1} ["abc01"])", List(wld.Build()));
}

TEST_F(GetTextureSetsTest, LeavesTheFileAsItWas) {
  WldBuilder wld;
  wld.version = wld_test::kVersion2 | 1;
  wld.AddBitmapName("abcde01gh");
  wld.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF});
  const Bytes file = wld.Build();
  EXPECT_EQ(R"({"abc"=1} ["abc01"])", List(file));
  EXPECT_EQ(file, wld_test::ReadFile(path()));
}

TEST_F(GetTextureSetsTest, RefusesEveryFileOutsideTheLimits) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // A file with two good sets before the fault, so that a partial list would show.
  auto with = [](auto fault) {
    WldBuilder wld;
    wld.AddBitmapName("abcde01gh");
    wld.AddBitmapName("qrstu02gh");
    fault(wld);
    return wld.Build();
  };
  Bytes cut = with([](WldBuilder&) {});
  cut.resize(cut.size() - 1);
  const Case cases[] = {
      {"shorter than the header", Bytes(20, 0)},
      {"wrong magic", with([](WldBuilder& w) { w.magic = 0; })},
      {"version off in bit 1", with([](WldBuilder& w) { w.version = wld_test::kVersion2 ^ 2; })},
      {"string table past the end", with([](WldBuilder& w) { w.string_table_size = 1000; })},
      {"more fragments claimed than there are", with([](WldBuilder& w) { w.fragment_count = 3; })},
      {"last fragment cut short", cut},
      {"name_ref positive", with([](WldBuilder& w) { w.AddFragment(0x03, wld_test::BitmapNameBody(1)); })},
      {"name_ref at the table's end",
       with([](WldBuilder& w) {
         w.AddFragment(0x03, wld_test::BitmapNameBody(-static_cast<int32_t>(w.TableSize())));
       })},
      {"name_ref of INT32_MIN", with([](WldBuilder& w) { w.AddFragment(0x03, wld_test::BitmapNameBody(INT32_MIN)); })},
      {"name without its NUL in the table",
       with([](WldBuilder& w) {
         const auto at = static_cast<int32_t>(w.TableSize());
         w.AddTableBytes("abcde03gh");
         w.AddFragment(0x03, wld_test::BitmapNameBody(-at));
       })},
      {"bitmap name too short for its name_ref",
       with([](WldBuilder& w) { w.AddFragment(0x03, 3, Bytes{0, 0, 0}); })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ("error: test:1: bad argument #1 to 'GetTextureSets' (File is not a valid WLD file)", List(c.file))
        << c.what;
  }
}

// A small file with every kind of fragment, which each test below spoils.
Bytes SampleFile() {
  WldBuilder wld;
  const uint32_t bitmap = wld.AddBitmapName("abcde01gh");
  const uint32_t texture = wld.AddTexture("abcde01ghijklmno", bitmap);
  wld.AddTextureReference(0, texture);
  wld.AddMaterial("abcde01ghijkl");
  wld.AddFragment(0x22, {1, 2, 3});
  wld.AddBitmapName("qrstu02mn");
  wld.AddBitmapName("abcde");
  return wld.Build();
}

TEST_F(GetTextureSetsTest, RefusesTheFileCutAtEveryLength) {
  const Bytes file = SampleFile();
  ASSERT_EQ(R"({"abc"=1,"qrs"=2} ["abc01","qrs02","abc"])", List(file));
  for (size_t length = 0; length < file.size(); ++length) {
    ASSERT_EQ("error: test:1: bad argument #1 to 'GetTextureSets' (File is not a valid WLD file)",
              List(Bytes(file.begin(), file.begin() + static_cast<long>(length))))
        << "cut to " << length << " bytes";
  }
}

// Corrupts sizes, counts, references and bytes at random (seeded): every
// outcome is a listing or the refusal, and nothing past the file is read
// (the address sanitizer checks that).
TEST_F(GetTextureSetsTest, ListsOrRefusesEveryCorruptedFile) {
  const Bytes file = SampleFile();
  std::mt19937 random(20240601);
  const uint32_t words[] = {0, 1, 3, 4, 24, 0x30, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF8, 0xFFFFFFF0};
  int listed = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string result = List(wld_test::Corrupted(file, random, words, 1 + round % 3));
    if (result.starts_with("error:")) {
      ASSERT_EQ("error: test:1: bad argument #1 to 'GetTextureSets' (File is not a valid WLD file)", result)
          << "round " << round;
    } else {
      ++listed;
    }
  }
  EXPECT_GT(listed, 0) << "some corruptions leave a file that still lists";
}

TEST_F(GetTextureSetsTest, RefusesAPathThatCannotBeRead) {
  lua.SetGlobal("folder", dir.path().string());
  EXPECT_EQ("error: test:1: bad argument #1 to 'GetTextureSets' (Could not open give path)",
            lua.Run("return GetTextureSets(path .. '.missing')"));
  EXPECT_EQ("error: test:1: bad argument #1 to 'GetTextureSets' (Could not open give path)",
            lua.Run("return GetTextureSets(folder)"));
}

TEST_F(GetTextureSetsTest, ChecksItsArgumentWithTheLibrarysCheck) {
  EXPECT_EQ("error: test:1: bad argument #1 to 'GetTextureSets' (string expected, got no value)",
            lua.Run("return GetTextureSets()"));
  EXPECT_EQ("error: test:1: bad argument #1 to 'GetTextureSets' (string expected, got table)",
            lua.Run("return GetTextureSets({})"));
  wld_test::WriteFile(path(), FileOf({{0x03, "abcde01gh"}}));
  EXPECT_EQ(R"({"abc"=1} ["abc01"])",
            lua.Run("local h, c = GetTextureSets(path, 1, {}) return describe(h) .. ' ' .. describe(c)"));
}

// Every allocation that Lua makes during the call fails in turn: each such
// call must end in Lua's memory error, and the image and the set of codes
// must still be released (the leak checker sees to that).
TEST(GetTextureSetsMemory, EveryFailedAllocationEndsInAMemoryErrorAndFreesEverything) {
  wld_test::TempDir dir;
  const std::string path = (dir / "test.wld").string();
  WldBuilder wld;
  for (int i = 0; i < 40; ++i) wld.AddBitmapName("m" + std::to_string(i % 7) + "xde" + std::to_string(10 + i) + "gh");
  wld_test::WriteFile(path, wld.Build());

  wld_test::LimitedAllocator allocator;
  wld_test::LuaState lua(allocator);
  lua_State* L = lua.get();
  bool listed = false;
  for (long budget = 0; !listed && budget < 100000; ++budget) {
    lua_pushcfunction(L, GetTextureSets);
    lua_pushstring(L, path.c_str());
    allocator.budget = budget;
    const int status = lua_pcall(L, 1, 2, 0);
    allocator.budget = -1;
    if (status == 0) {
      listed = true;
      lua_rawgeti(L, -1, 40);
      EXPECT_STREQ("m4x49", lua_tostring(L, -1));
    } else {
      ASSERT_STREQ("not enough memory", lua_tostring(L, -1)) << "budget " << budget;
    }
    lua_settop(L, 0);
  }
  EXPECT_TRUE(listed);
}

}  // namespace
