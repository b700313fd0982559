// The WLD rewrite and the safe replacement of the file that
// it writes through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"
#include "wld/image.h"
#include "wld/rewrite.h"

namespace {

namespace fs = std::filesystem;
using wld::ByteBuffer;
using wld::RewriteError;
using wld::WldRewrite;
using wld_test::Bytes;
using wld_test::Entries;
using wld_test::WldBuilder;

// ---------------------------------------------------------------------------
// AppendBytes

TEST(AppendBytes, GrowsByDoublingAsSoonAsTheLengthWouldReachTheCapacity) {
  struct Case {
    const char* what;
    uint32_t capacity;
    uint32_t in_use;
    uint32_t appended;
    uint32_t capacity_after;
  };
  const Case cases[] = {
      {"stays below", 256, 0, 255, 256},
      {"reaches it exactly: 250 + 6 of 256", 256, 250, 6, 512},
      {"one past", 256, 250, 7, 512},
      {"needs two doublings", 256, 10, 600, 1024},
      {"needs many", 4, 3, 100, 128},
      {"nothing appended to a nearly full buffer", 8, 7, 0, 8},
  };
  for (const Case& c : cases) {
    ByteBuffer buffer;
    ASSERT_TRUE(wld::MakeByteBuffer(buffer, c.capacity));
    Bytes expected;
    for (uint32_t i = 0; i < c.in_use; ++i) expected.push_back(static_cast<uint8_t>(i));
    ASSERT_TRUE(wld::AppendBytes(buffer, expected.data(), expected.size()));
    Bytes more(c.appended);
    for (uint32_t i = 0; i < c.appended; ++i) more[i] = static_cast<uint8_t>(200 - i);
    ASSERT_TRUE(wld::AppendBytes(buffer, more.data(), more.size())) << c.what;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(c.capacity_after, buffer.capacity) << c.what;
    EXPECT_EQ(expected.size(), buffer.length) << c.what;
    EXPECT_LT(buffer.length, buffer.capacity) << c.what;
    EXPECT_EQ(0, std::memcmp(expected.data(), buffer.block, expected.size())) << c.what;
  }
}

TEST(AppendBytes, RefusesToGrowPast2To31BytesAndLeavesTheBufferAsItWas) {
  // A block of 64 real bytes that claims 2^31: the limit is tested before
  // the block is touched.
  ByteBuffer buffer;
  ASSERT_TRUE(wld::MakeByteBuffer(buffer, 64));
  buffer.capacity = wld::kByteBufferCapacityLimit;
  buffer.length = wld::kByteBufferCapacityLimit - 10;
  uint8_t* block = buffer.block;
  const uint8_t bytes[20] = {};
  EXPECT_FALSE(wld::AppendBytes(buffer, bytes, 10));  // would reach the capacity
  EXPECT_FALSE(wld::AppendBytes(buffer, bytes, 20));
  EXPECT_EQ(block, buffer.block);
  EXPECT_EQ(wld::kByteBufferCapacityLimit, buffer.capacity);
  EXPECT_EQ(wld::kByteBufferCapacityLimit - 10, buffer.length);
  EXPECT_FALSE(wld::MakeByteBuffer(buffer, 0));
}

// ---------------------------------------------------------------------------
// The rewrite

// The file at path, opened and locked for writing, as a writer holds it.
wld::LockedFile Locked(const fs::path& path) {
  wld::LockedFile file;
  EXPECT_EQ(wld::LockError::kNone, wld::OpenLockedFile(path.c_str(), wld::LockKind::kExclusive, file)) << path;
  return file;
}

// The image of the locked file.
wld::WldImage Image(const wld::LockedFile& file) {
  wld::WldImage image;
  EXPECT_EQ(wld::WldError::kNone, wld::ReadWldImage(file, image));
  return image;
}

// Keeps every fragment of the rewrite's image in file order, calling
// between(n) before fragment n is kept.
template <typename Between>
void KeepAll(WldRewrite& rewrite, Between between) {
  uint32_t n = 0;
  ASSERT_EQ(wld::WldError::kNone, wld::WalkFragments(
                                      rewrite.image, [](const wld::WldFragment&) { return 0; },
                                      [&](const wld::WldFragment& fragment) {
                                        between(++n);
                                        wld::KeepWldFragment(rewrite, fragment);
                                        return true;
                                      }));
}

// Whether kernel copies are asked for; tests of both roads take both.
class BothCopyRoads {
 public:
  explicit BothCopyRoads(bool kernel) { wld::kernel_copies = kernel; }
  ~BothCopyRoads() { wld::kernel_copies = true; }
};

class Rewrite : public ::testing::Test {
 protected:
  std::string path() const { return (dir / "zone.wld").string(); }

  // Rewrites file through the rewrite with what add does, and gives the
  // file written.
  template <typename Add>
  Bytes Run(const Bytes& file, Add add) {
    wld_test::WriteFile(path(), file);
    const wld::LockedFile locked = Locked(path());
    WldRewrite rewrite;
    EXPECT_EQ(RewriteError::kNone, wld::BeginWldRewrite(Image(locked), rewrite));
    add(rewrite);
    EXPECT_EQ(RewriteError::kNone, wld::FinishWldRewrite(rewrite, path().c_str(), locked));
    EXPECT_EQ(nullptr, rewrite.image.string_table);
    EXPECT_TRUE(rewrite.kept.empty());
    return wld_test::ReadFile(path());
  }
  Bytes KeepingAll(const Bytes& file) {
    return Run(file, [](WldRewrite& rewrite) { KeepAll(rewrite, [](uint32_t) {}); });
  }

