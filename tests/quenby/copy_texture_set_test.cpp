// CopyTextureSet, called in-process in a Lua state of the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "quenby/texture_sets.h"
#include "tests/quenby/copy_reference.h"
#include "tests/support/child_process.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

namespace fs = std::filesystem;
using std::string_literals::operator""s;
using wld_test::Bytes;
using wld_test::ParsedFragment;
using wld_test::ParsedWld;
using wld_test::WldBuilder;

constexpr const char* kTooHigh =
    "error: test:1: bad argument #2 to 'CopyTextureSet' (this model can't have any more textures (id is 2 digits))";
constexpr const char* kTooLow =
    "error: test:1: bad argument #3 to 'CopyTextureSet' (invalid high id entry (must be -1 or more))";
constexpr const char* kNotWld = "error: test:1: bad argument #1 to 'CopyTextureSet' (File is not a valid WLD file)";
constexpr const char* kCannotOpen = "error: test:1: bad argument #1 to 'CopyTextureSet' (Could not open give path)";
constexpr const char* kShortCode =
    "error: test:1: bad argument #2 to 'CopyTextureSet' (texture-set code must have 5 characters)";
constexpr const char* kNoTable = "error: test:1: bad argument #3 to 'CopyTextureSet' (expected high id table)";
constexpr const char* kNoSet = "error: test:1: bad argument #2 to 'CopyTextureSet' (no texture set carries this code)";
constexpr const char* kNulInPath = "error: test:1: bad argument #1 to 'CopyTextureSet' (path contains a NUL byte)";

class CopyTest : public ::testing::Test {
 protected:
  CopyTest() {
    lua.SetGlobal("CopyTextureSet", CopyTextureSet);
    lua.SetGlobal("GetTextureSets", GetTextureSets);
    lua.SetGlobal("path", path());
  }
  std::string path() const { return (dir / "zone.wld").string(); }

  // Writes file, calls CopyTextureSet(path, code, <high_ids>) and gives
  // "ok" or the error.
  std::string Copy(const Bytes& file, const std::string& code, const std::string& high_ids = "{}") {
    wld_test::WriteFile(path(), file);
    return CopyAgain(code, high_ids);
  }
  std::string CopyAgain(const std::string& code, const std::string& high_ids = "{}") {
    lua.SetGlobal("code", code);
    return lua.Run("CopyTextureSet(path, code, " + high_ids + ") return 'ok'");
  }
  Bytes Written() const { return wld_test::ReadFile(path()); }
  ParsedWld WrittenParsed() const {
    const std::optional<ParsedWld> parsed = wld_test::ParseWld(Written());
    EXPECT_TRUE(parsed);
    return parsed.value_or(ParsedWld{});
  }
  std::string List() {
    return lua.Run("local h, c = GetTextureSets(path) return describe(h) .. ' ' .. describe(c)");
  }

  wld_test::TempDir dir;
  wld_test::LuaState lua;
};

// Body words of a parsed fragment.
uint32_t Word(const ParsedFragment& fragment, size_t fragment_offset) {
  return wld_test::GetU32(fragment.body, fragment_offset - 8);
}
int32_t NameRef(const ParsedFragment& fragment) { return static_cast<int32_t>(Word(fragment, 8)); }
std::string FileName(const ParsedFragment& fragment) {
  Bytes field(fragment.body.begin() + 10, fragment.body.begin() + 24);
  wld_test::Scramble(field.data(), field.size());
  return std::string(field.begin(), field.end());
}

// ---------------------------------------------------------------------------
// The worked example: fragments 10 to 13 of 40 form one set of abc01, in a
// 1000-byte string table.

WldBuilder WorkedExample() {
  WldBuilder wld;
  wld.AddName("");  // a first name at offset 0
  const int32_t texref_name = wld.AddName("texref name");
  for (int i = 1; i <= 9; ++i) {
    switch (i % 3) {
      case 0: wld.AddBitmapName("qrstu0" + std::to_string(i) + "mn"); break;
      case 1: wld.AddTexture("abcde01ghijklmn" + std::to_string(i), 1); break;
      default: wld.AddFragment(0x22, Bytes(i, static_cast<uint8_t>(i))); break;
    }
  }
  EXPECT_EQ(10u, wld.AddBitmapName("abcde01gh"));
  EXPECT_EQ(11u, wld.AddTexture("abcde01ghijklmno", 10));
  EXPECT_EQ(12u, wld.AddTextureReference(texref_name, 11));
  wld_test::MaterialWords words;
  words.header_flag = 0x11;
  words.flag = static_cast<int32_t>(0x80000017);
  words.other_flag = 0x33;
  words.float1 = 1.5f;
  words.float2 = -2.25f;
  words.material_ref = 12;
  words.pair_u = 77;
  words.pair_f = 0.125f;
  EXPECT_EQ(13u, wld.AddMaterial("abcde01ghijkl", words));
  for (int i = 14; i <= 40; ++i) {
    if (i % 4 == 0) {
      wld.AddBitmapName("abcxy0" + std::to_string(2 + i / 4 % 6) + "zz");  // abc02 to abc07
    } else {
      wld.AddFragment(0x30 + i, Bytes(i % 5, 0xEE));
    }
  }
  wld.AddTableBytes(std::string(1000 - wld.TableSize() - 3, 'p') + std::string(3, '\0'));
  return wld;
}

TEST_F(CopyTest, TheWorkedExample) {
  const Bytes file = WorkedExample().Build();
  const std::optional<ParsedWld> in = wld_test::ParseWld(file);
  ASSERT_TRUE(in);
  ASSERT_EQ(40u, in->fragment_count);
  ASSERT_EQ(1000u, in->string_table_size);
  wld_test::WriteFile(path(), file);
  const char* listed = R"({"abc"=7,"qrs"=9} ["qrs03","qrs06","qrs09","abc01","abc06","abc07","abc02","abc03","abc04","abc05")";
  ASSERT_EQ(listed + "]"s, List());

  // The script's road: the listing's table, one of its codes.
  EXPECT_EQ("ok", lua.Run("local h = GetTextureSets(path) CopyTextureSet(path, 'abc01', h) return 'ok'"));
  const Bytes out = Written();
  EXPECT_EQ(wld_test::ReferenceCopy(file, "abc01", 7), out);

  const ParsedWld written = WrittenParsed();
  EXPECT_EQ(44u, written.fragment_count);
  EXPECT_EQ(1041u, written.string_table_size);
  ASSERT_EQ(44u, written.fragments.size());
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(in->fragments[i].body, written.fragments[i].body) << i + 1;
  const ParsedFragment& bitmap = written.fragments[40];
  const ParsedFragment& texture = written.fragments[41];
  const ParsedFragment& texref = written.fragments[42];
  const ParsedFragment& material = written.fragments[43];
  EXPECT_EQ(0x03u, bitmap.type);
  EXPECT_EQ(-998, NameRef(bitmap));
  EXPECT_EQ("abcde08gh", written.Name(-998));
  EXPECT_EQ("abcde08gh.BMP"s + '\0', FileName(bitmap));
  EXPECT_EQ(0x04u, texture.type);
  EXPECT_EQ(-1008, NameRef(texture));
  EXPECT_EQ("abcde08ghijklmno", written.Name(-1008));
  EXPECT_EQ(41u, Word(texture, 20));
  EXPECT_EQ(0x05u, texref.type);
  EXPECT_EQ(NameRef(in->fragments[11]), NameRef(texref));
  EXPECT_EQ(42u, Word(texref, 12));
  EXPECT_EQ(0x30u, material.type);
  EXPECT_EQ(-1025, NameRef(material));
  EXPECT_EQ("abcde08ghijkl", written.Name(-1025));
  EXPECT_EQ(43u, Word(material, 32));
  for (size_t at : {12, 16, 20, 24, 28, 36, 40}) EXPECT_EQ(Word(in->fragments[12], at), Word(material, at)) << at;
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), written.trailer);

  // A later listing has the new code last, and 8 for abc.
  EXPECT_EQ(R"({"abc"=8,"qrs"=9} ["qrs03","qrs06","qrs09","abc01","abc06","abc07","abc02","abc03","abc04","abc05","abc08"])",
            List());
}

