#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "ostrel/natives.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

using wld_test::Bytes;
using wld_test::MaterialWords;
using wld_test::WldBuilder;

constexpr char kNotWld[] = "error: test:1: bad argument #1 to 'LoadWLD' (Given file is not a valid WLD file)";

class LoadWLDTest : public ::testing::Test {
 protected:
  LoadWLDTest() {
    lua.SetGlobal("LoadWLD", LoadWLD);
    lua.SetGlobal("path", path());
  }
  std::string path() const { return (dir / "test.wld").string(); }

  // Writes file and gives expression, evaluated with `list` bound to its
  // listing, or "error: ...".
  std::string List(const Bytes& file, const std::string& expression = "describe(list)") {
    wld_test::WriteFile(path(), file);
    return lua.Run("local list = LoadWLD(path) return " + expression);
  }

  wld_test::TempDir dir;
  wld_test::LuaState lua;
};

// A builder whose string table begins with an empty name, so that every
// name added after it has a negative name_ref (0 is listed as "<Unnamed>").
WldBuilder Builder() {
  WldBuilder wld;
  wld.AddName("");
  return wld;
}

std::string Offset(const WldBuilder& wld, uint32_t n) { return std::to_string(wld.FragmentPosition(n) + 16); }

TEST_F(LoadWLDTest, ListsEveryMaterialInFileOrderWithItsNineKeys) {
  WldBuilder wld;
  wld.AddBitmapName("abcde01gh");
  wld.AddMaterial("first_MDF", {.header_flag = 1,
                                .flag = -1,
                                .other_flag = 3,
                                .float1 = 1.5f,
                                .float2 = -2.25f,
                                .material_ref = 7,
                                .pair_u = INT32_MIN,
                                .pair_f = 0.5f});
  wld.AddFragment(0x130, wld_test::MaterialBody(wld.AddName("not a material"), {}));
  wld.AddFragment(0x3030, wld_test::MaterialBody(wld.AddName("nor this"), {}));
  wld.AddTexture("abcde01ghijklmno", 1);
  wld.AddMaterial("second_MDF", {.header_flag = 0x7FFFFFFF,
                                 .flag = static_cast<int32_t>(0x80000017),
                                 .other_flag = -2,
                                 .float1 = 0,
                                 .float2 = 1e10f,
                                 .material_ref = 0xFFFFFFFF,
                                 .pair_u = 42,
                                 .pair_f = -0.125f});
  EXPECT_EQ("[{\"flag\"=-1,\"float1\"=1.5,\"float2\"=-2.25,\"header_flag\"=1,\"name\"=\"first_MDF\",\"offset\"=" +
                Offset(wld, 2) +
                ",\"other_flag\"=3,\"pair_f\"=0.5,\"pair_u\"=-2147483648},"
                "{\"flag\"=-2147483625,\"float1\"=0,\"float2\"=10000000000,\"header_flag\"=2147483647,"
                "\"name\"=\"second_MDF\",\"offset\"=" +
                Offset(wld, 6) + ",\"other_flag\"=-2,\"pair_f\"=-0.125,\"pair_u\"=42}]",
            List(wld.Build()));
}

TEST_F(LoadWLDTest, GivesEachKeyItsType) {
  WldBuilder wld = Builder();
  wld.AddMaterial("m");
  EXPECT_EQ(R"({"flag"="number","float1"="number","float2"="number","header_flag"="number","name"="string",)"
            R"("offset"="number","other_flag"="number","pair_f"="number","pair_u"="number"})",
            List(wld.Build(), "(function() local t = {} for k, v in pairs(list[1]) do t[k] = type(v) end "
                              "return describe(t) end)()"));
}