  wld_test::TempDir dir;
};

// A file with a string table of 40 bytes (names, then a NUL at 37, then the
// 2 last bytes) and 10 fragments of assorted types.
WldBuilder FortyByteTableTenFragments() {
  WldBuilder wld;
  wld.version = wld_test::kVersion2 | 1;
  wld.AddName("abcde01gh");          // 0..9
  wld.AddName("abcde01ghijklmno");   // 10..26
  wld.AddName("qrstu02mn");          // 27..36
  wld.AddTableBytes(std::string("\0", 1) + "\x01\x02");  // 37, then 38 and 39
  for (uint32_t i = 0; i < 10; ++i) {
    Bytes body(i * 3 % 7);
    for (size_t j = 0; j < body.size(); ++j) body[j] = static_cast<uint8_t>(0x40 + i * 8 + j);
    wld.AddFragment(0x20 + i, body);
  }
  return wld;
}

TEST_F(Rewrite, TheExampleOfTheFortyByteTable) {
  for (bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "copied by the kernel" : "copied through a buffer");
    const BothCopyRoads road(kernel);
    WldBuilder input = FortyByteTableTenFragments();
    input.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF, 7, 7});
    const Bytes file = input.Build();
    ASSERT_EQ(40u, input.TableSize());

    const std::string name1 = std::string("abcde08gh") + '\0';            // 10 bytes
    const std::string name2 = std::string("abcde08ghijklmno") + '\0';     // 17 bytes
    const uint8_t head1[8] = {4, 0, 0, 0, 0x99, 0, 0, 0};
    const uint8_t head2[8] = {2, 0, 0, 0, 0x98, 0, 0, 0};
    int32_t ref1 = 1, ref2 = 1;
    uint32_t count_before_second = 0;
    const Bytes out = Run(file, [&](WldRewrite& rewrite) {
      EXPECT_EQ(10u, rewrite.output_count);
      KeepAll(rewrite, [&](uint32_t n) {
        if (n == 4) {
          ref1 = wld::AddWldName(rewrite, reinterpret_cast<const uint8_t*>(name1.data()), 10);
          const uint8_t body[4] = {0xA1, 0xA2, 0xA3, 0xA4};
          wld::AddWldFragment(rewrite, head1, body, 4);
          EXPECT_EQ(11u, rewrite.output_count);
        }
        if (n == 9) {
          ref2 = wld::AddWldName(rewrite, reinterpret_cast<const uint8_t*>(name2.data()), 17);
          count_before_second = rewrite.output_count;
          const uint8_t body[2] = {0xB1, 0xB2};
          wld::AddWldFragment(rewrite, head2, body, 2);
        }
      });
      EXPECT_EQ(12u, rewrite.output_count);
    });
    EXPECT_EQ(-38, ref1);
    EXPECT_EQ(-48, ref2);
    EXPECT_EQ(11u, count_before_second);

    // The whole file, as the rewrite lays it out: version bit 0 cleared,
    // the new names in front of the table's last 2 bytes, the input's
    // fragments, the new ones, the closing word and nothing after it.
    WldBuilder rebuilt;
    rebuilt.version = wld_test::kVersion2;
    rebuilt.AddName("abcde01gh");
    rebuilt.AddName("abcde01ghijklmno");
    rebuilt.AddName("qrstu02mn");
    rebuilt.AddTableBytes(std::string("\0", 1));
    rebuilt.AddTableBytes(name1 + name2 + "\x01\x02");
    const auto parsed = wld_test::ParseWld(file);
    ASSERT_TRUE(parsed);
    for (const auto& fragment : parsed->fragments) rebuilt.AddFragment(fragment.type, fragment.body);
    rebuilt.AddFragment(0x99, 4, {0xA1, 0xA2, 0xA3, 0xA4});
    rebuilt.AddFragment(0x98, 2, {0xB1, 0xB2});
    rebuilt.AddTrailer({0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(rebuilt.Build(), out);

    const auto written = wld_test::ParseWld(out);
    ASSERT_TRUE(written);
    EXPECT_EQ(67u, written->string_table_size);
    EXPECT_EQ(12u, written->fragment_count);
    EXPECT_EQ("abcde08gh", written->Name(-38));
    EXPECT_EQ("abcde08ghijklmno", written->Name(-48));
    EXPECT_EQ("qrstu02mn", written->Name(-27));
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), written->trailer);
    // The table's bytes in front of the new names are the input file's bytes.
    EXPECT_TRUE(std::equal(file.begin() + 28, file.begin() + 28 + 38, out.begin() + 28));
  }
}