// ---------------------------------------------------------------------------
// The new texture id

TEST(NewTextureId, IsTheEntryPlusOneInTwoDigitsOrARefusal) {
  struct Case {
    bool numeric;
    double entry;
    NewTextureId::Kind kind;
    const char* digits;
  };
  const Case cases[] = {
      {false, 0, NewTextureId::kId, "01"},       {false, 500, NewTextureId::kId, "01"},
      {true, 0, NewTextureId::kId, "01"},        {true, 7, NewTextureId::kId, "08"},
      {true, 8, NewTextureId::kId, "09"},        {true, 9, NewTextureId::kId, "10"},
      {true, 98, NewTextureId::kId, "99"},       {true, -1, NewTextureId::kId, "00"},
      {true, 98.99, NewTextureId::kId, "99"},    {true, -1.99, NewTextureId::kId, "00"},
      {true, -0.5, NewTextureId::kId, "01"},     {true, 41.5, NewTextureId::kId, "42"},
      {true, 99, NewTextureId::kTooHigh, ""},    {true, 1e300, NewTextureId::kTooHigh, ""},
      {true, 2147483648.0, NewTextureId::kTooHigh, ""},
      {true, 9223372036854775807.0, NewTextureId::kTooHigh, ""},
      {true, HUGE_VAL, NewTextureId::kTooHigh, ""},
      {true, -2, NewTextureId::kTooLow, ""},     {true, -2147483649.0, NewTextureId::kTooLow, ""},
      {true, -HUGE_VAL, NewTextureId::kTooLow, ""}, {true, NAN, NewTextureId::kTooLow, ""},
  };
  for (const Case& c : cases) {
    const NewTextureId id = NewTextureIdFor(c.numeric, c.entry);
    EXPECT_EQ(c.kind, id.kind) << c.entry;
    if (c.kind == NewTextureId::kId) {
      EXPECT_EQ(c.digits, std::string(id.digits, 2)) << c.entry;
    }
  }
}

// With the highest id that the file holds for the model: one above the
// larger of the two, so that a stale or empty table makes no id twice.
TEST(NewTextureId, IsOneAboveTheLargerOfTheEntryAndTheFilesHighest) {
  struct Case {
    bool numeric;
    double entry;
    int32_t file_highest;
    NewTextureId::Kind kind;
    const char* digits;
  };
  const Case cases[] = {
      {false, 0, 5, NewTextureId::kId, "06"},   // no entry
      {true, 2, 5, NewTextureId::kId, "06"},    // a stale entry
      {true, 5, 5, NewTextureId::kId, "06"},    // an up-to-date one
      {true, 20, 5, NewTextureId::kId, "21"},   // an entry above the file's
      {true, -1, -3, NewTextureId::kId, "00"},  // a code of "-3" gives -3
      {false, 0, -9, NewTextureId::kId, "01"},
      {true, 7, 98, NewTextureId::kId, "99"},
      {true, 7, 99, NewTextureId::kTooHigh, ""},
      {false, 0, 99, NewTextureId::kTooHigh, ""},
      {true, -2, 5, NewTextureId::kTooLow, ""},  // a refused entry stays refused
      {true, 99, 5, NewTextureId::kTooHigh, ""},
  };
  for (const Case& c : cases) {
    const NewTextureId id = NewTextureIdFor(c.numeric, c.entry, c.file_highest);
    EXPECT_EQ(c.kind, id.kind) << c.entry << " " << c.file_highest;
    if (c.kind == NewTextureId::kId) {
      EXPECT_EQ(c.digits, std::string(id.digits, 2)) << c.entry << " " << c.file_highest;
    }
  }
}

