#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ostrel/natives.h"
#include "tests/support/child_process.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

using wld_test::Bytes;
using wld_test::WldBuilder;

class WritersTest : public ::testing::Test {
 protected:
  WritersTest() {
    lua.SetGlobal("LoadWLD", LoadWLD);
    lua.SetGlobal("WriteFlag", WriteFlag);
    lua.SetGlobal("WriteEditedBinary", WriteEditedBinary);
    lua.SetGlobal("path", path());
    lua.SetGlobal("missing", (dir / "missing.wld").string());
    lua.SetGlobal("folder", dir.path().string());
    WldBuilder wld;
    wld.AddBitmapName("abcde01gh");
    wld.AddMaterial("first", {.header_flag = 0x11111111, .flag = -2, .other_flag = 0x22222222});
    wld.AddMaterial("second", {.flag = 7});
    original = wld.Build();
    flag_at = wld.FragmentPosition(2) + 16;
    wld_test::WriteFile(path(), original);
  }
  std::string path() const { return (dir / "test.wld").string(); }
  Bytes OnDisk() const { return wld_test::ReadFile(path()); }
  // The original file with bytes put at `at`.
  Bytes OriginalWith(size_t at, const Bytes& bytes) const {
    Bytes file = original;
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
    return file;
  }

  wld_test::TempDir dir;
  wld_test::LuaState lua;
  Bytes original;
  size_t flag_at = 0;
};