TEST_F(Rewrite, WithNothingAddedOnlyTheVersionBitAndTheEndChange) {
  struct Case {
    const char* what;
    Bytes trailer;
  };
  const Case cases[] = {
      {"no trailer", {}},
      {"the closing word of an earlier rewrite", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"other bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"two closing words", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    WldBuilder wld = FortyByteTableTenFragments();
    wld.AddTrailer(c.trailer);
    const Bytes file = wld.Build();
    wld.version = wld_test::kVersion2;
    Bytes expected = wld.Build();
    expected.resize(expected.size() - c.trailer.size());
    expected.insert(expected.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(expected, KeepingAll(file)) << c.what;
  }
}

TEST_F(Rewrite, AFileWithoutFragmentsGetsTheAddedOnesAndTheClosingWord) {
  WldBuilder wld;
  wld.AddName("abc");
  wld.AddTableBytes(std::string(2, '\0'));
  wld.AddTrailer({5, 5, 5});
  const uint8_t head[8] = {3, 0, 0, 0, 4, 0, 0, 0};
  const uint8_t body[3] = {7, 8, 9};
  const Bytes out = Run(wld.Build(), [&](WldRewrite& rewrite) {
    KeepAll(rewrite, [](uint32_t) { ADD_FAILURE() << "no fragment to walk"; });
    wld::AddWldFragment(rewrite, head, body, 3);
    wld::AddWldFragment(rewrite, head, body, 3);
  });
  const auto written = wld_test::ParseWld(out);
  ASSERT_TRUE(written);
  EXPECT_EQ(2u, written->fragment_count);
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), written->trailer);
  EXPECT_EQ(28u + 6 + 2 * 11 + 4, out.size());
}

TEST_F(Rewrite, ATableOfExactlyTwoBytesPutsTheFirstNameAtOffset0) {
  WldBuilder wld;
  wld.AddTableBytes(std::string("\0\0", 2));
  wld.AddFragment(0x22, {1});
  int32_t name_ref = 1;
  const Bytes out = Run(wld.Build(), [&](WldRewrite& rewrite) {
    EXPECT_EQ(256u, rewrite.strings.capacity);
    EXPECT_EQ(0u, rewrite.strings.length);
    name_ref = wld::AddWldName(rewrite, reinterpret_cast<const uint8_t*>("new\0"), 4);
    KeepAll(rewrite, [](uint32_t) {});
  });
  EXPECT_EQ(0, name_ref);
  const auto written = wld_test::ParseWld(out);
  ASSERT_TRUE(written);
  EXPECT_EQ(std::string("new\0\0\0", 6), written->table);
}

// The table's bytes up to a multiple of 8 in front of its tail are copied
// from the file; the rest of them start the new part of the table.
TEST_F(Rewrite, BeginsWithTheTablesLastBytesAndTheCount) {
  const uint32_t table_sizes[] = {2, 9, 10, 11, 257, 258, 3000};
  for (uint32_t table_size : table_sizes) {
    WldBuilder wld;
    std::string table;
    for (uint32_t i = 0; i + 3 < table_size; ++i) table += static_cast<char>('a' + i % 26);
    table += std::string(std::min<uint32_t>(table_size, 3), '\0');
    wld.AddTableBytes(table);
    wld.AddFragment(0x22, {});
    wld.AddFragment(0x22, {});
    wld_test::WriteFile(path(), wld.Build());
    const wld::LockedFile locked = Locked(path());
    WldRewrite rewrite;
    ASSERT_EQ(RewriteError::kNone, wld::BeginWldRewrite(Image(locked), rewrite));
    const uint32_t copied = table_size - 2;
    EXPECT_EQ(copied / 8 * 8, rewrite.strings_base) << table_size;
    ASSERT_EQ(copied % 8, rewrite.strings.length) << table_size;
    EXPECT_EQ(table.substr(rewrite.strings_base, copied % 8),
              std::string(reinterpret_cast<const char*>(rewrite.strings.block), rewrite.strings.length));
    EXPECT_EQ(256u, rewrite.strings.capacity);
    EXPECT_TRUE(rewrite.kept.empty());
    EXPECT_EQ(4096u, rewrite.added.capacity);
    EXPECT_EQ(0u, rewrite.added.length);
    EXPECT_EQ(2u, rewrite.output_count);
    EXPECT_EQ(2u, rewrite.table_tail);
  }
}

// Fragments kept back to back are one run of the file, however large, and
// are written byte for byte; a fragment that is not kept ends a run.
TEST_F(Rewrite, KeepsFragmentsAsRunsOfTheFile) {
  WldBuilder wld;
  wld.AddTableBytes(std::string(2, '\0'));
  Bytes big(9437184);
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<uint8_t>(i >> 12);
  wld.AddFragment(0x22, big);
  wld.AddFragment(0x23, {1, 2, 3});
  wld.AddFragment(0x24, {4, 5});
  wld.AddFragment(0x25, {6});
  const Bytes file = wld.Build();
  const Bytes all = Run(file, [&](WldRewrite& rewrite) {
    KeepAll(rewrite, [](uint32_t) {});
    ASSERT_EQ(1u, rewrite.kept.size());
    EXPECT_EQ(nullptr, rewrite.kept[0].bytes);
    EXPECT_EQ(30u, rewrite.kept[0].at);
    EXPECT_EQ(file.size() - 30, rewrite.kept[0].length);
  });
  EXPECT_TRUE(std::equal(file.begin() + 30, file.end(), all.begin() + 30));

  const Bytes some = Run(file, [](WldRewrite& rewrite) {
    uint32_t n = 0;
    ASSERT_EQ(wld::WldError::kNone, wld::WalkFragments(
                                        rewrite.image, [](const wld::WldFragment&) { return 0; },
                                        [&](const wld::WldFragment& fragment) {
                                          if (++n != 3) wld::KeepWldFragment(rewrite, fragment);
                                          return true;
                                        }));
    EXPECT_EQ(2u, rewrite.kept.size());
  });
  const size_t third = wld.FragmentPosition(3), fourth = wld.FragmentPosition(4);
  Bytes expected(file.begin() + 30, file.begin() + static_cast<long>(third));
  expected.insert(expected.end(), file.begin() + static_cast<long>(fourth), file.end());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), some.begin() + 30));
  EXPECT_EQ(30 + expected.size() + 4, some.size());
}