Bytes OneSet() {
  WldBuilder wld;
  const uint32_t bitmap = wld.AddBitmapName("abcde05gh");
  const uint32_t texture = wld.AddTexture("abcde05ghijklmno", bitmap);
  const uint32_t texref = wld.AddTextureReference(0, texture);
  wld_test::MaterialWords words;
  words.material_ref = texref;
  wld.AddMaterial("abcde05ghijkl", words);
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

TEST_F(CopyTest, TakesTheNewIdFromTheEntryOfTheModelPrefix) {
  struct Case {
    const char* high_ids;
    const char* id;  // or the error
  };
  const Case cases[] = {
      // The file holds abc05, so no entry below 5 counts.
      {"{}", "06"},
      {"{abd = 50, ABC = 50}", "06"},
      {"{abc = 'x'}", "06"},
      {"{abc = {}}", "06"},
      {"{abc = true}", "06"},
      {"{abc = 0}", "06"},
      {"{abc = 4}", "06"},
      {"{abc = 5}", "06"},
      {"{abc = 7}", "08"},
      {"{abc = 8}", "09"},
      {"{abc = 9}", "10"},
      {"{abc = 98}", "99"},
      {"{abc = -1}", "06"},
      {"{abc = '7'}", "08"},
      {"{abc = ' 12 '}", "13"},
      {"{abc = '0x10'}", "17"},
      {"{abc = 98.5}", "99"},
      {"{abc = -1.5}", "06"},
      {"{abc = -0.5}", "06"},
      {"{abc = 99}", kTooHigh},
      {"{abc = '99'}", kTooHigh},
      {"{abc = 99.5}", kTooHigh},
      {"{abc = 100}", kTooHigh},
      {"{abc = 2^31 - 1}", kTooHigh},
      {"{abc = 2^31}", kTooHigh},
      {"{abc = 2^32 + 5}", kTooHigh},
      {"{abc = 2^53}", kTooHigh},
      {"{abc = 2^63}", kTooHigh},
      {"{abc = 1e300}", kTooHigh},
      {"{abc = math.huge}", kTooHigh},
      {"{abc = 'inf'}", kTooHigh},
      {"{abc = -2}", kTooLow},
      {"{abc = -2^31}", kTooLow},
      {"{abc = -2^31 - 1}", kTooLow},
      {"{abc = -2^63}", kTooLow},
      {"{abc = -1e300}", kTooLow},
      {"{abc = -math.huge}", kTooLow},
      {"{abc = 0/0}", kTooLow},
  };
  const Bytes file = OneSet();
  for (const Case& c : cases) {
    const std::string result = Copy(file, "abc05", c.high_ids);
    if (std::strlen(c.id) > 2) {
      EXPECT_EQ(c.id, result) << c.high_ids;
      EXPECT_EQ(file, Written()) << c.high_ids;
      continue;
    }
    ASSERT_EQ("ok", result) << c.high_ids;
    const ParsedWld written = WrittenParsed();
    ASSERT_EQ(8u, written.fragments.size()) << c.high_ids;
    EXPECT_EQ("abcde"s + c.id + "gh", written.Name(NameRef(written.fragments[4]))) << c.high_ids;
    EXPECT_EQ("abcde"s + c.id + "ghijkl", written.Name(NameRef(written.fragments[7]))) << c.high_ids;
    const int entry = std::stoi(c.id) - 1;
    EXPECT_EQ(wld_test::ReferenceCopy(file, "abc05", entry), Written()) << c.high_ids;
  }
}

TEST_F(CopyTest, LooksTheEntryUpAsAnOrdinaryLookupAndReleasesEverythingWhenItRaises) {
  const Bytes file = OneSet();
  EXPECT_EQ("ok", Copy(file, "abc05", "setmetatable({}, {__index = function(t, k) return k == 'abc' and 20 end})"));
  EXPECT_EQ(wld_test::ReferenceCopy(file, "abc05", 20), Written());
  EXPECT_EQ("error: boom",
            Copy(file, "abc05", "setmetatable({}, {__index = function() error('boom', 0) end})"));
  EXPECT_EQ(file, Written());
  // The error object goes on as it was raised.
  EXPECT_EQ("true", lua.Run("local marker = {} "
                            "local ok, e = pcall(CopyTextureSet, path, 'abc05', "
                            "  setmetatable({}, {__index = function() error(marker) end})) "
                            "return not ok and e == marker"));
  EXPECT_EQ(file, Written());
}

// The table is not updated, but the file holds the first copy's id, so a
// second call with the same table takes the next one: no id is made twice.
TEST_F(CopyTest, ASecondCallWithTheSameTableTakesTheNextIdFromTheFile) {
  const Bytes file = OneSet();
  EXPECT_EQ("ok", Copy(file, "abc05", "{abc = 5}"));
  const Bytes once = Written();
  EXPECT_EQ("ok", CopyAgain("abc05", "{abc = 5}"));
  EXPECT_EQ(wld_test::ReferenceCopy(once, "abc05", 6), Written());
  EXPECT_EQ(R"({"abc"=7} ["abc05","abc06","abc07"])", List());
}

// A code that no bitmap name carries (letter case counts) is refused and
// the file is not written at all: not its bytes, not its inode.
TEST_F(CopyTest, ACodeThatNoSetCarriesIsRefusedAndNothingIsWritten) {
  const Bytes file = OneSet();
  for (const char* code : {"abc06", "ABC05", "abd05", "xyz05"}) {
    wld_test::WriteFile(path(), file);
    struct stat before = {};
    ASSERT_EQ(0, stat(path().c_str(), &before));
    EXPECT_EQ(kNoSet, CopyAgain(code)) << code;
    EXPECT_EQ(kNoSet, CopyAgain(code, "{abc = 99}")) << code << ": before the entry";
    struct stat after = {};
    ASSERT_EQ(0, stat(path().c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << code;
    EXPECT_EQ(file, Written()) << code;
  }
}

// A file whose model already has the id 99 can take no copy of it, whatever
// the table says.
TEST_F(CopyTest, AModelThatHasTheId99InTheFileTakesNoMoreCopies) {
  WldBuilder wld;
  wld.AddBitmapName("abcde05gh");
  wld.AddBitmapName("abcxy99zz");
  wld.AddTableBytes(std::string(2, '\0'));
  const Bytes file = wld.Build();
  EXPECT_EQ(kTooHigh, Copy(file, "abc05", "{abc = 5}"));
  EXPECT_EQ(file, Written());
}

// ---------------------------------------------------------------------------
// Failures, in the order in which they are tested

TEST_F(CopyTest, RaisesEachFailureAgainstItsArgumentInOrder) {
  wld_test::WriteFile(path(), OneSet());
  wld_test::WriteFile(dir / "text.wld", "not a WLD file, just some text"s);
  lua.SetGlobal("text", (dir / "text.wld").string());
  lua.SetGlobal("missing", (dir / "missing.wld").string());
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"CopyTextureSet()", "error: test:1: bad argument #1 to 'CopyTextureSet' (string expected, got no value)"},
      {"CopyTextureSet({}, 5, 5)", "error: test:1: bad argument #1 to 'CopyTextureSet' (string expected, got table)"},
      {"CopyTextureSet(path)", "error: test:1: bad argument #2 to 'CopyTextureSet' (string expected, got no value)"},
      {"CopyTextureSet(path, nil, {})",
       "error: test:1: bad argument #2 to 'CopyTextureSet' (string expected, got nil)"},
      {"CopyTextureSet(path, 'abc05')", kNoTable},
      {"CopyTextureSet(path, 'abc05', 'abc')", kNoTable},
      {"CopyTextureSet(path, 'abc05', nil)", kNoTable},
      {"CopyTextureSet(missing, 'abc05')", kNoTable},  // before the file is opened
      {"CopyTextureSet(missing, 'ab', 5)", kNoTable},  // types first
      {"CopyTextureSet(missing, 'abc0', {})", kShortCode},  // before the file is read
      {"CopyTextureSet(missing, '', {})", kShortCode},
      {"CopyTextureSet(missing, 'abc\\0005', {})", kShortCode},
      {"CopyTextureSet(missing, 'abc05', {abc = 99})", kCannotOpen},  // the file before the entry
      {"CopyTextureSet(text, 'abc05', {abc = 99})", kNotWld},
      {"CopyTextureSet(path, 'abc05', {abc = 99})", kTooHigh},
      {"CopyTextureSet(path, 'abc05', {abc = -5})", kTooLow},
      {"CopyTextureSet(123, 'abc05', {})", kCannotOpen},  // a number is a path
      {"CopyTextureSet(path, 12345, {})", kNoSet},         // a number is a code, too
      {"CopyTextureSet(path, 'xyz05', {abc = 99})", kNoSet},
      {"CopyTextureSet(text, 'xyz05', {})", kNotWld},
      // A path ends at its first NUL: this one would name zone.wld.
      {"CopyTextureSet(path .. '\\0.bak', 'abc05', {})", kNulInPath},
      {"CopyTextureSet(path .. '\\0', 'ab', {})", kShortCode},
      {"CopyTextureSet(missing .. '\\0', 'abc05', {abc = 99})", kNulInPath},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, lua.Run(std::string(c.call) + " return 'ok'")) << c.call;
    EXPECT_EQ(OneSet(), Written()) << c.call;
  }
  EXPECT_FALSE(fs::exists(dir / "missing.wld"));
}

