#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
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
    return Open(path());
  }
  // Opens the file as a reader does, and reads its image.
  WldError Open(const std::string& at) {
    image = WldImage{};
    const WldError opened = wld::OpenWldFile(at.c_str(), wld::LockKind::kShared, file);
    return opened != WldError::kNone ? opened : wld::ReadWldImage(file, image);
  }
  std::string path() const { return (dir / "test.wld").string(); }

  wld_test::TempDir dir;
  wld::LockedFile file;
  WldImage image;
};

TEST_F(WldFile, APathThatCannotBeReadCannotBeOpened) {
  EXPECT_EQ(WldError::kCannotOpen, Open((dir / "missing.wld").string()));
  EXPECT_EQ(WldError::kCannotOpen, Open(dir.path().string()));
  EXPECT_EQ(nullptr, image.string_table);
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
    return Open(pipe) == WldError::kCannotOpen ? 0 : 1;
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
    EXPECT_EQ(nullptr, image.string_table) << c.what;
  }
}

TEST_F(WldFile, LoadsTheHeaderWithBit0OfTheVersionClearedAndThePlainTable) {
  for (uint32_t version : {0x00015500u, 0x00015501u, 0x1000C800u, 0x1000C801u}) {
    WldBuilder wld;
    wld.version = version;
    wld.AddBitmapName("abcde01gh");
    wld.AddTrailer({1, 2, 3});
    const Bytes file = wld.Build();
    ASSERT_EQ(WldError::kNone, Load(file)) << std::hex << version;

    EXPECT_EQ(file.size(), image.size);
    EXPECT_EQ(version & ~1u, wld::ReadU32Le(image.header + wld::header_at::version));
    EXPECT_EQ(0, std::memcmp(file.data() + 8, image.header + 8, 20));
    EXPECT_EQ(0, std::memcmp("abcde01gh", image.string_table, 10));
    EXPECT_EQ(38u, image.first_fragment);
    const uint8_t* rest = wld::FileBytes(image, 38, file.size() - 38);
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(0, std::memcmp(file.data() + 38, rest, file.size() - 38));
    EXPECT_EQ(file, wld_test::ReadFile(path())) << "the file itself stays as it was";
  }
}

TEST_F(WldFile, AnEmptyStringTablePutsTheFirstFragmentAtTheHeadersEnd) {
  WldBuilder wld;
  wld.AddFragment(0x22, {9, 9});
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  EXPECT_EQ(28u, image.first_fragment);
  EXPECT_EQ(nullptr, wld::FragmentName(image, 0));
}

struct Visit {
  uint64_t position;
  uint32_t fragment_size;
  uint32_t fragment_type;
  bool operator==(const Visit&) const = default;
};

// Walks the image asking for every fragment whole, and checks that the
// bytes visited are the file's.
std::vector<Visit> Walk(WldImage& image, const Bytes& file, WldError* walked = nullptr) {
  std::vector<Visit> visits;
  const WldError error = wld::WalkFragments(
      image, [](const wld::WldFragment& f) { return 8 + size_t{f.fragment_size}; },
      [&](const wld::WldFragment& f) {
        EXPECT_EQ(0, std::memcmp(file.data() + f.position, f.head, 8 + size_t{f.fragment_size}))
            << "fragment at " << f.position;
        visits.push_back({f.position, f.fragment_size, f.fragment_type});
        return true;
      });
  if (walked != nullptr) *walked = error;
  return visits;
}

TEST_F(WldFile, WalksExactlyFragmentCountFragmentsBackToBack) {
  WldBuilder wld;
  wld.AddTableBytes(std::string(99, 'x') + '\0');
  wld.AddFragment(0x03, Bytes(24));
  wld.AddFragment(0x103, Bytes(3));
  wld.AddFragment(0x30, Bytes(0));
  wld.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF, 0x55});
  const Bytes file = wld.Build();
  ASSERT_EQ(WldError::kNone, Load(file));
  WldError walked = WldError::kBusy;
  const std::vector<Visit> expected = {{128, 24, 0x03}, {160, 3, 0x103}, {171, 0, 0x30}};
  EXPECT_EQ(expected, Walk(image, file, &walked));
  EXPECT_EQ(WldError::kNone, walked);
}

TEST_F(WldFile, WalksNothingWhenTheCountIsZero) {
  WldBuilder wld;
  wld.AddName("abc");
  wld.fragment_count = 0;
  wld.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF, 0x12});
  const Bytes file = wld.Build();
  ASSERT_EQ(WldError::kNone, Load(file));
  WldError walked = WldError::kBusy;
  EXPECT_TRUE(Walk(image, file, &walked).empty());
  EXPECT_EQ(WldError::kNone, walked);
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
    WldError walked = WldError::kNone;
    const std::vector<Visit> visits = Walk(image, file, &walked);
    EXPECT_EQ(WldError::kNotWld, walked) << c.what;
    EXPECT_EQ(c.extra_count == 1 ? 2u : 1u, visits.size()) << c.what;
  }
}

