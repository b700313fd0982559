#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"
#include "wld/format.h"
#include "wld/image.h"

namespace {

using wld::WldError;
using wld::WldImage;
using wld_test::Bytes;
using wld_test::WldBuilder;

TEST(ScrambleBytes, XorsWithTheKeyRestartingEveryEightBytes) {
  uint8_t bytes[10] = {};
  wld::ScrambleBytes(bytes, 10);
  const uint8_t expected[10] = {0x95, 0x3A, 0xC5, 0x2A, 0x95, 0x7A, 0x95, 0x6A, 0x95, 0x3A};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 10));
}

TEST(ScrambleBytes, MatchesTheByteRuleForEveryLengthAndAlignment) {
  for (uint32_t offset = 0; offset < 8; ++offset) {
    for (uint32_t n = 0; n <= 40; ++n) {
      Bytes data(64), expected(64);
      for (size_t i = 0; i < data.size(); ++i) data[i] = expected[i] = static_cast<uint8_t>(i * 37 + 11);
      wld::ScrambleBytes(data.data() + offset, n);
      wld_test::Scramble(expected.data() + offset, n);
      ASSERT_EQ(data, expected) << "offset " << offset << " n " << n;
      wld::ScrambleBytes(data.data() + offset, n);
      for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i], static_cast<uint8_t>(i * 37 + 11));
    }
  }
}

class WldFile : public ::testing::Test {
 protected:
  WldError Load(const Bytes& bytes) {
    wld_test::WriteFile(path(), bytes);
    return wld::ReadWldImage(path().c_str(), image);
  }
  std::string path() const { return (dir / "test.wld").string(); }

  wld_test::TempDir dir;
  WldImage image;
};

TEST_F(WldFile, APathThatCannotBeReadWholeCannotBeOpened) {
  EXPECT_EQ(WldError::kCannotOpen, wld::ReadWldImage((dir / "missing.wld").c_str(), image));
  EXPECT_EQ(WldError::kCannotOpen, wld::ReadWldImage(dir.path().c_str(), image));
  EXPECT_EQ(nullptr, image.block);
}

// A named pipe with no writer holds an ordinary open for ever. The reader
// refuses it at once; the call runs in a child that a time limit ends, so
// that a hang fails here rather than at the test's timeout.
TEST_F(WldFile, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = (dir / "pipe.wld").string();
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  wld_test::ChildOptions options;
  options.time_limit_seconds = 10;
  const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string&) {
    WldImage loaded;
    return wld::ReadWldImage(pipe.c_str(), loaded) == WldError::kCannotOpen && loaded.block == nullptr ? 0 : 1;
  });
  EXPECT_EQ(0, run.signal) << "the open waited on the pipe";
  EXPECT_EQ(0, run.exit_code);
}

TEST_F(WldFile, RefusesWhatIsNotAWldFile) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  auto with = [](auto change) {
    WldBuilder wld;
    wld.AddBitmapName("abcde01gh");
    change(wld);
    return wld.Build();
  };
  Bytes valid = with([](WldBuilder&) {});
  const Case cases[] = {
      {"empty file", {}},
      {"shorter than the header", Bytes(valid.begin(), valid.begin() + 27)},
      {"wrong magic", with([](WldBuilder& w) { w.magic = 0x54503D03; })},
      {"version differs in bit 1", with([](WldBuilder& w) { w.version = wld_test::kVersion1 | 2; })},
      {"other version", with([](WldBuilder& w) { w.version = 0x00015600; })},
      {"string table one byte past the end",
       with([](WldBuilder& w) { w.string_table_size = static_cast<uint32_t>(w.TableSize() + 33); })},
      {"string table size of 0xFFFFFFFF", with([](WldBuilder& w) { w.string_table_size = 0xFFFFFFFF; })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WldError::kNotWld, Load(c.bytes)) << c.what;
    EXPECT_EQ(nullptr, image.block) << c.what;
  }
}

TEST_F(WldFile, LoadsTheFileWithBit0OfTheVersionClearedAndThePlainTable) {
  for (uint32_t version : {0x00015500u, 0x00015501u, 0x1000C800u, 0x1000C801u}) {
    WldBuilder wld;
    wld.version = version;
    wld.AddBitmapName("abcde01gh");
    wld.AddTrailer({1, 2, 3});
    const Bytes file = wld.Build();
    ASSERT_EQ(WldError::kNone, Load(file)) << std::hex << version;

    EXPECT_EQ(file.size(), image.size);
    EXPECT_EQ(image.block.get(), image.header);
    EXPECT_EQ(image.header + 28, image.string_table);
    EXPECT_EQ(image.string_table + 10, image.first_fragment);
    EXPECT_EQ(version & ~1u, wld::ReadU32Le(image.header + wld::header_at::version));
    EXPECT_EQ(0, std::memcmp("abcde01gh", image.string_table, 10));
    EXPECT_EQ(0, std::memcmp(file.data() + 38, image.first_fragment, file.size() - 38));
    EXPECT_EQ(file, wld_test::ReadFile(path())) << "the file itself stays as it was";
  }
}