TEST_F(CopyTest, AStringTableShorterThanTwoBytesIsNoValidWldFile) {
  for (const std::string& table : {""s, "\0"s}) {
    WldBuilder wld;
    wld.AddTableBytes(table);
    wld.AddFragment(0x22, {1, 2});
    const Bytes file = wld.Build();
    EXPECT_EQ(kNotWld, Copy(file, "abc05", "{}"));
    EXPECT_EQ(kNotWld, Copy(file, "abc05", "{abc = 99}"));
    EXPECT_EQ(file, Written());
  }
}

TEST_F(CopyTest, ReturnsNothingAndLeavesTheStackAsItFoundIt) {
  wld_test::WriteFile(path(), OneSet());
  EXPECT_EQ("0", lua.Run("return select('#', CopyTextureSet(path, 'abc05', {abc = 1}, 'more', 'args'))"));
  lua_State* L = lua.get();
  lua_settop(L, 0);
  lua_pushcfunction(L, CopyTextureSet);
  lua_pushstring(L, path().c_str());
  lua_pushstring(L, "abc05");
  lua_newtable(L);
  ASSERT_EQ(0, lua_pcall(L, 3, LUA_MULTRET, 0));
  EXPECT_EQ(0, lua_gettop(L));
}

// Files outside the limits of valid input are refused before anything is
// written: a walk past the end, a name that must be read and does not lie
// within the table.
TEST_F(CopyTest, RefusesFilesOutsideTheLimitsAndLeavesThemAsTheyWere) {
  // searching(w) adds fragments while no set is open, in_set(w) inside the
  // set of abcde05gh; tail is the table's end.
  auto with = [](auto searching, auto in_set, std::string tail = std::string(2, '\0')) {
    WldBuilder wld;
    wld.AddFragment(0x22, {1});
    searching(wld);
    const uint32_t bitmap = wld.AddBitmapName("abcde05gh");
    wld.AddTexture("abcde05ghijklmno", bitmap);
    in_set(wld);
    wld.AddTableBytes(tail);
    return wld.Build();
  };
  auto none = [](WldBuilder&) {};
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"more fragments claimed than there are", with(none, [](WldBuilder& w) { w.fragment_count = 4; })},
      {"a bitmap name whose name_ref is positive",
       with([](WldBuilder& w) { w.AddFragment(0x03, wld_test::BitmapNameBody(5)); }, none)},
      {"a bitmap name whose name begins past the table",
       with([](WldBuilder& w) { w.AddFragment(0x03, wld_test::BitmapNameBody(-1000)); }, none)},
      {"a bitmap name of INT32_MIN",
       with([](WldBuilder& w) { w.AddFragment(0x03, wld_test::BitmapNameBody(INT32_MIN)); }, none)},
      {"a bitmap name too short for its name_ref",
       with([](WldBuilder& w) { w.AddFragment(0x03, {1, 2}); }, none)},
      {"a texture in the set whose name begins past the table",
       with(none, [](WldBuilder& w) { w.AddFragment(0x04, wld_test::TextureBody(-1000, 1)); })},
      {"a material in the set named by the table's last bytes, which have no NUL",
       with(none,
            [](WldBuilder& w) {
              w.AddFragment(0x30, wld_test::MaterialBody(-static_cast<int32_t>(w.TableSize()), {}));
            },
            "xy")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kNotWld, Copy(c.file, "abc05", "{}")) << c.what;
    EXPECT_EQ(c.file, Written()) << c.what;
  }
  // Names that are not read are not tested: a texture-reference copy keeps
  // whatever its source holds, a bitmap name met in a set is not looked at.
  const Bytes file = with(none, [](WldBuilder& w) {
    w.AddFragment(0x03, wld_test::BitmapNameBody(INT32_MIN));
    w.AddFragment(0x03, {});
    w.AddTextureReference(INT32_MAX, 2);
  });
  EXPECT_EQ("ok", Copy(file, "abc05", "{}"));
}

TEST_F(CopyTest, RefusesTheFileCutAtEveryLength) {
  const Bytes file = OneSet();
  for (size_t length = 0; length < file.size(); ++length) {
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(length));
    ASSERT_EQ(kNotWld, Copy(cut, "abc05", "{}")) << length;
    ASSERT_EQ(cut, Written()) << length;
  }
}

TEST_F(CopyTest, AFileThatMayNotBeWrittenIsRefusedBeforeAnythingIsWritten) {
  const Bytes file = OneSet();
  wld_test::WriteFile(path(), file);
  ASSERT_EQ(0, chmod(path().c_str(), 0444));
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  wld_test::ChildOptions options;
  options.unprivileged = true;  // root may write any file
  const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
    out = CopyAgain("abc05");  // the child's own copy of the state
    return 0;
  });
  if (run.exit_code == wld_test::kChildCannotDrop) GTEST_SKIP() << "cannot run a child without privileges";
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("error: test:1: bad argument #1 to 'CopyTextureSet' (could not open WLD file for writing)", run.out);
  EXPECT_EQ(file, Written());
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// A named pipe with no writer holds an ordinary open for ever: both calls
// refuse it at once as a path that does not open (in a child that a time
// limit ends, so that a hang fails here), and nothing is made beside it.
TEST_F(CopyTest, BothCallsRefuseANamedPipeWithoutWaitingForAWriter) {
  lua.SetGlobal("pipe", (dir / "pipe.wld").string());
  ASSERT_EQ(0, mkfifo((dir / "pipe.wld").c_str(), 0600));
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"GetTextureSets(pipe)", "error: test:1: bad argument #1 to 'GetTextureSets' (Could not open give path)"},
      {"CopyTextureSet(pipe, 'abc01', {})", kCannotOpen},
  };
  for (const Case& c : cases) {
    wld_test::ChildOptions options;
    options.time_limit_seconds = 10;
    const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
      out = lua.Run(std::string("return ") + c.call);
      return 0;
    });
    EXPECT_EQ(0, run.signal) << c.call << " waited on the pipe";
    EXPECT_EQ(c.error, run.out) << c.call;
  }
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// The failing write: a child under a file size limit that the new file
// passes. The original stays byte for byte, no temporary file is left, and
// the call raises.
TEST_F(CopyTest, AWriteThatFailsPartWayLeavesTheFileAndRaises) {
  WldBuilder wld;
  wld.AddFragment(0x22, Bytes(6000, 0x5A));
  for (int i = 0; i < 40; ++i) {
    const uint32_t bitmap = wld.AddBitmapName("abcde05gh");
    wld.AddTexture("abcde05ghijklmno", bitmap);
    wld.AddMaterial("abcde05ghijkl");
  }
  wld.AddTableBytes(std::string(2, '\0'));
  const Bytes file = wld.Build();
  wld_test::WriteFile(path(), file);
  ASSERT_EQ(0, chmod(path().c_str(), 0640));
  ASSERT_GT(wld_test::ReferenceCopy(file, "abc05", 0).size(), file.size() + 4096);
  for (bool ignore_signal : {true, false}) {
    wld_test::ChildOptions options;
    options.file_size_limit = file.size() + 1024;
    options.ignore_file_size_signal = ignore_signal;
    const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
      out = CopyAgain("abc05");  // the child's own copy of the state
      return 0;
    });
    EXPECT_EQ(0, run.signal);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("error: test:1: bad argument #1 to 'CopyTextureSet' (could not write WLD file (the file was left unchanged))",
              run.out);
    EXPECT_EQ(file, Written());
    EXPECT_EQ(fs::perms(0640), fs::status(path()).permissions());
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())) << "no temporary file";
  }
}