TEST_F(Rewrite, KeepsFragmentsInterleavedWithAddedOnesByteForByte) {
  WldBuilder wld = FortyByteTableTenFragments();
  const Bytes file = wld.Build();
  const uint8_t head[8] = {0, 0, 0, 0, 0x77, 0, 0, 0};
  const Bytes out = Run(file, [&](WldRewrite& rewrite) {
    KeepAll(rewrite, [&](uint32_t n) {
      if (n % 3 == 0) wld::AddWldFragment(rewrite, head, nullptr, 0);
    });
  });
  const auto in = wld_test::ParseWld(file);
  const auto written = wld_test::ParseWld(out);
  ASSERT_TRUE(in && written);
  ASSERT_EQ(13u, written->fragment_count);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(in->fragments[i].body, written->fragments[i].body);
    EXPECT_EQ(in->fragments[i].type, written->fragments[i].type);
  }
  for (size_t i = 10; i < 13; ++i) EXPECT_EQ(0x77u, written->fragments[i].type);
}

// When the byte in front of the table's last 2 is not NUL, a name reaches
// into them: the new names go right after its NUL, and every old name
// keeps its offset and stays whole.
TEST_F(Rewrite, ANameReachingIntoTheLastTwoBytesIsNotSplit) {
  struct Case {
    const char* what;
    std::string table;
    std::string expected;  // with the new name "NEW"
    uint32_t tail;
    int32_t name_ref;
  };
  using std::string_literals::operator""s;
  const Case cases[] = {
      {"the usual rule: NUL in front of the last 2", "ab\0cd\0\0\0"s, "ab\0cd\0NEW\0\0\0"s, 2, -6},
      {"the last 2 bytes after a NUL hold a name", "ab\0cd\0x\0"s, "ab\0cd\0NEW\0x\0"s, 2, -6},
      {"a name ends at the second-last byte", "q\0abcd\0z"s, "q\0abcd\0NEW\0z"s, 1, -7},
      {"a name ends at the last byte", "q\0abcde\0"s, "q\0abcde\0NEW\0"s, 0, -8},
      {"a run without NUL at the end", "q\0abcdef"s, "q\0abcdefNEW\0"s, 0, -8},
      {"three bytes, a name of 2", "ab\0"s, "ab\0NEW\0"s, 0, -3},
  };
  for (const Case& c : cases) {
    WldBuilder wld;
    wld.AddTableBytes(c.table);
    wld.AddFragment(0x22, {});
    const Bytes file = wld.Build();
    int32_t name_ref = 1;
    const Bytes out = Run(file, [&](WldRewrite& rewrite) {
      EXPECT_EQ(c.tail, rewrite.table_tail) << c.what;
      name_ref = wld::AddWldName(rewrite, reinterpret_cast<const uint8_t*>("NEW\0"), 4);
      KeepAll(rewrite, [](uint32_t) {});
    });
    EXPECT_EQ(c.name_ref, name_ref) << c.what;
    const auto written = wld_test::ParseWld(out);
    ASSERT_TRUE(written) << c.what;
    EXPECT_EQ(c.expected, written->table) << c.what;
    EXPECT_EQ("NEW", written->Name(name_ref)) << c.what;
  }
}

TEST_F(Rewrite, AnAppendThatFailedIsReportedByFinishAndNothingIsWritten) {
  WldBuilder wld = FortyByteTableTenFragments();
  const Bytes file = wld.Build();
  wld_test::WriteFile(path(), file);
  for (RewriteError failure : {RewriteError::kOutOfMemory, RewriteError::kTooLarge}) {
    const wld::LockedFile locked = Locked(path());
    WldRewrite rewrite;
    ASSERT_EQ(RewriteError::kNone, wld::BeginWldRewrite(Image(locked), rewrite));
    KeepAll(rewrite, [](uint32_t) {});
    rewrite.failure = failure;  // as an append that could not grow its buffer records it
    EXPECT_EQ(failure, wld::FinishWldRewrite(rewrite, path().c_str(), locked));
    EXPECT_EQ(nullptr, rewrite.strings.block);
    EXPECT_EQ(file, wld_test::ReadFile(path()));
  }
}

TEST_F(Rewrite, AnUnfinishedRewriteWritesNothingAndReleasesEverything) {
  const Bytes file = FortyByteTableTenFragments().Build();
  wld_test::WriteFile(path(), file);
  {
    const wld::LockedFile locked = Locked(path());
    WldRewrite rewrite;
    ASSERT_EQ(RewriteError::kNone, wld::BeginWldRewrite(Image(locked), rewrite));
    wld::AddWldName(rewrite, reinterpret_cast<const uint8_t*>("x\0"), 2);
    KeepAll(rewrite, [](uint32_t) {});
  }  // the leak checker sees that the buffers and the image are released
  EXPECT_EQ(file, wld_test::ReadFile(path()));
}