TEST_F(WldFile, AnEmptyStringTablePutsTheFirstFragmentAtTheHeadersEnd) {
  WldBuilder wld;
  wld.AddFragment(0x22, {9, 9});
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  EXPECT_EQ(image.block.get() + 28, image.first_fragment);
  EXPECT_EQ(nullptr, wld::FragmentName(image, 0));
}

struct Visit {
  size_t position;
  uint32_t fragment_size;
  uint32_t fragment_type;
  bool operator==(const Visit&) const = default;
};

std::vector<Visit> Walk(const WldImage& image, bool* within = nullptr) {
  std::vector<Visit> visits;
  const bool ok = wld::WalkFragments(image, [&](const wld::WldFragment& f) {
    EXPECT_EQ(image.block.get() + f.position, f.head);
    visits.push_back({f.position, f.fragment_size, f.fragment_type});
    return true;
  });
  if (within != nullptr) *within = ok;
  return visits;
}

TEST_F(WldFile, WalksExactlyFragmentCountFragmentsBackToBack) {
  WldBuilder wld;
  wld.AddTableBytes(std::string(99, 'x') + '\0');
  wld.AddFragment(0x03, Bytes(24));
  wld.AddFragment(0x103, Bytes(3));
  wld.AddFragment(0x30, Bytes(0));
  wld.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF, 0x55});
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  bool within = false;
  const std::vector<Visit> expected = {{128, 24, 0x03}, {160, 3, 0x103}, {171, 0, 0x30}};
  EXPECT_EQ(expected, Walk(image, &within));
  EXPECT_TRUE(within);
}

TEST_F(WldFile, WalksNothingWhenTheCountIsZero) {
  WldBuilder wld;
  wld.AddName("abc");
  wld.fragment_count = 0;
  wld.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF, 0x12});
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  bool within = false;
  EXPECT_TRUE(Walk(image, &within).empty());
  EXPECT_TRUE(within);
}

TEST_F(WldFile, StopsAtTheFirstFragmentThatRunsPastTheFile) {
  struct Case {
    const char* what;
    uint32_t last_size;   // fragment_size of the second fragment
    size_t cut;           // bytes removed from the end of the file
    uint32_t extra_count; // fragments claimed beyond the two built
  };
  const Case cases[] = {
      {"fragment count beyond the fragments", 4, 0, 1},
      {"head cut short", 4, 9, 0},
      {"body one byte short", 4, 1, 0},
      {"size that wraps around 32 bits", 0xFFFFFFF8, 0, 0},
      {"size that reaches past the file", 5, 0, 0},
  };
  for (const Case& c : cases) {
    WldBuilder wld;
    wld.AddName("n");
    wld.AddFragment(0x03, Bytes(24));
    wld.AddFragment(0x04, c.last_size, Bytes(4));
    wld.fragment_count = 2 + c.extra_count;
    Bytes file = wld.Build();
    file.resize(file.size() - c.cut);
    ASSERT_EQ(WldError::kNone, Load(file)) << c.what;
    bool within = true;
    const std::vector<Visit> visits = Walk(image, &within);
    EXPECT_FALSE(within) << c.what;
    EXPECT_EQ(c.extra_count == 1 ? 2u : 1u, visits.size()) << c.what;
  }
}

TEST_F(WldFile, AFragmentEndingAtTheFilesLastByteIsWithinIt) {
  WldBuilder wld;
  wld.AddFragment(0x04, Bytes(16));
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  bool within = false;
  EXPECT_EQ(1u, Walk(image, &within).size());
  EXPECT_TRUE(within);
}

TEST_F(WldFile, AVisitorThatRefusesStopsTheWalk) {
  WldBuilder wld;
  for (int i = 0; i < 3; ++i) wld.AddFragment(0x04, Bytes(16));
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  int visits = 0;
  EXPECT_FALSE(wld::WalkFragments(image, [&](const wld::WldFragment&) { return ++visits < 2; }));
  EXPECT_EQ(2, visits);
}

TEST_F(WldFile, ResolvesOnlyNamesThatEndInsideTheTable) {
  WldBuilder wld;
  wld.AddName("abc");
  wld.AddName("defgh");
  wld.AddTableBytes("xy");  // no NUL after it: the table's last name never ends
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  struct Case {
    int32_t name_ref;
    const char* name;  // null: not resolved
  };
  const Case cases[] = {
      {0, "abc"},       {-4, "defgh"},      {-5, "efgh"},   {-9, ""},
      {-10, nullptr},   {-11, nullptr},     {-12, nullptr}, {1, nullptr},
      {INT32_MIN, nullptr}, {INT32_MAX, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = wld::FragmentName(image, c.name_ref);
    if (c.name == nullptr) {
      EXPECT_EQ(nullptr, name) << c.name_ref;
    } else {
      ASSERT_NE(nullptr, name) << c.name_ref;
      EXPECT_STREQ(c.name, name) << c.name_ref;
    }
  }
}

}  // namespace