// A table of all nine keys is made with room for them; pairs still gives
// them in the order of a table that grew key by key.
TEST_F(LoadWLDTest, PairsGivesTheKeysAsInATableGrownKeyByKey) {
  WldBuilder wld = Builder();
  wld.AddMaterial("m");
  EXPECT_EQ("true", List(wld.Build(), R"((function()
    local grown = {}
    for _, k in ipairs{"name", "offset", "header_flag", "flag", "other_flag", "float1", "float2", "pair_u",
                       "pair_f"} do
      grown[k] = list[1][k]
    end
    local a, b = {}, {}
    for k in pairs(list[1]) do a[#a + 1] = k end
    for k in pairs(grown) do b[#b + 1] = k end
    return #a == 9 and table.concat(a, " ") == table.concat(b, " ")
  end)())"));
}

TEST_F(LoadWLDTest, OffsetIsTheFlagWordsFilePosition) {
  struct Case {
    const char* what;
    uint32_t table_size;
    bool other_fragment_first;  // one of 36 bytes of body before the material
    lua_Integer offset;
  };
  const Case cases[] = {
      {"first fragment after a 100-byte table", 100, false, 144},
      {"second fragment after a 100-byte table", 100, true, 188},
      {"first fragment after an empty table", 0, false, 44},
      {"one table byte more moves it by one", 101, false, 145},
  };
  for (const Case& c : cases) {
    WldBuilder wld;
    if (c.table_size > 0) wld.AddTableBytes(std::string(c.table_size - 1, 'x') + '\0');
    if (c.other_fragment_first) wld.AddFragment(0x22, Bytes(36));
    wld.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(0, {}));
    EXPECT_EQ(std::to_string(c.offset), List(wld.Build(), "list[1].offset")) << c.what;
  }
}

TEST_F(LoadWLDTest, ResolvesOnlyNegativeNameRefs) {
  struct Case {
    int32_t name_ref;
    const char* name;
  };
  const Case cases[] = {
      {0, "<Unnamed>"}, {1, "<Unnamed>"},  {INT32_MAX, "<Unnamed>"},
      {-5, "efgh"},     {-7, "gh"},        {-9, ""},
  };
  for (const Case& c : cases) {
    WldBuilder wld;
    wld.AddTableBytes(std::string("abcd\0efgh\0", 10));
    wld.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(c.name_ref, {}));
    EXPECT_EQ(std::string("\"") + c.name + "\"", List(wld.Build(), "describe(list[1].name)")) << c.name_ref;
  }
}

TEST_F(LoadWLDTest, PassesWordsOnAsSigned32BitIntegersAndFloatsWidenedExactly) {
  WldBuilder wld = Builder();
  wld.AddMaterial("m", {.header_flag = static_cast<int32_t>(0x80000000),
                        .flag = static_cast<int32_t>(0xFFFFFFFF),
                        .other_flag = static_cast<int32_t>(0xFFFFFFFE),
                        .float1 = 0.1f,
                        .float2 = FLT_MAX,
                        .pair_u = static_cast<int32_t>(0x8000FFFF),
                        .pair_f = FLT_TRUE_MIN});
  EXPECT_EQ("-2147483648 -1 -2 -2147418113", List(wld.Build(), "list[1].header_flag .. ' ' .. list[1].flag .. ' ' "
                                                                ".. list[1].other_flag .. ' ' .. list[1].pair_u"));
  EXPECT_EQ("0.100000001490116119384765625", List(wld.Build(), "string.format('%.27f', list[1].float1)"));
  EXPECT_EQ("true true", List(wld.Build(), "tostring(list[1].float2 == 2^128 - 2^104) .. ' ' .. "
                                           "tostring(list[1].pair_f == 2^-149)"));
}