// Another program cut the file after it was read: the kept fragments come
// back short while they are copied (in place, already while its backup is
// made), and nothing is written.
TEST_F(Rewrite, AFileCutBeforeItIsWrittenIsLeftAsItIs) {
  const wld_test::TempDir state;  // where a backup could go instead
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  for (bool in_place : {false, true}) {
    for (bool kernel : {true, false}) {
      SCOPED_TRACE(std::string(in_place ? "in place" : "new file") + (kernel ? ", kernel copies" : ", buffer"));
      const BothCopyRoads road(kernel);
      WldBuilder wld = FortyByteTableTenFragments();
      wld.AddFragment(0x22, Bytes(100000, 3));
      wld_test::WriteFile(path(), wld.Build());
      if (in_place) fs::create_hard_link(path(), dir / "link.wld");
      const wld::LockedFile locked = Locked(path());
      WldRewrite rewrite;
      ASSERT_EQ(RewriteError::kNone, wld::BeginWldRewrite(Image(locked), rewrite));
      KeepAll(rewrite, [](uint32_t) {});
      ASSERT_EQ(0, truncate(path().c_str(), 5000));
      const Bytes cut = wld_test::ReadFile(path());
      EXPECT_EQ(RewriteError::kWriteFailed, wld::FinishWldRewrite(rewrite, path().c_str(), locked));
      EXPECT_EQ(cut, wld_test::ReadFile(path()));
      fs::remove(dir / "link.wld");
      EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()))
          << "no new file and no backup";
      EXPECT_TRUE(fs::is_empty(state.path()) || fs::is_empty(state / "quenby" / "backups"));
    }
  }
  unsetenv("XDG_STATE_HOME");
}

// ---------------------------------------------------------------------------
// ReplaceFileContents

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// Replaces the file at path as a writer does: opened and locked (a path
// that does not open for writing is kCannotOpenForWriting), then written
// in three runs, so that a run boundary falls inside the file.
RewriteError ReplaceWith(const fs::path& path, const Bytes& content) {
  wld::LockedFile file;
  if (wld::OpenLockedFile(path.c_str(), wld::LockKind::kExclusive, file) != wld::LockError::kNone) {
    return RewriteError::kCannotOpenForWriting;
  }
  const size_t a = content.size() / 3, b = content.size() / 2;
  const wld::ByteRun runs[] = {
      {content.data(), a}, {content.data() + a, b - a}, {content.data() + b, content.size() - b}};
  return wld::ReplaceFileContents(path.c_str(), file, runs);
}

wld_test::ChildOptions Unprivileged() {
  wld_test::ChildOptions options;
  options.unprivileged = true;
  return options;
}

wld_test::ChildOptions FileSizeLimit(uint64_t bytes, bool ignore_signal = true) {
  wld_test::ChildOptions options;
  options.file_size_limit = bytes;
  options.ignore_file_size_signal = ignore_signal;
  return options;
}

struct stat Stat(const fs::path& path) {
  struct stat info = {};
  EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
  return info;
}

class Replace : public ::testing::Test {
 protected:
  fs::path file() const { return dir / "zone.wld"; }

  // The folder "locked" in dir, holding zone.wld that the unprivileged
  // user may write, while the folder may not be written by it.
  fs::path FileInLockedFolder(const Bytes& content) {
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    const fs::path path = locked / "zone.wld";
    wld_test::WriteFile(path, content);
    if (wld_test::RunningAsRoot()) {
      EXPECT_EQ(0, chmod(dir.path().c_str(), 0755));
      EXPECT_EQ(0, chown(path.c_str(), wld_test::UnprivilegedUid(), wld_test::UnprivilegedGid()));
      EXPECT_EQ(0, chmod(path.c_str(), 0644));
      EXPECT_EQ(0, chmod(locked.c_str(), 0755));
    } else {
      EXPECT_EQ(0, chmod(locked.c_str(), 0555));
    }
    return path;
  }

  // The user's state folder of an unprivileged child, which it may write.
  fs::path StateFolder() {
    const fs::path state = dir / "state";
    fs::create_directories(state);
    if (wld_test::RunningAsRoot()) {
      EXPECT_EQ(0, chmod(dir.path().c_str(), 0755));
      EXPECT_EQ(0, chown(state.c_str(), wld_test::UnprivilegedUid(), wld_test::UnprivilegedGid()));
    }
    return state;
  }

  // Runs the replacement in an unprivileged child whose state folder is
  // StateFolder() (or state_home, as given) and gives its result, or skips
  // when the child cannot be made unprivileged, or the folder can be
  // written all the same.
  std::optional<RewriteError> ReplaceAsUnprivileged(const fs::path& path, const Bytes& content,
                                                    wld_test::ChildOptions options = {},
                                                    std::optional<std::string> state_home = std::nullopt) {
    options.unprivileged = true;
    const std::string state = state_home ? *state_home : StateFolder().string();
    const wld_test::ChildRun run = wld_test::RunInChild(options, [&](std::string& out) {
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      const std::string probe = (path.parent_path() / "probe").string();
      const int fd = open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        out = "folder writable";
      }
      return static_cast<int>(ReplaceWith(path, content));
    });
    EXPECT_NE(wld_test::kChildLeaked, run.exit_code);
    if (run.exit_code == wld_test::kChildCannotDrop || run.out == "folder writable" || run.exit_code < 0) {
      return std::nullopt;
    }
    return static_cast<RewriteError>(run.exit_code);
  }

  wld_test::TempDir dir;
};

// The new file is an unnamed one where the file system has them, a named
// temporary file elsewhere; tests of the temporary-file road take both.
class BothRoads {
 public:
  explicit BothRoads(bool unnamed) { wld::unnamed_new_files = unnamed; }
  ~BothRoads() { wld::unnamed_new_files = true; }
};

