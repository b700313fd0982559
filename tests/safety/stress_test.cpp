// Two programs editing one file at once, each in a process of its own and
// each making 100 calls in a loop: two copiers, and a copier against a
// flag writer. Every call that reports success must be in the final file,
// no texture id may be made twice, no flag may be written anywhere but at
// a material's flag word, and the file must stay a valid WLD file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/quenby/copy_reference.h"
#include "tests/safety/both_programs.h"
#include "tests/support/child_process.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

namespace fs = std::filesystem;
using wld_test::Bytes;

constexpr int kCalls = 100;
const char* const kPrefixes[] = {"abc", "def", "ghi", "jkl"};

// On a tmpfs when there is one: the test is about the locks, not the disk.
fs::path FastFolder() {
  return access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// The writers' fixed materials, named zzzflag_0 to _2, come first; then a
// set of each model at id 01, whose materials the writer never touches.
Bytes StartingFile() {
  wld_test::WldBuilder wld;
  wld.AddName("");  // a name_ref of 0 would list as "<Unnamed>"
  for (int k = 0; k < 3; ++k) wld.AddMaterial("zzzflag_" + std::to_string(k), {.flag = 0x1000 + k});
  wld.AddFragment(0x22, Bytes(40, 0x22));
  for (const char* prefix : kPrefixes) {
    const std::string stem = std::string(prefix) + "de01";
    const uint32_t bitmap = wld.AddBitmapName(stem + "gh");
    const uint32_t texture = wld.AddTexture(stem + "ghijklmno", bitmap);
    const uint32_t reference = wld.AddTextureReference(0, texture);
    wld.AddMaterial(stem + "ghijkl", {.flag = 0x1234, .material_ref = reference});
  }
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

// Lines "key value" of a child's report.
std::map<std::string, std::string> Report(const std::string& out) {
  std::map<std::string, std::string> report;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    report[line.substr(0, space)] += space == std::string::npos ? "" : line.substr(space + 1);
  }
  return report;
}

// A copier's loop: call i copies the set <prefix i % 4>01 with an empty
// table, or, listing, with the table of a listing made just before.
// Reports each model's copies that succeeded, and any error.
const char* const kCopier = R"lua(
  local prefixes = {'abc', 'def', 'ghi', 'jkl'}
  local done, report = {}, {}
  for i = 0, calls - 1 do
    local prefix = prefixes[(i + shift) % 4 + 1]
    local ok, err = pcall(function()
      CopyTextureSet(path, prefix .. '01', listing and (GetTextureSets(path)) or {})
    end)
    if ok then done[prefix] = (done[prefix] or 0) + 1 else report[#report + 1] = 'error ' .. tostring(err) end
  end
  for _, prefix in ipairs(prefixes) do report[#report + 1] = prefix .. ' ' .. (done[prefix] or 0) end
  return table.concat(report, '\n')
)lua";

// The flag writer's loop: call i lists the file and writes a value of its
// own to material i % 3 + 1. Reports the last value written to each, how
// many writes were refused because the file had changed, and any other
// error.
const char* const kFlagWriter = R"lua(
  local last, report, written, refused = {}, {}, 0, 0
  for i = 0, calls - 1 do
    local k = i % 3 + 1
    local ok, err = pcall(function()
      local frag = LoadWLD(path)[k]
      assert(frag.name == 'zzzflag_' .. (k - 1), 'listed ' .. tostring(frag.name))
      WriteFlag(path, frag, 0x5A000000 + i)
    end)
    if ok then
      last[k], written = 0x5A000000 + i, written + 1
    elseif tostring(err):find('the file has changed since it was listed', 1, true) then
      refused = refused + 1
    else
      report[#report + 1] = 'error ' .. tostring(err)
    end
  end
  for k = 1, 3 do report[#report + 1] = 'last' .. k .. ' ' .. tostring(last[k] or 'none') end
  report[#report + 1] = 'written ' .. written
  report[#report + 1] = 'refused ' .. refused
  return table.concat(report, '\n')
)lua";

class Stress : public ::testing::Test {
 protected:
  Stress() {
    wld_test::SetBothProgramsNatives(lua);
    lua.SetGlobal("path", file().string());
    lua.SetGlobal("calls", std::to_string(kCalls));
    wld_test::WriteFile(file(), StartingFile());
    if (pipe(go_) != 0) throw std::runtime_error("pipe failed");
  }
  ~Stress() override {
    close(go_[0]);
    close(go_[1]);
  }
  fs::path file() const { return dir / "zone.wld"; }

  // Starts a child that runs chunk with the globals given, once Go is
  // called, so that both children's loops run at the same time.
  wld_test::Child Start(const std::string& chunk, const std::string& globals) {
    wld_test::ChildOptions options;
    options.time_limit_seconds = 90;
    return wld_test::StartChild(options, [this, chunk, globals](std::string& out) {
      close(go_[1]);
      char byte;
      while (read(go_[0], &byte, 1) < 0 && errno == EINTR) {
      }
      out = lua.Run(globals + " " + chunk);
      return 0;
    });
  }
  void Go() { close(go_[1]); }
  static std::map<std::string, std::string> Finish(wld_test::Child& child) {
    const wld_test::ChildRun run = wld_test::FinishChild(child);
    EXPECT_EQ(0, run.exit_code) << run.out;
    const std::map<std::string, std::string> report = Report(run.out);
    EXPECT_EQ(0u, report.count("error")) << run.out;
    return report;
  }

  wld_test::TempDir dir{FastFolder()};
  wld_test::LuaState lua;
  int go_[2] = {-1, -1};  // the children start when the write end closes
};

// The bitmap names of the file, by code; every one once, and each model's
// ids 01 to its count, with no gap.
std::map<std::string, int> CodesOf(const wld_test::ParsedWld& wld) {
  std::map<std::string, int> codes;
  for (const wld_test::ParsedFragment& f : wld.fragments) {
    if (f.type != wld_test::kBitmapName) continue;
    const std::string name = wld.Name(static_cast<int32_t>(wld_test::GetU32(f.body, 0))).value_or("?");
    ++codes[name.substr(0, 3) + name.substr(5, 2)];
  }
  return codes;
}

TEST_F(Stress, TwoCopiersAtOnceLoseNoCopyAndMakeNoIdTwice) {
  wld_test::Child plain = Start(kCopier, "shift = 0 listing = false");
  wld_test::Child listing = Start(kCopier, "shift = 1 listing = true");
  Go();
  const std::map<std::string, std::string> a = Finish(plain);
  const std::map<std::string, std::string> b = Finish(listing);

  const std::optional<wld_test::ParsedWld> final_file = wld_test::ParseWld(wld_test::ReadFile(file()));
  ASSERT_TRUE(final_file) << "the file is no longer valid";
  std::map<std::string, int> expected;
  int copies = 0;
  for (const char* prefix : kPrefixes) {
    const int made = std::stoi(a.at(prefix)) + std::stoi(b.at(prefix));
    copies += made;
    for (int id = 1; id <= 1 + made; ++id) expected[prefix + std::string(id < 10 ? "0" : "") + std::to_string(id)] = 1;
  }
  EXPECT_EQ(2 * kCalls, copies) << "every call succeeds";
  EXPECT_EQ(expected, CodesOf(*final_file)) << "each reported copy once, under ids that follow on";
  EXPECT_EQ(3u + 1 + 4 * 4 + 4 * copies, final_file->fragment_count);
}

// The writer writes only the zzzflag materials, which the copier never
// copies. So the final file, with those three flags put back, must be
// exactly the copier's copies made one after another, and each of the
// three must hold the last value reported written to it.
TEST_F(Stress, ACopierAndAFlagWriterAtOnceNeverWriteAtAStaleOffset) {
  const Bytes start = wld_test::ReadFile(file());
  wld_test::Child copier = Start(kCopier, "shift = 0 listing = false");
  wld_test::Child writer = Start(kFlagWriter, "");
  Go();
  const std::map<std::string, std::string> copied = Finish(copier);
  const std::map<std::string, std::string> written = Finish(writer);
  EXPECT_LT(0, std::stoi(written.at("written"))) << "no write went through at all";
  std::printf("%s flags written, %s refused as written through a stale listing\n", written.at("written").c_str(),
              written.at("refused").c_str());

  Bytes final_bytes = wld_test::ReadFile(file());
  const std::optional<wld_test::ParsedWld> final_file = wld_test::ParseWld(final_bytes);
  ASSERT_TRUE(final_file) << "the file is no longer valid";
  for (int k = 0; k < 3; ++k) {
    const wld_test::ParsedFragment& material = final_file->fragments[k];
    ASSERT_EQ(wld_test::kMaterial, material.type);
    const std::string last = written.at("last" + std::to_string(k + 1));
    const uint32_t flag = wld_test::GetU32(material.body, 8);
    EXPECT_EQ(last == "none" ? 0x1000u + k : static_cast<uint32_t>(std::stoul(last)), flag) << "material " << k;
    wld_test::SetU32(final_bytes, material.position + 16, 0x1000 + k);
  }
  Bytes expected = start;
  for (int i = 0; i < kCalls; ++i) expected = wld_test::ReferenceCopy(expected, kPrefixes[i % 4] + std::string("01"), std::nullopt);
  EXPECT_EQ(expected, final_bytes) << "bytes other than the three flags differ from the copies alone";
  int copies = 0;
  for (const char* prefix : kPrefixes) copies += std::stoi(copied.at(prefix));
  EXPECT_EQ(kCalls, copies);
}

}  // namespace