TEST_F(CopyTest, CopiesThroughASymbolicLinkAndKeepsThePermissionBits) {
  const Bytes file = OneSet();
  fs::create_directory(dir / "real");
  wld_test::WriteFile(dir / "real" / "zone.wld", file);
  ASSERT_EQ(0, chmod((dir / "real" / "zone.wld").c_str(), 0604));
  fs::create_symlink("real/zone.wld", dir / "link.wld");
  lua.SetGlobal("link", (dir / "link.wld").string());
  EXPECT_EQ("ok", lua.Run("CopyTextureSet(link, 'abc05', {abc = 5}) return 'ok'"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.wld"));
  EXPECT_EQ(wld_test::ReferenceCopy(file, "abc05", 5), wld_test::ReadFile(dir / "real" / "zone.wld"));
  EXPECT_EQ(fs::perms(0604), fs::status(dir / "real" / "zone.wld").permissions());
}

// Every allocation that Lua makes during the call fails in turn: each such
// call ends in Lua's memory error with the file as it was, and the image
// and the rewrite's buffers are released (the leak checker sees to that).
TEST(CopyTextureSetMemory, EveryFailedAllocationEndsInAMemoryErrorAndFreesEverything) {
  wld_test::TempDir dir;
  const std::string path = (dir / "test.wld").string();
  const Bytes file = OneSet();
  wld_test::LimitedAllocator allocator;
  wld_test::LuaState lua(allocator);
  lua_State* L = lua.get();
  bool copied = false;
  for (long budget = 0; !copied && budget < 10000; ++budget) {
    wld_test::WriteFile(path, file);
    lua_settop(L, 0);
    lua_pushcfunction(L, CopyTextureSet);
    lua_pushstring(L, path.c_str());
    lua_pushstring(L, "abc05");
    lua_newtable(L);
    lua_pushinteger(L, 3);
    lua_setfield(L, -2, "abc");
    allocator.budget = budget;
    const int status = lua_pcall(L, 3, 0, 0);
    allocator.budget = -1;
    if (status == 0) {
      copied = true;
      EXPECT_EQ(wld_test::ReferenceCopy(file, "abc05", 3), wld_test::ReadFile(path));
    } else {
      ASSERT_STREQ("not enough memory", lua_tostring(L, -1)) << "budget " << budget;
      ASSERT_EQ(file, wld_test::ReadFile(path)) << "budget " << budget;
    }
  }
  EXPECT_TRUE(copied);
}

// ---------------------------------------------------------------------------
// The scan

struct Piece {
  char kind;  // B bitmap name, T texture, R texture reference, M material, O other
  const char* name;
};

// A file of the pieces, each named as given; R is named by its own name too.
Bytes FileOf(const std::vector<Piece>& pieces) {
  WldBuilder wld;
  uint32_t last = 0;
  for (const Piece& piece : pieces) {
    switch (piece.kind) {
      case 'B': last = wld.AddBitmapName(piece.name); break;
      case 'T': last = wld.AddTexture(piece.name, last); break;
      case 'R': last = wld.AddTextureReference(wld.AddName(piece.name), last); break;
      case 'M': {
        wld_test::MaterialWords words;
        words.material_ref = last;
        words.flag = 0x1234;
        last = wld.AddMaterial(piece.name, words);
        break;
      }
      default: last = wld.AddFragment(0x22, {9, 8, 7}); break;
    }
  }
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

TEST_F(CopyTest, FollowsTheScansRows) {
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    const char* code;
    // Per added fragment: its type letter and its reference (or 0 for none)
    // then, for named ones, its name.
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"the usual set",
       {{'B', "abcde05gh"}, {'T', "abcde05ghijklmno"}, {'R', "ref"}, {'M', "abcde05ghijkl"}},
       "abc05",
       {"B abcde06gh", "T5 abcde06ghijklmno", "R6 ref", "M7 abcde06ghijkl"}},
      {"a set without material stays open to the end",
       {{'B', "abcde05gh"}, {'T', "abcde05ghijklmno"}, {'R', "ref"}, {'O', ""}, {'T', "qqqqq77ghijklmno"},
        {'R', "ref2"}},
       "abc05",
       {"B abcde06gh", "T7 abcde06ghijklmno", "R8 ref", "T9 qqqqq06ghijklmno", "R10 ref2"}},
      {"a bitmap name met in a set is neither compared nor copied",
       {{'B', "abcde05gh"}, {'B', "abcde05gh"}, {'T', "abcde05ghijklmno"}, {'R', "ref"}, {'M', "abcde05ghijkl"}},
       "abc05",
       {"B abcde06gh", "T6 abcde06ghijklmno", "R7 ref", "M8 abcde06ghijkl"}},
      {"a material right after the bitmap name",
       {{'B', "abcde05gh"}, {'M', "abcde05ghijkl"}, {'T', "abcde05ghijklmno"}},
       "abc05",
       {"B abcde06gh", "M4 abcde06ghijkl"}},
      {"two sets with one code",
       {{'B', "abcde05gh"}, {'T', "abcde05ghijklmno"}, {'M', "abcde05ghijkl"}, {'O', ""}, {'B', "abcxy05zz"},
        {'T', "abcxy05zzijklmno"}, {'M', "abcxy05zzijkl"}},
       "abc05",
       {"B abcde06gh", "T8 abcde06ghijklmno", "M9 abcde06ghijkl", "B abcxy06zz", "T11 abcxy06zzijklmno",
        "M12 abcxy06zzijkl"}},
      {"other types inside a set are kept and not copied, and do not end it",
       {{'B', "abcde05gh"}, {'O', ""}, {'T', "abcde05ghijklmno"}, {'O', ""}, {'M', "abcde05ghijkl"}},
       "abc05",
       {"B abcde06gh", "T6 abcde06ghijklmno", "M7 abcde06ghijkl"}},
      {"two textures: the second copy refers to the first",
       {{'B', "abcde05gh"}, {'T', "abcde05ghijklmno"}, {'T', "abcde05ghijklmnp"}, {'M', "abcde05ghijkl"}},
       "abc05",
       {"B abcde06gh", "T5 abcde06ghijklmno", "T6 abcde06ghijklmnp", "M7 abcde06ghijkl"}},
      {"characters 3, 4 and from 7 on play no part", {{'B', "abcxy05zz"}, {'M', "abcde05ghijkl"}}, "abc05",
       {"B abcxy06zz", "M3 abcde06ghijkl"}},
      {"a code of more than five characters acts as its first five", {{'B', "abcde05gh"}}, "abc05xyz",
       {"B abcde06gh"}},
  };
  for (const Case& c : cases) {
    const Bytes file = FileOf(c.pieces);
    ASSERT_EQ("ok", Copy(file, c.code, "{}")) << c.what;
    EXPECT_EQ(wld_test::ReferenceCopy(file, c.code, std::nullopt), Written()) << c.what;
    const ParsedWld written = WrittenParsed();
    const size_t inputs = c.pieces.size();
    ASSERT_EQ(inputs + c.added.size(), written.fragments.size()) << c.what;
    for (size_t i = 0; i < c.added.size(); ++i) {
      const ParsedFragment& f = written.fragments[inputs + i];
      std::string seen;
      uint32_t ref = 0;
      switch (f.type) {
        case 0x03: seen = "B"; break;
        case 0x04: seen = "T"; ref = Word(f, 20); break;
        case 0x05: seen = "R"; ref = Word(f, 12); break;
        case 0x30: seen = "M"; ref = Word(f, 32); break;
        default: seen = "?";
      }
      if (ref != 0) seen += std::to_string(ref);
      seen += " " + written.Name(NameRef(f)).value_or("<no name>");
      EXPECT_EQ(c.added[i], seen) << c.what << ", added fragment " << i + 1;
    }
  }
}

TEST_F(CopyTest, ATextureReferenceCopyKeepsItsSourcesNameRefWhateverItHolds) {
  for (int32_t name_ref : {0, 7, -3, INT32_MAX, INT32_MIN}) {
    WldBuilder wld;
    const uint32_t bitmap = wld.AddBitmapName("abcde05gh");
    wld.AddFragment(0x05, wld_test::TextureReferenceBody(name_ref, bitmap));
    wld.AddTableBytes(std::string(2, '\0'));
    const Bytes file = wld.Build();
    ASSERT_EQ("ok", Copy(file, "abc05", "{}")) << name_ref;
    EXPECT_EQ(wld_test::ReferenceCopy(file, "abc05", std::nullopt), Written());
    EXPECT_EQ(name_ref, NameRef(WrittenParsed().fragments[3]));
  }
}

TEST_F(CopyTest, ATypeIsComparedAsAWholeWord) {
  WldBuilder wld;
  wld.AddFragment(0x103, wld_test::BitmapNameBody(wld.AddName("abcde05gh")));
  const uint32_t bitmap = wld.AddBitmapName("abcde05gh");
  wld.AddFragment(0x104, wld_test::TextureBody(wld.AddName("abcde05ghijklmno"), bitmap));
  wld.AddFragment(0x0130, wld_test::MaterialBody(wld.AddName("abcde05ghijkl"), {}));
  wld.AddTableBytes(std::string(2, '\0'));
  const Bytes file = wld.Build();
  ASSERT_EQ("ok", Copy(file, "abc05", "{}"));
  EXPECT_EQ(wld_test::ReferenceCopy(file, "abc05", std::nullopt), Written());
  EXPECT_EQ(5u, WrittenParsed().fragments.size());  // only the bitmap name is copied
}

// ---------------------------------------------------------------------------
// Copied fragments outside the usual shapes: the copy is the source's body
// at its own length, with the copy's fields replaced where they lie wholly
// inside it; a new name is the source's with the id at positions 5 and 6.

TEST_F(CopyTest, CopiesFragmentsOfOtherShapesAsTheirSourcesWithTheFieldsReplaced) {
  WldBuilder wld;
  // A bitmap name of 11 characters with a body of 30 bytes.
  Bytes bitmap_body = wld_test::BitmapNameBody(wld.AddName("abcde05ghij"), "whatever");
  bitmap_body.insert(bitmap_body.end(), {1, 2, 3, 4, 5, 6});
  const uint32_t bitmap = wld.AddFragment(0x03, bitmap_body);
  // A texture with two bitmap references (body 20), named in 6 characters.
  Bytes texture_body = wld_test::TextureBody(wld.AddName("abcdef"), bitmap);
  wld_test::PutU32(texture_body, 99);
  wld.AddFragment(0x04, texture_body);
  // A texture of 2 bytes: no name_ref to read, nothing to replace.
  wld.AddFragment(0x04, {0xAB, 0xCD});
  // A texture reference of 14 bytes.
  Bytes texref_body = wld_test::TextureReferenceBody(-1, 5);
  texref_body.insert(texref_body.end(), {0x11, 0x22});
  wld.AddFragment(0x05, texref_body);
  // A material without the final pair of fields (body 28), named in 3.
  wld_test::MaterialWords words;
  words.flag = 0x55;
  words.material_ref = 4;
  Bytes material_body = wld_test::MaterialBody(wld.AddName("abc"), words);
  material_body.resize(28);
  wld.AddFragment(0x30, material_body);
  // A second set: a bitmap name of 7 characters and a material of 30 bytes.
  const uint32_t bitmap2 = wld.AddBitmapName("qrsxy05");
  Bytes material2 = wld_test::MaterialBody(wld.AddName("qrsxy05ghijklmnopq"), words);
  material2.resize(30);
  wld.AddFragment(0x30, material2);
  wld.AddTableBytes(std::string(2, '\0'));
  const Bytes file = wld.Build();

  ASSERT_EQ("ok", Copy(file, "abc05", "{}"));
  ParsedWld written = WrittenParsed();
  const std::optional<ParsedWld> in = wld_test::ParseWld(file);
  ASSERT_EQ(12u, written.fragments.size());
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), written.trailer);
  const auto& b = written.fragments[7];
  EXPECT_EQ(30u, b.fragment_size);
  EXPECT_EQ(30u, b.body.size());
  EXPECT_EQ("abcde06ghij", written.Name(NameRef(b)));
  EXPECT_EQ("abcde06gh.BMP"s + '\0', FileName(b));
  EXPECT_TRUE(std::equal(b.body.begin() + 4, b.body.begin() + 10, in->fragments[0].body.begin() + 4));
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6}), Bytes(b.body.begin() + 24, b.body.end()));
  const auto& t = written.fragments[8];
  EXPECT_EQ(20u, t.fragment_size);
  EXPECT_EQ("abcde0", written.Name(NameRef(t)));
  EXPECT_EQ(8u, Word(t, 20));
  EXPECT_EQ(99u, Word(t, 24)) << "the second reference is the source's";
  const auto& t2 = written.fragments[9];
  EXPECT_EQ((Bytes{0xAB, 0xCD}), t2.body);
  const auto& r = written.fragments[10];
  EXPECT_EQ(14u, r.fragment_size);
  EXPECT_EQ(-1, NameRef(r));
  EXPECT_EQ(10u, Word(r, 12));
  EXPECT_EQ((Bytes{0x11, 0x22}), Bytes(r.body.end() - 2, r.body.end()));
  const auto& m = written.fragments[11];
  EXPECT_EQ(28u, m.fragment_size);
  EXPECT_EQ("abc", written.Name(NameRef(m)));
  EXPECT_EQ(11u, Word(m, 32));
  EXPECT_EQ(0x55u, Word(m, 16));
  EXPECT_EQ(R"({"abc"=6,"qrs"=5} ["abc05","qrs05","abc06"])", List());

  ASSERT_EQ("ok", Copy(file, "qrs05", "{qrs = 41}"));
  written = WrittenParsed();
  ASSERT_EQ(9u, written.fragments.size());
  EXPECT_EQ("qrsxy42", written.Name(NameRef(written.fragments[7])));
  EXPECT_EQ("qrsxy42.BMP"s + std::string(3, '\0'), FileName(written.fragments[7]));
  EXPECT_EQ(bitmap2, 6u);
  const auto& m2 = written.fragments[8];
  EXPECT_EQ(30u, m2.fragment_size);
  EXPECT_EQ("qrsxy42ghijklmnopq", written.Name(NameRef(m2)));
  EXPECT_EQ(8u, Word(m2, 32));
  EXPECT_EQ(Bytes(in->fragments[6].body.begin() + 28, in->fragments[6].body.end()),
            Bytes(m2.body.begin() + 28, m2.body.end()));
}