TEST_F(Replace, WritesTheRunsAndKeepsThePermissionBits) {
  for (bool unnamed : {true, false}) {
    const BothRoads road(unnamed);
    for (mode_t mode : {0600, 0640, 0604, 0755, 0700, 02750, 01644}) {
      wld_test::WriteFile(file(), Pattern(1000, 1));
      ASSERT_EQ(0, chmod(file().c_str(), mode));
      const struct stat before = Stat(file());
      const mode_t applied = before.st_mode & 07777;  // as the kernel took it
      const Bytes content = Pattern(3000, 9);
      EXPECT_EQ(RewriteError::kNone, ReplaceWith(file(), content)) << std::oct << mode;
      EXPECT_EQ(content, wld_test::ReadFile(file()));
      EXPECT_EQ(applied, Stat(file()).st_mode & 07777) << std::oct << mode;
      EXPECT_NE(before.st_ino, Stat(file()).st_ino) << "a new file, renamed over the old";
      EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(dir.path())) << "no temporary file left";
    }
  }
}

// A process killed between naming the unnamed file and the rename leaves
// ".zone.wld.new" behind; the next replacement takes the name over.
TEST_F(Replace, ALeftoverOfTheNewFilesNameIsReplacedByTheNextWrite) {
  wld_test::WriteFile(file(), Pattern(100, 1));
  wld_test::WriteFile(dir / ".zone.wld.new", Pattern(50, 7));
  const Bytes content = Pattern(300, 2);
  EXPECT_EQ(RewriteError::kNone, ReplaceWith(file(), content));
  EXPECT_EQ(content, wld_test::ReadFile(file()));
  EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(dir.path()));
}

TEST_F(Replace, AFileHeldOnlyForReadingOrNoLongerAtItsPathIsNotWritten) {
  const Bytes old = Pattern(100, 1);
  wld_test::WriteFile(file(), old);
  const wld::ByteRun run = {old.data(), 10};
  wld::LockedFile reading;
  ASSERT_EQ(wld::LockError::kNone, wld::OpenLockedFile(file().c_str(), wld::LockKind::kShared, reading));
  EXPECT_EQ(RewriteError::kCannotOpenForWriting, wld::ReplaceFileContents(file().c_str(), reading, {&run, 1}));
  reading.Close();

  // Another program put a new file at the path after this one was locked.
  wld::LockedFile locked = Locked(file());
  fs::rename(file(), dir / "old.wld");
  wld_test::WriteFile(file(), Pattern(70, 3));
  EXPECT_EQ(RewriteError::kWriteFailed, wld::ReplaceFileContents(file().c_str(), locked, {&run, 1}));
  EXPECT_EQ(old, wld_test::ReadFile(dir / "old.wld"));
  EXPECT_EQ(Pattern(70, 3), wld_test::ReadFile(file()));
}

// Runs of the original go from it to the new bytes, on every road and
// either way of copying; in place they come from the backup, since the
// file's own bytes are overwritten meanwhile (here the copy of its first
// bytes lands on them, and they are wanted again at the end).
TEST_F(Replace, RunsOfTheOriginalAreCopiedFromIt) {
  const Bytes old = Pattern(3 << 20, 1);  // longer than the copy's buffer
  const Bytes head = Pattern(77, 9), tail = Pattern(5, 4);
  Bytes expected = head;
  expected.insert(expected.end(), old.begin(), old.end());
  expected.insert(expected.end(), tail.begin(), tail.end());
  expected.insert(expected.end(), old.begin(), old.begin() + 500);
  const wld::ByteRun runs[] = {
      {head.data(), head.size()}, wld::OriginalRun(0, old.size()), {tail.data(), tail.size()}, wld::OriginalRun(0, 500)};
  for (bool in_place : {false, true}) {
    for (bool unnamed : {true, false}) {
      for (bool kernel : {true, false}) {
        SCOPED_TRACE(std::string(in_place ? "in place" : "new file") + (unnamed ? ", unnamed" : ", named") +
                     (kernel ? ", kernel copies" : ", buffer"));
        const BothRoads road(unnamed);
        const BothCopyRoads copies(kernel);
        wld_test::WriteFile(file(), old);
        if (in_place) fs::create_hard_link(file(), dir / "link.wld");
        {
          const wld::LockedFile locked = Locked(file());
          EXPECT_EQ(RewriteError::kNone, wld::ReplaceFileContents(file().c_str(), locked, runs));
        }
        EXPECT_TRUE(wld_test::ReadFile(file()) == expected);
        if (in_place) fs::remove(dir / "link.wld");
        EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(dir.path()));
      }
    }
  }
}

TEST_F(Replace, MakesTheFileShorterToo) {
  wld_test::WriteFile(file(), Pattern(5000, 1));
  const Bytes content = Pattern(10, 2);
  EXPECT_EQ(RewriteError::kNone, ReplaceWith(file(), content));
  EXPECT_EQ(content, wld_test::ReadFile(file()));
}