TEST_F(LoadWLDTest, ListsAShortMaterialAsFarAsItGoes) {
  struct Case {
    uint32_t body_size;
    const char* keys;  // the first entry's keys, in describe's order
  };
  const Case cases[] = {
      {0, ""},
      {3, ""},
      {4, "name"},
      {11, "header_flag,name"},
      {12, "flag,header_flag,name,offset"},
      {16, "flag,header_flag,name,offset,other_flag"},
      {20, "flag,float1,header_flag,name,offset,other_flag"},
      {24, "flag,float1,float2,header_flag,name,offset,other_flag"},
      {31, "flag,float1,float2,header_flag,name,offset,other_flag"},  // material_ref is never listed
      {35, "flag,float1,float2,header_flag,name,offset,other_flag,pair_u"},
      {36, "flag,float1,float2,header_flag,name,offset,other_flag,pair_f,pair_u"},
      {50, "flag,float1,float2,header_flag,name,offset,other_flag,pair_f,pair_u"},
  };
  for (const Case& c : cases) {
    WldBuilder wld = Builder();
    Bytes body = wld_test::MaterialBody(wld.AddName("short"), {.header_flag = 1, .flag = 2, .other_flag = 3});
    body.resize(c.body_size, 0xEE);
    wld.AddFragment(wld_test::kMaterial, body);
    wld.AddMaterial("next");
    // The keys, then what follows, to show that the walk went on past it.
    const std::string expected = std::string(c.keys) + " 2 next";
    EXPECT_EQ(expected, List(wld.Build(),
                             "(function() local k = {} for key in pairs(list[1]) do k[#k + 1] = key end "
                             "table.sort(k) return table.concat(k, ',') end)() .. ' ' .. #list .. ' ' .. list[2].name"))
        << "body of " << c.body_size << " bytes";
  }
  // Whatever it holds, a fragment too short for its name_ref has no name to check.
  WldBuilder wld;
  wld.AddFragment(wld_test::kMaterial, Bytes{0x00, 0x00, 0x80});
  EXPECT_EQ("[[]]", List(wld.Build()));  // describe shows an empty table as []
}

TEST_F(LoadWLDTest, ListsNothingWhenThereIsNoMaterial) {
  WldBuilder none;
  none.AddBitmapName("abcde01gh");
  none.AddFragment(0x22, {1, 2, 3});
  EXPECT_EQ("[]", List(none.Build()));

  WldBuilder count0;
  count0.AddMaterial("m");
  count0.fragment_count = 0;
  EXPECT_EQ("[]", List(count0.Build()));
}

TEST_F(LoadWLDTest, AcceptsBothVersionsWithBit0EitherWayAndLeavesTheFileAsItWas) {
  for (uint32_t version : {0x00015500u, 0x00015501u, 0x1000C800u, 0x1000C801u}) {
    WldBuilder wld = Builder();
    wld.version = version;
    wld.AddMaterial("m", {.flag = 5});
    wld.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF});  // a rewritten file's closing word
    const Bytes file = wld.Build();
    EXPECT_EQ("m 5 1", List(file, "list[1].name .. ' ' .. list[1].flag .. ' ' .. #list")) << std::hex << version;
    EXPECT_EQ(file, wld_test::ReadFile(path()));
  }
}

TEST_F(LoadWLDTest, LooksIntoMaterialsOnly) {
  WldBuilder wld = Builder();
  wld.AddFragment(wld_test::kBitmapName, wld_test::BitmapNameBody(INT32_MIN));
  wld.AddFragment(wld_test::kTexture, Bytes(1));
  wld.AddFragment(0x130, wld_test::MaterialBody(-1000, {}));
  wld.AddMaterial("m");
  EXPECT_EQ("1 m", List(wld.Build(), "#list .. ' ' .. list[1].name"));
}