TEST_F(WldFile, AFragmentEndingAtTheFilesLastByteIsWithinIt) {
  WldBuilder wld;
  wld.AddFragment(0x04, Bytes(16));
  const Bytes file = wld.Build();
  ASSERT_EQ(WldError::kNone, Load(file));
  WldError walked = WldError::kBusy;
  EXPECT_EQ(1u, Walk(image, file, &walked).size());
  EXPECT_EQ(WldError::kNone, walked);
}

TEST_F(WldFile, AVisitorThatRefusesStopsTheWalk) {
  WldBuilder wld;
  for (int i = 0; i < 3; ++i) wld.AddFragment(0x04, Bytes(16));
  ASSERT_EQ(WldError::kNone, Load(wld.Build()));
  int visits = 0;
  EXPECT_EQ(WldError::kNotWld, wld::WalkFragments(
                                   image, [](const wld::WldFragment&) { return 0; },
                                   [&](const wld::WldFragment&) { return ++visits < 2; }));
  EXPECT_EQ(2, visits);
}

// Fragments smaller and larger than the window, and ones that cross its
// end wherever it falls: each is visited with the file's own bytes.
TEST_F(WldFile, ReadsEveryFragmentWholeAcrossTheWindowsEnds) {
  WldBuilder wld;
  wld.AddName("n");
  const size_t window = wld::kReadWindow;
  std::mt19937 random(5);
  const size_t sizes[] = {window - 30, 100, window, 3 * window + 5, 7, window / 2, window / 2 + 3, 1, 0, 40};
  for (size_t size : sizes) {
    Bytes body(size);
    for (uint8_t& byte : body) byte = static_cast<uint8_t>(random());
    wld.AddFragment(0x22, body);
  }
  const Bytes file = wld.Build();
  ASSERT_EQ(WldError::kNone, Load(file));
  WldError walked = WldError::kBusy;
  EXPECT_EQ(std::size(sizes), Walk(image, file, &walked).size());
  EXPECT_EQ(WldError::kNone, walked);
}

// The bytes that the process reads from files, as the kernel counts them.
uint64_t BytesRead() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return 0;
  unsigned long long read = 0;
  char line[128];
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "rchar: %llu", &read) == 1) break;
  }
  std::fclose(io);
  return read;
}

// A walk that asks for no body reads the heads and passes over the rest:
// of fragments of 4 MiB it reads no more than a window each.
TEST_F(WldFile, PassesOverTheBodiesItIsNotAskedFor) {
  WldBuilder wld;
  wld.AddName("n");
  for (int i = 0; i < 4; ++i) wld.AddFragment(0x22, Bytes(4 << 20, static_cast<uint8_t>(i)));
  wld.AddFragment(0x30, Bytes(36, 7));
  const Bytes file = wld.Build();
  ASSERT_EQ(WldError::kNone, Load(file));
  if (BytesRead() == 0) GTEST_SKIP() << "no /proc/self/io";
  const uint64_t before = BytesRead();
  int materials = 0;
  EXPECT_EQ(WldError::kNone,
            wld::WalkFragments(
                image, [](const wld::WldFragment& f) { return f.fragment_type == 0x30 ? 44 : 0; },
                [&](const wld::WldFragment& f) {
                  if (f.fragment_type == 0x30) materials += f.head[43] == 7;
                  return true;
                }));
  EXPECT_EQ(1, materials);
  EXPECT_LE(BytesRead() - before, 5 * wld::kReadWindow) << "of " << file.size() << " bytes";
}

// Another program cuts the file after it was opened: the walk's read comes
// back short, and the walk says so instead of walking bytes that are gone.
TEST_F(WldFile, AFileCutWhileItIsWalkedIsAReadThatFails) {
  WldBuilder wld;
  wld.AddName("n");
  for (int i = 0; i < 20; ++i) wld.AddFragment(0x22, Bytes(100000, 1));
  const Bytes file = wld.Build();
  ASSERT_EQ(WldError::kNone, Load(file));
  ASSERT_EQ(0, truncate(path().c_str(), static_cast<off_t>(file.size() / 2)));
  WldError walked = WldError::kNone;
  EXPECT_GT(20u, Walk(image, file, &walked).size());
  EXPECT_EQ(WldError::kCannotOpen, walked);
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