TEST_F(Replace, ReplacesTheTargetOfASymbolicLinkAndTheLinkStaysALink) {
  const fs::path other = dir / "other";
  fs::create_directory(other);
  const fs::path target = other / "real.wld";
  struct Case {
    const char* what;
    fs::path link;
    fs::path points_to;
  };
  const Case cases[] = {
      {"absolute link in another folder", dir / "abs.wld", target},
      {"relative link", dir / "rel.wld", "other/real.wld"},
      {"link to a link", dir / "chain.wld", "rel.wld"},
  };
  fs::create_symlink(target, dir / "abs.wld");
  fs::create_symlink("other/real.wld", dir / "rel.wld");
  fs::create_symlink("rel.wld", dir / "chain.wld");
  uint8_t seed = 10;
  for (const Case& c : cases) {
    wld_test::WriteFile(target, Pattern(100, 1));
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    const Bytes content = Pattern(300, ++seed);
    EXPECT_EQ(RewriteError::kNone, ReplaceWith(c.link, content)) << c.what;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
    EXPECT_EQ(c.points_to, fs::read_symlink(c.link)) << c.what;
    EXPECT_EQ(content, wld_test::ReadFile(target)) << c.what;
    EXPECT_EQ(0640u, Stat(target).st_mode & 07777) << c.what;
    EXPECT_EQ((std::set<std::string>{"real.wld"}), Entries(other)) << c.what;
    EXPECT_EQ((std::set<std::string>{"abs.wld", "chain.wld", "other", "rel.wld"}), Entries(dir.path()));
  }
}

TEST_F(Replace, APathThatNamesNoWritableFileIsRefusedBeforeAnythingIsWritten) {
  fs::create_symlink(dir / "missing.wld", dir / "dangling.wld");
  fs::create_directory(dir / "folder");
  for (const fs::path& path : {dir / "missing.wld", dir / "dangling.wld", dir / "folder", dir / "no" / "x.wld"}) {
    EXPECT_EQ(RewriteError::kCannotOpenForWriting, ReplaceWith(path, Pattern(10, 1))) << path;
  }
  EXPECT_EQ((std::set<std::string>{"dangling.wld", "folder"}), Entries(dir.path()));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A named pipe is refused at once, whether a reader holds it open (then a
// write would go into the pipe) or not (then an ordinary open for writing
// waits for one); nothing goes into it and no temporary file is made.
TEST_F(Replace, ANamedPipeIsRefusedWithoutWaitingOrWritingIntoIt) {
  const fs::path pipe = dir / "pipe.wld";
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  for (bool reader : {false, true}) {
    const int reader_fd = reader ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ASSERT_EQ(reader, reader_fd >= 0);
    wld_test::ChildOptions options;
    options.time_limit_seconds = 10;
    const wld_test::ChildRun run = wld_test::RunInChild(
        options, [&](std::string&) { return static_cast<int>(ReplaceWith(pipe, Pattern(10, 1))); });
    EXPECT_EQ(0, run.signal) << "the open waited on the pipe, reader " << reader;
    EXPECT_EQ(static_cast<int>(RewriteError::kCannotOpenForWriting), run.exit_code) << "reader " << reader;
    if (reader) {
      uint8_t byte = 0;
      EXPECT_GE(0, read(reader_fd, &byte, 1)) << "nothing was written into the pipe";
      close(reader_fd);
    }
    EXPECT_EQ((std::set<std::string>{"pipe.wld"}), Entries(dir.path()));
  }
}

TEST_F(Replace, AFileThatMayNotBeWrittenIsRefusedBeforeAnythingIsWritten) {
  // Root may write any file, so this runs in an unprivileged child.
  const Bytes old = Pattern(100, 1);
  wld_test::WriteFile(file(), old);
  ASSERT_EQ(0, chmod(file().c_str(), 0444));
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));  // the folder could take a temporary file
  const wld_test::ChildRun run = wld_test::RunInChild(Unprivileged(), [&](std::string&) {
    return static_cast<int>(ReplaceWith(file(), Pattern(200, 2)));
  });
  if (run.exit_code == wld_test::kChildCannotDrop) GTEST_SKIP() << "cannot run a child without privileges";
  EXPECT_EQ(static_cast<int>(RewriteError::kCannotOpenForWriting), run.exit_code);
  EXPECT_EQ(old, wld_test::ReadFile(file()));
  EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(dir.path()));
}

// A file size limit between the old length and the new one: the temporary
// file cannot be written whole. The original stays byte for byte, no
// temporary file is left, and the failure is reported, whether SIGXFSZ is
// ignored by the process or not (the replacement ignores it while writing).
TEST_F(Replace, AWriteThatFailsPartWayLeavesTheOriginalUntouched) {
  for (bool unnamed : {true, false}) {
    const BothRoads road(unnamed);
    for (bool ignored : {true, false}) {
      const Bytes old = Pattern(5000, 1);
      wld_test::WriteFile(file(), old);
      ASSERT_EQ(0, chmod(file().c_str(), 0640));
      const struct stat before = Stat(file());
      const wld_test::ChildRun run = wld_test::RunInChild(
          FileSizeLimit(8192, ignored),
          [&](std::string&) { return static_cast<int>(ReplaceWith(file(), Pattern(20000, 2))); });
      EXPECT_EQ(0, run.signal) << "ignored " << ignored;
      EXPECT_EQ(static_cast<int>(RewriteError::kWriteFailed), run.exit_code) << "ignored " << ignored;
      EXPECT_EQ(old, wld_test::ReadFile(file()));
      EXPECT_EQ(before.st_ino, Stat(file()).st_ino);
      EXPECT_EQ(0640u, Stat(file()).st_mode & 07777);
      EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(dir.path())) << "no temporary file left";
    }
  }
}