TEST_F(LoadWLDTest, RefusesEveryFileOutsideTheLimits) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // A file with two good materials before the fault, so that a partial list would show.
  auto with = [](auto fault) {
    WldBuilder wld = Builder();
    wld.AddMaterial("one");
    wld.AddMaterial("two");
    fault(wld);
    return wld.Build();
  };
  Bytes cut = with([](WldBuilder&) {});
  cut.resize(cut.size() - 1);
  auto material = [](WldBuilder& w, int32_t name_ref) {
    w.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(name_ref, {}));
  };
  const Case cases[] = {
      {"empty", Bytes()},
      {"shorter than the header", Bytes(27, 0)},
      {"wrong magic", with([](WldBuilder& w) { w.magic = 0x54503D03; })},
      {"version off in bit 1", with([](WldBuilder& w) { w.version = wld_test::kVersion1 ^ 2; })},
      {"the other version off in bit 1", with([](WldBuilder& w) { w.version = wld_test::kVersion2 ^ 2; })},
      {"string table past the end", with([](WldBuilder& w) { w.string_table_size = 1000; })},
      {"more fragments claimed than there are", with([](WldBuilder& w) { w.fragment_count = 3; })},
      {"last fragment cut short", cut},
      {"fragment size that wraps", with([](WldBuilder& w) { w.AddFragment(0x22, 0xFFFFFFF8, {}); })},
      {"name_ref at the table's end",
       with([&](WldBuilder& w) { material(w, -static_cast<int32_t>(w.TableSize())); })},
      {"name_ref of INT32_MIN", with([&](WldBuilder& w) { material(w, INT32_MIN); })},
      {"name without its NUL in the table",
       with([&](WldBuilder& w) {
         const auto at = static_cast<int32_t>(w.TableSize());
         w.AddTableBytes("xyz");
         material(w, -at);
       })},
      {"material of 4 bytes of body with a bad name_ref",
       with([](WldBuilder& w) { w.AddFragment(wld_test::kMaterial, Bytes{0x18, 0xFC, 0xFF, 0xFF}); })},
  };
  for (const Case& c : cases) EXPECT_EQ(kNotWld, List(c.file)) << c.what;
}

// A small file with every kind of fragment, which each test below spoils.
Bytes SampleFile() {
  WldBuilder wld;
  const uint32_t bitmap = wld.AddBitmapName("abcde01gh");
  const uint32_t texture = wld.AddTexture("abcde01ghijklmno", bitmap);
  wld.AddTextureReference(0, texture);
  wld.AddMaterial("abcde01ghijkl", {.flag = -1, .float1 = 0.1f});
  wld.AddFragment(0x22, {1, 2, 3});
  wld.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(0, {}));
  wld.AddMaterial("last");
  return wld.Build();
}

TEST_F(LoadWLDTest, RefusesTheFileCutAtEveryLength) {
  const Bytes file = SampleFile();
  ASSERT_EQ("3", List(file, "#list"));
  for (size_t length = 0; length < file.size(); ++length) {
    ASSERT_EQ(kNotWld, List(Bytes(file.begin(), file.begin() + static_cast<long>(length))))
        << "cut to " << length << " bytes";
  }
}

// Corrupts sizes, counts, references and bytes at random (seeded): every
// outcome is a listing or the refusal, and nothing past the file is read
// (the address sanitizer checks that).
TEST_F(LoadWLDTest, ListsOrRefusesEveryCorruptedFile) {
  const Bytes file = SampleFile();
  std::mt19937 random(20240602);
  const uint32_t words[] = {0, 1, 3, 4, 11, 12, 35, 36, 0x30, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF8};
  int listed = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string result = List(wld_test::Corrupted(file, random, words, 1 + round % 3));
    if (result.starts_with("error:")) {
      ASSERT_EQ(kNotWld, result) << "round " << round;
    } else {
      ++listed;
    }
  }
  EXPECT_GT(listed, 0) << "some corruptions leave a file that still lists";
}

TEST_F(LoadWLDTest, RefusesAPathThatCannotBeRead) {
  lua.SetGlobal("folder", dir.path().string());
  EXPECT_EQ("error: test:1: bad argument #1 to 'LoadWLD' (Could not open given WLD filepath)",
            lua.Run("return LoadWLD(path .. '.missing')"));
  EXPECT_EQ("error: test:1: bad argument #1 to 'LoadWLD' (Could not open given WLD filepath)",
            lua.Run("return LoadWLD(folder)"));
}