// A table whose last 2 bytes hold part of a name: the new names go right
// after that name's NUL, and every name stays whole at its offset.
TEST_F(CopyTest, ANameInTheTablesLastBytesStaysWhole) {
  WldBuilder wld;
  const uint32_t bitmap = wld.AddBitmapName("abcde05gh");
  wld.AddTexture("abcde05ghijklmno", bitmap);
  wld.AddMaterial("abcde05ghijkl");  // the table's last name, to its last byte
  const Bytes file = wld.Build();
  ASSERT_EQ("ok", Copy(file, "abc05", "{}"));
  const ParsedWld written = WrittenParsed();
  ASSERT_EQ(6u, written.fragments.size());
  EXPECT_EQ("abcde05gh", written.Name(NameRef(written.fragments[0])));
  EXPECT_EQ("abcde05ghijklmno", written.Name(NameRef(written.fragments[1])));
  EXPECT_EQ("abcde05ghijkl", written.Name(NameRef(written.fragments[2])));
  EXPECT_EQ("abcde06gh", written.Name(NameRef(written.fragments[3])));
  EXPECT_EQ("abcde06ghijkl", written.Name(NameRef(written.fragments[5])));
  EXPECT_EQ(wld.TableSize() + 10 + 17 + 14, written.string_table_size);
  EXPECT_EQ(R"({"abc"=6} ["abc05","abc06"])", List());
}