TEST_F(WritersTest, WriteFlagWritesItsValueLittleEndianAtTheOffsetAndReturnsNothing) {
  struct Case {
    const char* value;  // argument 3 as Lua source, or nothing
    Bytes bytes;
  };
  const Case cases[] = {
      {"", {0x17, 0x00, 0x00, 0x80}},  // the default
      {", nil", {0x17, 0x00, 0x00, 0x80}},
      {", 0x80000017", {0x17, 0x00, 0x00, 0x80}},  // written as the listing reads it
      {", -2147483625", {0x17, 0x00, 0x00, 0x80}},
      {", 23", {0x17, 0x00, 0x00, 0x00}},
      {", -1", {0xFF, 0xFF, 0xFF, 0xFF}},
      {", -2147483648", {0x00, 0x00, 0x00, 0x80}},
      {", 2147483647", {0xFF, 0xFF, 0xFF, 0x7F}},
      {", 4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
      {", 0", {0x00, 0x00, 0x00, 0x00}},
      {", 0x01020304", {0x04, 0x03, 0x02, 0x01}},
      {", '23'", {0x17, 0x00, 0x00, 0x00}},  // the library's conversion of a numeric string
      {", 23.9", {0x17, 0x00, 0x00, 0x00}},  // truncated toward zero
      {", -23.9", {0xE9, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    wld_test::WriteFile(path(), original);
    EXPECT_EQ("0", lua.Run(std::string("return select('#', WriteFlag(path, LoadWLD(path)[1]") + c.value + "))"))
        << c.value;
    EXPECT_EQ(OriginalWith(flag_at, c.bytes), OnDisk()) << c.value;
  }
}

TEST_F(WritersTest, WriteEditedBinaryWritesTheValueThatThe32DigitsSpellAndReturnsIt) {
  struct Case {
    const char* bits;  // Lua source
    const char* result;
    Bytes bytes;
  };
  const Case cases[] = {
      {"string.rep('1', 32)", "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"string.rep('0', 31) .. '1'", "1", {0x01, 0x00, 0x00, 0x00}},
      {"'1' .. string.rep('0', 31)", "-2147483648", {0x00, 0x00, 0x00, 0x80}},
      {"'10000000000000000000000000010111'", "-2147483625", {0x17, 0x00, 0x00, 0x80}},
      {"'00000001000000100000001100000100'", "16909060", {0x04, 0x03, 0x02, 0x01}},
      {"'01111111111111111111111111111111'", "2147483647", {0xFF, 0xFF, 0xFF, 0x7F}},
      {"string.rep(' ', 32)", "0", {0x00, 0x00, 0x00, 0x00}},
      {"string.rep('x', 32)", "0", {0x00, 0x00, 0x00, 0x00}},
      {"string.rep('2', 32)", "0", {0x00, 0x00, 0x00, 0x00}},
      {"string.rep('\\0', 32)", "0", {0x00, 0x00, 0x00, 0x00}},
      {"'\\0' .. string.rep('1', 31)", "2147483647", {0xFF, 0xFF, 0xFF, 0x7F}},  // a NUL is a clear bit
      {"string.rep('0', 31) .. '1' .. string.rep('1', 8)", "1", {0x01, 0x00, 0x00, 0x00}},  // 40: the first 32
  };
  for (const Case& c : cases) {
    wld_test::WriteFile(path(), original);
    EXPECT_EQ(std::string(c.result) + " 1",
              lua.Run(std::string("local frag = LoadWLD(path)[1] "
                                  "return tostring(WriteEditedBinary(path, frag, ") +
                      c.bits + ")) .. ' ' .. select('#', WriteEditedBinary(path, frag, " + c.bits + "))"))
        << c.bits;
    EXPECT_EQ(OriginalWith(flag_at, c.bytes), OnDisk()) << c.bits;
  }
}

TEST_F(WritersTest, AListingAfterAWriteShowsTheWrittenValueWhileTheTableKeepsItsOwn) {
  EXPECT_EQ("-2 -2147483625 7",
            lua.Run("local frag = LoadWLD(path)[1] "
                    "local written = WriteEditedBinary(path, frag, '10000000000000000000000000010111') "
                    "local again = LoadWLD(path) "
                    "assert(again[1].flag == written) "
                    "return frag.flag .. ' ' .. again[1].flag .. ' ' .. again[2].flag"));
  // A listed negative flag written back gives the same bytes.
  wld_test::WriteFile(path(), original);
  EXPECT_EQ("0", lua.Run("local frag = LoadWLD(path)[1] return select('#', WriteFlag(path, frag, frag.flag))"));
  EXPECT_EQ(original, OnDisk());
}

TEST_F(WritersTest, TakesTheOffsetAsTheLibraryConvertsIt) {
  struct Case {
    const char* frag;  // Lua source
    size_t at;
  };
  const Case cases[] = {
      {"{offset = 20}", 20},
      {"{offset = 0}", 0},
      {"{offset = '20'}", 20},
      {"{offset = ' 0x14 '}", 20},
      {"{offset = 20.9}", 20},
      {"{offset = -0.5}", 0},  // truncated toward zero
      {"setmetatable({}, {__index = {offset = 20}})", 20},  // not a raw read
      {"{offset = 20, flag = 'not looked at', 1, 2, 3}", 20},
  };
  for (const Case& c : cases) {
    wld_test::WriteFile(path(), original);
    EXPECT_EQ("0", lua.Run(std::string("return select('#', WriteFlag(path, ") + c.frag + ", 0x01020304))")) << c.frag;
    EXPECT_EQ(OriginalWith(c.at, {0x04, 0x03, 0x02, 0x01}), OnDisk()) << c.frag;
  }
}

TEST_F(WritersTest, AnOffsetAtOrPastTheEndGrowsTheFileWithZeroBytes) {
  lua.SetGlobal("size", std::to_string(original.size()));
  EXPECT_EQ("0", lua.Run("return select('#', WriteFlag(path, {offset = size}, 0x01020304))"));
  EXPECT_EQ(OriginalWith(original.size(), {0x04, 0x03, 0x02, 0x01}), OnDisk());

  wld_test::WriteFile(path(), original);
  EXPECT_EQ("1", lua.Run("return WriteEditedBinary(path, {offset = size + 3}, string.rep('0', 31) .. '1')"));
  EXPECT_EQ(OriginalWith(original.size(), {0, 0, 0, 0x01, 0x00, 0x00, 0x00}), OnDisk());
}

// The failures in the order in which they are tested: each row's call has
// one fault of its own and, where it matters, later ones too, which must
// not be the one reported. No row changes the file or creates one.
TEST_F(WritersTest, ReportsTheFirstFailureInTheirOrderAndWritesNothing) {
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"WriteFlag()", "#1 to 'WriteFlag' (string expected, got no value)"},
      {"WriteFlag({}, 5, 'x')", "#1 to 'WriteFlag' (string expected, got table)"},
      {"WriteFlag(path)", "#2 to 'WriteFlag' (Expected frag data table)"},
      {"WriteFlag(path, nil, 23)", "#2 to 'WriteFlag' (Expected frag data table)"},
      {"WriteFlag(path, 20, 'x')", "#2 to 'WriteFlag' (Expected frag data table)"},
      {"WriteFlag(path, '20')", "#2 to 'WriteFlag' (Expected frag data table)"},
      {"WriteFlag(path, {offset = 20}, 'x')", "#3 to 'WriteFlag' (number expected, got string)"},
      {"WriteFlag(path, {offset = 20}, {})", "#3 to 'WriteFlag' (number expected, got table)"},
      {"WriteFlag(missing, {}, true)", "#3 to 'WriteFlag' (number expected, got boolean)"},
      {"WriteFlag(path, {offset = 20}, 4294967296)", "#3 to 'WriteFlag' (Given value does not fit in 32 bits)"},
      {"WriteFlag(path, {offset = 20}, -2147483649)", "#3 to 'WriteFlag' (Given value does not fit in 32 bits)"},
      {"WriteFlag(path, {offset = 20}, 1e300)", "#3 to 'WriteFlag' (Given value does not fit in 32 bits)"},
      {"WriteFlag(path, {offset = 20}, 0/0)", "#3 to 'WriteFlag' (Given value does not fit in 32 bits)"},
      {"WriteFlag(missing, {}, 2^32)", "#3 to 'WriteFlag' (Given value does not fit in 32 bits)"},
      {"WriteFlag(path, {})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(path, {offset = true})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(path, {offset = 'abc'})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(path, {offset = {}})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(path, {offset = -1})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(path, {offset = '-4'})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(path, {offset = 2147483648})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(path, {offset = 1/0})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(missing, {})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(missing, {offset = -1})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      {"WriteFlag(missing, {offset = 20})", "#1 to 'WriteFlag' (Could not open given WLD filepath)"},
      {"WriteFlag(folder, {offset = 20})", "#1 to 'WriteFlag' (Could not open given WLD filepath)"},
      {"WriteEditedBinary()", "#1 to 'WriteEditedBinary' (string expected, got no value)"},
      {"WriteEditedBinary(path, 1, 'x')", "#2 to 'WriteEditedBinary' (Expected frag data table)"},
      {"WriteEditedBinary(path, {offset = 20})", "#3 to 'WriteEditedBinary' (string expected, got no value)"},
      {"WriteEditedBinary(path, {}, {})", "#3 to 'WriteEditedBinary' (string expected, got table)"},
      {"WriteEditedBinary(path, {offset = 20}, string.rep('1', 31))",
       "#3 to 'WriteEditedBinary' (Given bits string is shorter than 32 characters)"},
      {"WriteEditedBinary(missing, {}, '')",
       "#3 to 'WriteEditedBinary' (Given bits string is shorter than 32 characters)"},
      {"WriteEditedBinary(path, {offset = 'x'}, string.rep('1', 32))",
       "#2 to 'WriteEditedBinary' (Given table has invalid 'offset' value)"},
      {"WriteEditedBinary(missing, {offset = 20}, string.rep('1', 32))",
       "#1 to 'WriteEditedBinary' (Could not open given WLD filepath)"},
  };
  for (const Case& c : cases) {
    wld_test::WriteFile(path(), original);
    EXPECT_EQ(std::string("error: test:1: bad argument ") + c.error, lua.Run(std::string("return ") + c.call))
        << c.call;
    EXPECT_EQ(original, OnDisk()) << c.call;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.wld")) << c.call;
  }
}

// A table that names its material (as every listed one does) is written
// only while its offset is still that material's flag word; a file changed
// since the listing so that it is not gets nothing written.
TEST_F(WritersTest, ATableThatNamesItsMaterialIsWrittenOnlyWhereThatMaterialStillIs) {
  auto file = [](auto change) {
    WldBuilder wld;
    change(wld);
    wld.AddBitmapName("abcde01gh");
    wld.AddMaterial("first", {.header_flag = 0x11111111, .flag = -2, .other_flag = 0x22222222});
    wld.AddMaterial("second", {.flag = 7});
    return wld.Build();
  };
  auto shorter = [](Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
  };
  auto with_word = [](Bytes bytes, size_t at, uint32_t word) {
    wld_test::SetU32(bytes, at, word);
    return bytes;
  };
  const size_t head = flag_at - 16;
  struct Case {
    const char* what;
    Bytes changed;
  };
  const Case cases[] = {
      // A texture-set copy puts names in the table, which moves every fragment.
      {"a longer string table", file([](WldBuilder& w) { w.AddName("a name added in front"); })},
      // "first" begins at byte 10 of the table: now "girst".
      {"another name in the table", with_word(original, 38, wld_test::GetU32(original, 38) ^ 0x01)},
      {"another type", with_word(original, head + 4, 0x31)},
      {"a body too short for the flag", with_word(original, head, 8)},
      {"a body past the end", with_word(original, head, 0x10000)},
      {"a name_ref of 0", with_word(original, head + 8, 0)},
      {"a name_ref past the table", with_word(original, head + 8, static_cast<uint32_t>(-100000))},
      {"no WLD header", with_word(original, 0, 0x12345678)},
      {"a table that reaches past the offset", with_word(original, 20, static_cast<uint32_t>(flag_at))},
      {"shorter than the offset", shorter(original, flag_at - 1)},
      {"an empty file", {}},
  };
  for (const Case& c : cases) {
    wld_test::WriteFile(path(), original);
    lua.Run("frag = LoadWLD(path)[1]");
    wld_test::WriteFile(path(), c.changed);
    EXPECT_EQ("error: test:1: bad argument #2 to 'WriteFlag' (the file has changed since it was listed)",
              lua.Run("return WriteFlag(path, frag)"))
        << c.what;
    EXPECT_EQ("error: test:1: bad argument #2 to 'WriteEditedBinary' (the file has changed since it was listed)",
              lua.Run("return WriteEditedBinary(path, frag, string.rep('1', 32))"))
        << c.what;
    EXPECT_EQ(c.changed, OnDisk()) << c.what;
  }

  // Still there: the material under its own name, also when only words of
  // it changed, or bytes behind it were added.
  const Case still[] = {
      {"the same file", original},
      {"other words of the material", with_word(original, head + 12, 0x12345678)},
      {"bytes after the last fragment", file([](WldBuilder& w) { w.AddTrailer({1, 2, 3}); })},
  };
  for (const Case& c : still) {
    wld_test::WriteFile(path(), original);
    lua.Run("frag = LoadWLD(path)[1]");
    wld_test::WriteFile(path(), c.changed);
    EXPECT_EQ("-1", lua.Run("return WriteEditedBinary(path, frag, string.rep('1', 32))")) << c.what;
    EXPECT_EQ(with_word(c.changed, flag_at, 0xFFFFFFFF), OnDisk()) << c.what;
  }

  // A table with only an offset is written where it points.
  wld_test::WriteFile(path(), file([](WldBuilder& w) { w.AddName("moved"); }));
  const Bytes moved = OnDisk();
  lua.SetGlobal("at", std::to_string(flag_at));
  EXPECT_EQ("0", lua.Run("return select('#', WriteFlag(path, {offset = at}, -1))"));
  EXPECT_EQ(with_word(moved, flag_at, 0xFFFFFFFF), OnDisk());
}

TEST_F(WritersTest, AMaterialListedUnnamedIsFoundByItsListedName) {
  for (int32_t name_ref : {0, 5}) {
    WldBuilder wld;
    wld.AddName("x");
    wld.AddFragment(0x30, wld_test::MaterialBody(name_ref, {.flag = 3}));
    const Bytes file = wld.Build();
    wld_test::WriteFile(path(), file);
    EXPECT_EQ("\"<Unnamed>\" -1",
              lua.Run("local frag = LoadWLD(path)[1] "
                      "return describe(frag.name) .. ' ' .. WriteEditedBinary(path, frag, string.rep('1', 32))"))
        << name_ref;
    wld_test::WriteFile(path(), file);
    EXPECT_EQ("error: test:1: bad argument #2 to 'WriteFlag' (the file has changed since it was listed)",
              lua.Run("return WriteFlag(path, {offset = LoadWLD(path)[1].offset, name = 'x'})"))
        << name_ref;
  }
}

// The name is read from the table in pieces: one longer than a piece, at
// an offset that is no multiple of the key's length, is compared whole.
TEST_F(WritersTest, ALongNameIsComparedToItsLastByte) {
  WldBuilder wld;
  wld.AddName("ab");
  const std::string name(9000, 'n');
  const uint32_t material = wld.AddMaterial(name + "z", {.flag = 3});
  const Bytes file = wld.Build();
  const size_t last = 28 + 3 + name.size();  // the 'z', scrambled
  Bytes renamed = file;
  renamed[last] ^= 0x01;
  wld_test::WriteFile(path(), file);
  lua.Run("frag = LoadWLD(path)[1]");
  wld_test::WriteFile(path(), renamed);
  EXPECT_EQ("error: test:1: bad argument #2 to 'WriteFlag' (the file has changed since it was listed)",
            lua.Run("return WriteFlag(path, frag)"));
  wld_test::WriteFile(path(), file);
  EXPECT_EQ("0", lua.Run("return WriteEditedBinary(path, frag, string.rep('0', 32))"));
  Bytes written = file;
  wld_test::SetU32(written, wld.FragmentPosition(material) + 16, 0);
  EXPECT_EQ(written, OnDisk());
}

TEST_F(WritersTest, ANameThatIsNoStringIsRefusedBeforeTheFileIsOpened) {
  struct Case {
    std::string call;
    const char* error;
  };
  const Case cases[] = {
      {"WriteFlag(missing, {offset = 20, name = true})", "#2 to 'WriteFlag' (Given table has invalid 'name' value)"},
      {"WriteEditedBinary(missing, {offset = 20, name = {}}, string.rep('1', 32))",
       "#2 to 'WriteEditedBinary' (Given table has invalid 'name' value)"},
      // The offset is looked at first.
      {"WriteFlag(missing, {name = true})", "#2 to 'WriteFlag' (Given table has invalid 'offset' value)"},
      // A number is a name, though no material of this file has it.
      {"WriteFlag(path, {offset = " + std::to_string(flag_at) + ", name = 5})",
       "#2 to 'WriteFlag' (the file has changed since it was listed)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string("error: test:1: bad argument ") + c.error, lua.Run("return " + c.call)) << c.call;
    EXPECT_EQ(original, OnDisk()) << c.call;
  }
}

// Root passes every permission bit, so the call runs in a child without
// privileges.
TEST_F(WritersTest, AFileThatMayNotBeWrittenDoesNotOpen) {
  std::filesystem::permissions(path(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  wld_test::ChildOptions options;
  options.unprivileged = true;
  const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
    out = lua.Run("return WriteFlag(path, {offset = 20})");
    return 0;
  });
  if (run.exit_code == wld_test::kChildCannotDrop) GTEST_SKIP() << "cannot run a child without privileges";
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("error: test:1: bad argument #1 to 'WriteFlag' (Could not open given WLD filepath)", run.out);
  EXPECT_EQ(original, OnDisk());
}

// Only a regular file is opened: a named pipe with no writer would hold an
// ordinary open for ever, and a device or a folder is no WLD file. Each is
// refused at once as a path that does not open (in a child that a time
// limit ends, so that a hang fails here).
TEST_F(WritersTest, EveryCallRefusesAPathThatIsNotARegularFileWithoutWaiting) {
  lua.SetGlobal("pipe", (dir / "pipe.wld").string());
  ASSERT_EQ(0, mkfifo((dir / "pipe.wld").c_str(), 0600));
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"LoadWLD(pipe)", "#1 to 'LoadWLD' (Could not open given WLD filepath)"},
      {"WriteFlag(pipe, {offset = 0})", "#1 to 'WriteFlag' (Could not open given WLD filepath)"},
      {"WriteEditedBinary(pipe, {offset = 0}, string.rep('1', 32))",
       "#1 to 'WriteEditedBinary' (Could not open given WLD filepath)"},
      {"WriteFlag('/dev/full', {offset = 0})", "#1 to 'WriteFlag' (Could not open given WLD filepath)"},
      {"WriteFlag('/dev/null', {offset = 0})", "#1 to 'WriteFlag' (Could not open given WLD filepath)"},
      {"WriteEditedBinary(folder, {offset = 0}, string.rep('1', 32))",
       "#1 to 'WriteEditedBinary' (Could not open given WLD filepath)"},
  };
  for (const Case& c : cases) {
    wld_test::ChildOptions options;
    options.time_limit_seconds = 10;
    const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
      out = lua.Run(std::string("return ") + c.call);
      return 0;
    });
    EXPECT_EQ(0, run.signal) << c.call << " waited";
    EXPECT_EQ(std::string("error: test:1: bad argument ") + c.error, run.out) << c.call;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.wld"));
}

// A file size limit at the file's end makes a write there fail outright.
// Run in a child so that the limit binds nothing else.
TEST_F(WritersTest, AWriteThatFailsIsReportedAgainstThePath) {
  lua.SetGlobal("size", std::to_string(original.size()));
  wld_test::ChildOptions options;
  options.file_size_limit = original.size();
  const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
    out = lua.Run("return WriteFlag(path, {offset = size})") + "\n" +
          lua.Run("return WriteEditedBinary(path, {offset = size}, string.rep('1', 32))");
    return 0;
  });
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(
      "error: test:1: bad argument #1 to 'WriteFlag' (Could not write to given WLD filepath)\n"
      "error: test:1: bad argument #1 to 'WriteEditedBinary' (Could not write to given WLD filepath)",
      run.out);
  EXPECT_EQ(original, OnDisk());
}

// A file size limit two bytes past the end lets a write at the end go out
// part-way; the file must be left as it was, not grown by half a word. Run
// in a child so that the limit binds nothing else.
TEST_F(WritersTest, AGrowingWriteThatFailsPartWayLeavesTheFileAsItWas) {
  lua.SetGlobal("size", std::to_string(original.size()));
  wld_test::ChildOptions options;
  options.file_size_limit = original.size() + 2;
  const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
    out = lua.Run("return WriteFlag(path, {offset = size}, -1)");
    return 0;
  });
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("error: test:1: bad argument #1 to 'WriteFlag' (Could not write to given WLD filepath)", run.out);
  EXPECT_EQ(original, OnDisk());
}

}  // namespace