TEST_F(Replace, AFolderThatMayNotBeWrittenGetsTheFileRewrittenInPlace) {
  struct Case {
    size_t old_size;
    size_t new_size;
  };
  for (const Case c : {Case{1000, 3000}, Case{3000, 1000}, Case{1000, 1000}}) {
    const fs::path path = FileInLockedFolder(Pattern(c.old_size, 1));
    const struct stat before = Stat(path);
    const Bytes content = Pattern(c.new_size, 5);
    const std::optional<RewriteError> error = ReplaceAsUnprivileged(path, content);
    if (!error) GTEST_SKIP() << "cannot make a folder that the child may not write";
    EXPECT_EQ(RewriteError::kNone, *error);
    EXPECT_EQ(content, wld_test::ReadFile(path));
    const struct stat after = Stat(path);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the same file, rewritten in place";
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(path.parent_path()));
    // The backup went to the state folder, and is gone once the new bytes
    // are in place.
    EXPECT_TRUE(fs::is_directory(dir / "state" / "quenby" / "backups"));
    EXPECT_TRUE(fs::is_empty(dir / "state" / "quenby" / "backups"));
    fs::permissions(path.parent_path(), fs::perms::owner_all);
    fs::remove_all(path.parent_path());
  }
}

// In place, nothing is written without a backup of the old bytes: with no
// state folder that can be made, the file is left as it was.
TEST_F(Replace, InPlaceWithoutRoomForABackupNothingIsWritten) {
  const Bytes old = Pattern(1000, 1);
  const fs::path path = FileInLockedFolder(old);
  const std::optional<RewriteError> error =
      ReplaceAsUnprivileged(path, Pattern(3000, 5), {}, (path.parent_path() / "state").string());
  if (!error) GTEST_SKIP() << "cannot make a folder that the child may not write";
  EXPECT_EQ(RewriteError::kWriteFailed, *error);
  EXPECT_EQ(old, wld_test::ReadFile(path));
  EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(path.parent_path()));
}

// In place, the bytes that make the file longer are written first: a file
// size limit (or a full disk) strikes while the old bytes are still whole,
// and the file is cut back to its length.
TEST_F(Replace, InPlaceAFailureWhileGrowingLeavesTheFileAsItWas) {
  const Bytes old = Pattern(5000, 1);
  const fs::path path = FileInLockedFolder(old);
  const std::optional<RewriteError> error =
      ReplaceAsUnprivileged(path, Pattern(20000, 2), FileSizeLimit(8192));
  if (!error) GTEST_SKIP() << "cannot make a folder that the child may not write";
  EXPECT_EQ(RewriteError::kWriteFailed, *error);
  EXPECT_EQ(old, wld_test::ReadFile(path));
}

// In place, the backup goes beside the file; a backup name that is taken
// (a backup left by an earlier write that did not end) is never written
// over, and the backup made is removed once the new bytes are in place.
TEST_F(Replace, AFileWithFurtherHardLinksIsRewrittenInPlaceForAllItsNames) {
  for (bool unnamed : {true, false}) {
    const BothRoads road(unnamed);
    wld_test::WriteFile(file(), Pattern(100, 1));
    fs::create_hard_link(file(), dir / "link.wld");
    wld_test::WriteFile(dir / "zone.wld.backup", Pattern(20, 9));
    const Bytes content = Pattern(400, 3);
    EXPECT_EQ(RewriteError::kNone, ReplaceWith(file(), content));
    EXPECT_EQ(content, wld_test::ReadFile(file()));
    EXPECT_EQ(content, wld_test::ReadFile(dir / "link.wld"));
    EXPECT_EQ(2u, Stat(file()).st_nlink);
    EXPECT_EQ(Pattern(20, 9), wld_test::ReadFile(dir / "zone.wld.backup"));
    EXPECT_EQ((std::set<std::string>{"link.wld", "zone.wld", "zone.wld.backup"}), Entries(dir.path()));
    fs::remove(dir / "link.wld");
    fs::remove(dir / "zone.wld.backup");
  }
}

TEST_F(Replace, KeepsTheOwnerAndGroup) {
  if (!wld_test::RunningAsRoot()) GTEST_SKIP() << "only root can give a file to someone else";
  // Root replacing another user's file gives the new file that user.
  wld_test::WriteFile(file(), Pattern(100, 1));
  ASSERT_EQ(0, chown(file().c_str(), 65534, 65534));
  EXPECT_EQ(RewriteError::kNone, ReplaceWith(file(), Pattern(200, 2)));
  EXPECT_EQ(65534u, Stat(file()).st_uid);
  EXPECT_EQ(65534u, Stat(file()).st_gid);

  // An unprivileged user writing root's world-writable file cannot give a
  // new file to root: the file is rewritten in place and stays root's.
  wld_test::WriteFile(file(), Pattern(100, 1));
  ASSERT_EQ(0, chown(file().c_str(), 0, 0));
  ASSERT_EQ(0, chmod(file().c_str(), 0666));
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  const ino_t inode = Stat(file()).st_ino;
  const Bytes content = Pattern(300, 4);
  const wld_test::ChildRun run = wld_test::RunInChild(
      Unprivileged(), [&](std::string&) { return static_cast<int>(ReplaceWith(file(), content)); });
  if (run.exit_code == wld_test::kChildCannotDrop) GTEST_SKIP() << "cannot run a child without privileges";
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(content, wld_test::ReadFile(file()));
  EXPECT_EQ(0u, Stat(file()).st_uid);
  EXPECT_EQ(inode, Stat(file()).st_ino);
  EXPECT_EQ((std::set<std::string>{"zone.wld"}), Entries(dir.path()));
}

}  // namespace