// ---------------------------------------------------------------------------
// Random files

const char* const kPrefixes[] = {"abc", "abd", "ABC", "qrs"};
const char* const kIds[] = {"01", "02", "05", "07", "98", "99", "7x", " 3"};

std::string RandomName(std::mt19937& random, size_t length) {
  std::string name = kPrefixes[random() % 4];
  name += "dexy"[random() % 4];
  name += "dexy"[random() % 4];
  name += kIds[random() % 8];
  while (name.size() < length) name += static_cast<char>('a' + random() % 26);
  name.resize(length);
  return name;
}

Bytes RandomBytes(std::mt19937& random, size_t n) {
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

struct RandomFile {
  Bytes bytes;
  std::vector<std::string> codes;
};

// A valid file of the usual shapes; with other_shapes, also names of any
// length, bodies of any length for the four types, and tables whose last
// bytes hold part of a name.
RandomFile MakeRandomFile(std::mt19937& random, bool other_shapes) {
  WldBuilder wld;
  RandomFile result;
  const uint32_t versions[] = {wld_test::kVersion1, wld_test::kVersion1 | 1, wld_test::kVersion2,
                               wld_test::kVersion2 | 1};
  wld.version = versions[random() % 4];
  wld.header_word_0C = static_cast<uint32_t>(random());
  wld.header_word_10 = static_cast<uint32_t>(random());
  wld.header_word_18 = static_cast<uint32_t>(random());
  for (int i = static_cast<int>(random() % 3); i > 0; --i) wld.AddName(RandomName(random, random() % 12));
  std::map<size_t, std::vector<int32_t>> names;  // by length: a shared name keeps the shape
  auto name_length = [&](size_t usual) { return other_shapes && random() % 3 == 0 ? random() % 20 : usual; };
  auto body_length = [&](size_t usual) {
    return other_shapes && random() % 4 == 0 ? (random() % 2 ? 4 + random() % 40 : random() % 4) : usual;
  };
  auto name_ref_for = [&](size_t length) {
    std::vector<int32_t>& same = names[length];
    if (!same.empty() && random() % 6 == 0) return same[random() % same.size()];
    const int32_t ref = wld.AddName(RandomName(random, length));
    same.push_back(ref);
    return ref;
  };
  auto body_of = [&](Bytes body, size_t length) {
    body.resize(length);
    for (size_t i = 4; i < body.size(); ++i) {
      if (random() % 3 == 0) body[i] = static_cast<uint8_t>(random());
    }
    return body;
  };
  const int fragments = static_cast<int>(random() % 30);
  for (int i = 0; i < fragments; ++i) {
    const unsigned kind = random() % 20;
    if (kind < 6) {
      const size_t length = other_shapes && random() % 3 == 0 ? 7 + random() % 10 : 9;
      const int32_t ref = name_ref_for(length);
      Bytes body = wld_test::BitmapNameBody(ref, RandomName(random, 13));
      size_t size = body_length(24);
      if (size < 4) size = 4;
      wld.AddFragment(0x03, body_of(body, size));
    } else if (kind < 10) {
      wld.AddFragment(0x04, body_of(wld_test::TextureBody(name_ref_for(name_length(16)), random() % 40),
                                    body_length(16)));
    } else if (kind < 13) {
      const int32_t refs[] = {0, 5, -1, static_cast<int32_t>(random()), names[9].empty() ? 0 : names[9][0]};
      wld.AddFragment(0x05, body_of(wld_test::TextureReferenceBody(refs[random() % 5], random() % 40),
                                    body_length(12)));
    } else if (kind < 16) {
      wld.AddFragment(0x30, body_of(wld_test::MaterialBody(name_ref_for(name_length(13)), {}), body_length(36)));
    } else {
      const uint32_t types[] = {0x01, 0x10, 0x16, 0x22, 0x31, 0x36, 0x103, 0x0304, 0x0130};
      wld.AddFragment(types[random() % 9], RandomBytes(random, random() % 40));
    }
  }
  // The table's last 2 bytes.
  const std::string tails[] = {"\0\0"s, "xy"s, "\0z"s, "\x7f\x80"s};
  if (other_shapes && random() % 3 == 0) {
    // The last name reaches into them: named by a fragment, it must stay whole.
    const std::string last_tails[] = {""s, "z"s, "zz"s};
    const int32_t ref = wld.AddName(RandomName(random, 2 + random() % 12));
    wld.AddTableBytes(last_tails[random() % 3]);
    wld.AddFragment(0x30, wld_test::MaterialBody(ref, {}));
  } else {
    wld.AddTableBytes(tails[random() % 4]);
  }
  const Bytes trailers[] = {{}, {0xFF, 0xFF, 0xFF, 0xFF}, {1, 2, 3}, RandomBytes(random, 9)};
  wld.AddTrailer(trailers[random() % 4]);
  result.bytes = wld.Build();
  const std::optional<ParsedWld> parsed = wld_test::ParseWld(result.bytes);
  for (const ParsedFragment& f : parsed->fragments) {
    if (f.type != 0x03) continue;
    const std::string name = parsed->Name(NameRef(f)).value_or("");
    if (name.size() >= 7) result.codes.push_back(name.substr(0, 3) + name.substr(5, 2));
  }
  return result;
}

std::string RandomCode(std::mt19937& random, const RandomFile& file) {
  if (!file.codes.empty() && random() % 5 != 0) {
    std::string code = file.codes[random() % file.codes.size()];
    if (random() % 8 == 0) code += "tail";
    return code;
  }
  return std::string(kPrefixes[random() % 4]) + kIds[random() % 8];
}

// Every file of the usual shapes gives exactly the reference's bytes.
TEST_F(CopyTest, GivesTheReferenceBytesOnRandomFilesOfTheUsualShapes) {
  std::mt19937 random(20240617);
  int copies = 0;
  for (int round = 0; round < 2000; ++round) {
    const RandomFile file = MakeRandomFile(random, false);
    const std::string code = RandomCode(random, file);
    std::optional<int> entry;
    std::string high_ids = "{}";
    switch (random() % 6) {
      case 0: break;
      case 1: high_ids = "{[code:sub(1, 3)] = 'not a number'}"; break;
      case 2:
        entry = static_cast<int>(random() % 100) - 1;
        high_ids = "{[code:sub(1, 3)] = '" + std::to_string(*entry) + "'}";
        break;
      default:
        entry = static_cast<int>(random() % 100) - 1;
        high_ids = "{[code:sub(1, 3)] = " + std::to_string(*entry) + "}";
    }
    const wld_test::ReferenceResult expected = wld_test::ReferenceCopyResult(file.bytes, code, entry);
    const char* outcomes[] = {"ok", kNoSet, kTooHigh};
    ASSERT_EQ(outcomes[expected.kind], Copy(file.bytes, code, high_ids)) << "round " << round;
    ASSERT_EQ(expected.file, Written()) << "round " << round << " code " << code << " " << high_ids;
    if (expected.kind == wld_test::ReferenceResult::kCopied) ++copies;
  }
  EXPECT_GT(copies, 600);
}

// Files of other shapes give well-formed files: every fragment within the
// file, the closing word after the last, every input fragment and name
// unchanged, every new name within the table and NUL-terminated.
TEST_F(CopyTest, GivesWellFormedFilesOnRandomFilesOfOtherShapes) {
  std::mt19937 random(777);
  int copies = 0;
  for (int round = 0; round < 2000; ++round) {
    const RandomFile file = MakeRandomFile(random, true);
    const std::string code = RandomCode(random, file);
    const int entry = static_cast<int>(random() % 100) - 1;
    const std::string result = Copy(file.bytes, code, "{[code:sub(1, 3)] = " + std::to_string(entry) + "}");
    if (result == kNoSet || result == kTooHigh) {
      ASSERT_EQ(file.bytes, Written()) << "round " << round;
      continue;
    }
    ASSERT_EQ("ok", result) << "round " << round;
    const std::optional<ParsedWld> in = wld_test::ParseWld(file.bytes);
    const std::optional<ParsedWld> out = wld_test::ParseWld(Written());
    ASSERT_TRUE(in && out) << "round " << round;
    ASSERT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), out->trailer) << "round " << round;
    ASSERT_EQ(out->fragment_count, out->fragments.size());
    ASSERT_GE(out->fragments.size(), in->fragments.size());
    for (size_t i = 0; i < in->fragments.size(); ++i) {
      const ParsedFragment &a = in->fragments[i], &b = out->fragments[i];
      ASSERT_EQ(a.type, b.type);
      ASSERT_EQ(a.body, b.body) << "round " << round << " fragment " << i + 1;
      if ((a.type == 0x03 || a.type == 0x04 || a.type == 0x30) && a.body.size() >= 4) {
        ASSERT_EQ(in->Name(NameRef(a)), out->Name(NameRef(b))) << "round " << round << " fragment " << i + 1;
      }
    }
    for (size_t i = in->fragments.size(); i < out->fragments.size(); ++i) {
      const ParsedFragment& f = out->fragments[i];
      ASSERT_EQ(f.fragment_size, f.body.size());
      if (f.type == 0x05 || f.body.size() < 4) continue;
      const std::optional<std::string> name = out->Name(NameRef(f));
      ASSERT_TRUE(name) << "round " << round << " fragment " << i + 1;
      if (f.type == 0x03 && f.body.size() >= 24) {
        const std::string field = FileName(f);
        ASSERT_EQ(name->substr(0, 9) + ".BMP", field.substr(0, field.find('\0')));
      }
    }
    // A listing reads the new file whole.
    ASSERT_FALSE(List().starts_with("error")) << "round " << round;
    if (out->fragments.size() > in->fragments.size()) ++copies;
  }
  EXPECT_GT(copies, 600);
}