TEST_F(LoadWLDTest, ChecksItsArgumentWithTheLibrarysCheckAndIgnoresTheRest) {
  EXPECT_EQ("error: test:1: bad argument #1 to 'LoadWLD' (string expected, got no value)", lua.Run("return LoadWLD()"));
  EXPECT_EQ("error: test:1: bad argument #1 to 'LoadWLD' (string expected, got table)", lua.Run("return LoadWLD({})"));
  WldBuilder wld;
  wld.AddMaterial("m");
  wld_test::WriteFile(path(), wld.Build());
  EXPECT_EQ("1 1", lua.Run("return #LoadWLD(path, 1, {}) .. ' ' .. select('#', LoadWLD(path))"));
  EXPECT_EQ("false", lua.Run("return tostring(LoadWLD(path) == LoadWLD(path))")) << "a new list at every call";
}

// The writers take offsets up to INT32_MAX, so a flag word further into a
// file is listed without one. The file has one fragment whose body spans
// the gigabytes, a hole that takes no room on the disk; the listing passes
// over it without reading it.
TEST_F(LoadWLDTest, AFlagWordPastInt32MaxGetsNoOffset) {
  WldBuilder wld = Builder();
  const int32_t below = wld.AddName("below");
  const int32_t above = wld.AddName("above");
  const size_t gap_at = 28 + wld.TableSize() + 8;  // where the big body begins
  const size_t below_at = size_t{INT32_MAX} - 16;  // its flag word at INT32_MAX
  wld.AddFragment(0x22, static_cast<uint32_t>(below_at - gap_at), {});
  wld.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(below, {.flag = 1}));
  wld.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(above, {.flag = 2}));
  const Bytes small = wld.Build();  // without the big body

  const int fd = open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const bool made = pwrite(fd, small.data(), gap_at, 0) == static_cast<ssize_t>(gap_at) &&
                    pwrite(fd, small.data() + gap_at, small.size() - gap_at, static_cast<off_t>(below_at)) ==
                        static_cast<ssize_t>(small.size() - gap_at);
  close(fd);
  if (!made) GTEST_SKIP() << "the file system takes no file this large";
  EXPECT_EQ("2 below 2147483647 1 above nil 2",
            lua.Run("local list = LoadWLD(path) return #list .. ' ' .. list[1].name .. ' ' .. list[1].offset .. ' ' "
                    ".. list[1].flag .. ' ' .. list[2].name .. ' ' .. tostring(list[2].offset) .. ' ' .. list[2].flag"));
}

// Every allocation that Lua makes during the call fails in turn: each such
// call must end in Lua's memory error, and the image must still be released
// (the leak checker sees to that).
TEST(LoadWLDMemory, EveryFailedAllocationEndsInAMemoryErrorAndFreesEverything) {
  wld_test::TempDir dir;
  const std::string path = (dir / "test.wld").string();
  WldBuilder wld = Builder();
  for (int i = 0; i < 20; ++i) wld.AddMaterial("material" + std::to_string(i), {.flag = i});
  wld_test::WriteFile(path, wld.Build());

  wld_test::LimitedAllocator allocator;
  wld_test::LuaState lua(allocator);
  lua_State* L = lua.get();
  bool listed = false;
  for (long budget = 0; !listed && budget < 100000; ++budget) {
    lua_pushcfunction(L, LoadWLD);
    lua_pushstring(L, path.c_str());
    allocator.budget = budget;
    const int status = lua_pcall(L, 1, 1, 0);
    allocator.budget = -1;
    if (status == 0) {
      listed = true;
      lua_rawgeti(L, -1, 20);
      lua_getfield(L, -1, "name");
      EXPECT_STREQ("material19", lua_tostring(L, -1));
    } else {
      ASSERT_STREQ("not enough memory", lua_tostring(L, -1)) << "budget " << budget;
    }
    lua_settop(L, 0);
  }
  EXPECT_TRUE(listed);
}

}  // namespace