// After a copy with a listing's code and table, a new listing has the new
// code last and the prefix's entry one higher.
TEST_F(CopyTest, ARoundTripThroughTheListing) {
  std::mt19937 random(99);
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    WldBuilder wld;
    const int sets = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < sets; ++i) {
      const std::string id = std::to_string(10 + random() % 80);
      const std::string prefix = kPrefixes[random() % 4];
      const uint32_t bitmap = wld.AddBitmapName(prefix + "de" + id + "gh");
      wld.AddTexture(prefix + "de" + id + "ghijklmno", bitmap);
      wld.AddMaterial(prefix + "de" + id + "ghijkl");
    }
    wld.AddTableBytes(std::string(2, '\0'));
    wld_test::WriteFile(path(), wld.Build());
    const std::string result = lua.Run(R"lua(
      local high, codes = GetTextureSets(path)
      local code = codes[1]
      local prefix = code:sub(1, 3)
      local before = high[prefix]
      if before >= 98 then return 'skip' end
      CopyTextureSet(path, code, high)
      local high2, codes2 = GetTextureSets(path)
      -- The entry is the prefix's highest id, so the new code is new.
      local expected = prefix .. string.format('%02d', before + 1)
      if #codes2 ~= #codes + 1 or codes2[#codes2] ~= expected then
        return 'codes ' .. table.concat(codes2, ',') .. ' expected ' .. expected .. ' last'
      end
      if high2[prefix] ~= before + 1 then return 'entry ' .. high2[prefix] end
      return 'ok'
    )lua");
    if (result == "skip") continue;
    ASSERT_EQ("ok", result) << "round " << round;
    ++checked;
  }
  EXPECT_GT(checked, 200);
}

}  // namespace
