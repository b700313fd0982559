#include "wld/rewrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "wld/file.h"

namespace wld {

// ---------------------------------------------------------------------------
// ByteBuffer

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : block(std::exchange(other.block, nullptr)),
      length(std::exchange(other.length, 0)),
      capacity(std::exchange(other.capacity, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    ReleaseByteBuffer(*this);
    block = std::exchange(other.block, nullptr);
    length = std::exchange(other.length, 0);
    capacity = std::exchange(other.capacity, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(block); }

bool MakeByteBuffer(ByteBuffer& buffer, uint32_t capacity) {
  ReleaseByteBuffer(buffer);
  if (capacity == 0 || capacity > kByteBufferCapacityLimit) return false;
  buffer.block = static_cast<uint8_t*>(std::malloc(capacity));
  if (buffer.block == nullptr) return false;
  buffer.capacity = capacity;
  return true;
}

bool AppendBytes(ByteBuffer& buffer, const void* bytes, size_t n) {
  const uint64_t needed = uint64_t{buffer.length} + n;
  if (needed >= buffer.capacity) {
    if (buffer.capacity == 0) return false;
    uint64_t capacity = buffer.capacity;
    do capacity *= 2;
    while (needed >= capacity);
    if (capacity > kByteBufferCapacityLimit) return false;
    // realloc gives a new block holding what is in use and releases the
    // old one, and for large blocks often does it without the copy.
    void* grown = std::realloc(buffer.block, static_cast<size_t>(capacity));
    if (grown == nullptr) return false;
    buffer.block = static_cast<uint8_t*>(grown);
    buffer.capacity = static_cast<uint32_t>(capacity);
  }
  if (n != 0) std::memcpy(buffer.block + buffer.length, bytes, n);
  buffer.length = static_cast<uint32_t>(needed);
  return true;
}

void ReleaseByteBuffer(ByteBuffer& buffer) {
  std::free(buffer.block);
  buffer.block = nullptr;
  buffer.length = 0;
  buffer.capacity = 0;
}

// ---------------------------------------------------------------------------
// ReplaceFileContents

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// SIGXFSZ ignored for as long as it lives: a write past RLIMIT_FSIZE then
// fails with EFBIG, which is reported, instead of ending the process with
// the file half written.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ = sigaction(SIGXFSZ, &ignore, &old_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (saved_) sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ = {};
  bool saved_ = false;
};

size_t TotalLength(std::span<const ByteRun> runs) {
  size_t total = 0;
  for (const ByteRun& run : runs) total += run.length;
  return total;
}

// Writes bytes [begin, end) of the concatenated runs at the same offsets of
// the file.
bool WriteRange(int fd, std::span<const ByteRun> runs, size_t begin, size_t end) {
  size_t run_start = 0;
  for (const ByteRun& run : runs) {
    const size_t run_end = run_start + run.length;
    const size_t from = std::max(begin, run_start);
    const size_t to = std::min(end, run_end);
    if (from < to && !WriteAt(fd, run.bytes + (from - run_start), to - from, static_cast<off_t>(from))) return false;
    run_start = run_end;
  }
  return true;
}

// Makes the rename durable; the new file is in place whatever this gives,
// so a failure here is not reported (on a crash the old file would return).
void SyncFolder(const char* folder) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

enum class Outcome { kDone, kFailed, kUseInPlace };

// The temporary-file road. kUseInPlace when the original cannot be
// replaced by a new file as it is; no temporary file is left behind then.
Outcome WriteThroughTemporaryFile(const char* target, const struct stat& original,
                                  std::span<const ByteRun> runs, size_t total) {
  const char* slash = std::strrchr(target, '/');  // target is absolute
  const size_t folder_length = static_cast<size_t>(slash - target);
  const char* base = slash + 1;
  const size_t base_length = std::min<size_t>(std::strlen(base), 200);
  // "<folder>/.<base>.XXXXXX": hidden, and named after the file it replaces.
  const size_t size = folder_length + 2 + base_length + 8;
  std::unique_ptr<char[]> temporary(new (std::nothrow) char[size]);
  std::unique_ptr<char[]> folder(new (std::nothrow) char[folder_length + 2]);
  if (temporary == nullptr || folder == nullptr) return Outcome::kFailed;
  std::memcpy(folder.get(), target, folder_length);
  folder[folder_length] = '\0';
  if (folder_length == 0) std::strcpy(folder.get(), "/");
  char* p = temporary.get();
  std::memcpy(p, target, folder_length);
  p += folder_length;
  *p++ = '/';
  *p++ = '.';
  std::memcpy(p, base, base_length);
  p += base_length;
  std::memcpy(p, ".XXXXXX", 8);

  const int fd = mkostemp(temporary.get(), O_CLOEXEC);
  if (fd < 0) return Outcome::kUseInPlace;  // e.g. a folder that may not be written
  auto fail = [&](Outcome outcome) {
    close(fd);
    unlink(temporary.get());
    return outcome;
  };

  // The new file must be what the old one was: the same owner and group
  // (which only root can usually give), then the same permission bits
  // (after the owner, since changing it clears set-id bits).
  struct stat made;
  if (fstat(fd, &made) != 0) return fail(Outcome::kFailed);
  if (made.st_uid != original.st_uid || made.st_gid != original.st_gid) {
    if (fchown(fd, original.st_uid, original.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), original.st_gid);
    if (fstat(fd, &made) != 0) return fail(Outcome::kFailed);
    if (made.st_uid != original.st_uid || made.st_gid != original.st_gid) return fail(Outcome::kUseInPlace);
  }
  if (fchmod(fd, original.st_mode & 07777) != 0) return fail(Outcome::kFailed);

  if (!WriteRange(fd, runs, 0, total)) return fail(Outcome::kFailed);
  if (fsync(fd) != 0) return fail(Outcome::kFailed);
  if (close(fd) != 0) {
    unlink(temporary.get());
    return Outcome::kFailed;
  }
  if (rename(temporary.get(), target) != 0) {
    const int error = errno;
    unlink(temporary.get());
    // Refused for this file, not for its bytes: a sticky folder and a file
    // of someone else's, or a file that is a mount point of its own.
    return error == EPERM || error == EACCES || error == EBUSY ? Outcome::kUseInPlace : Outcome::kFailed;
  }
  SyncFolder(folder.get());
  return Outcome::kDone;
}

// The in-place road, on the descriptor that the writability test opened.
// Closes fd.
RewriteError WriteInPlace(int fd, size_t old_size, std::span<const ByteRun> runs, size_t total) {
  // Stage 1 only adds bytes behind the old ones: whatever fails here, the
  // file is cut back to its length and is as it was.
  if (total > old_size && !WriteRange(fd, runs, old_size, total)) {
    const bool restored = ftruncate(fd, static_cast<off_t>(old_size)) == 0;
    close(fd);
    return restored ? RewriteError::kWriteFailed : RewriteError::kWriteFailedInPlace;
  }
  // Stage 2 overwrites the old bytes, whose blocks the file already has.
  const bool written = WriteRange(fd, runs, 0, std::min(old_size, total)) &&
                       (total >= old_size || ftruncate(fd, static_cast<off_t>(total)) == 0) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  return written && closed ? RewriteError::kNone : RewriteError::kWriteFailedInPlace;
}

}  // namespace

RewriteError ReplaceFileContents(const char* path, std::span<const ByteRun> runs) {
  const FileSizeSignalIgnored file_size_signal_ignored;
  // The file that path names, through every symbolic link: it is replaced
  // in its own folder, and the links keep pointing at it.
  const std::unique_ptr<char, FreeDeleter> target(realpath(path, nullptr));
  if (target == nullptr) return RewriteError::kCannotOpenForWriting;
  // The test that the file may be written, before anything is; only a
  // regular file can be replaced, and anything else is refused without
  // waiting on it.
  struct stat original;
  const int fd = OpenRegularFile(target.get(), O_WRONLY, original);
  if (fd < 0) return RewriteError::kCannotOpenForWriting;
  const size_t total = TotalLength(runs);
  // A file with further hard links is rewritten in place, so that every
  // name of it sees the new bytes.
  if (original.st_nlink <= 1) {
    const Outcome outcome = WriteThroughTemporaryFile(target.get(), original, runs, total);
    if (outcome != Outcome::kUseInPlace) {
      close(fd);
      return outcome == Outcome::kDone ? RewriteError::kNone : RewriteError::kWriteFailed;
    }
  }
  return WriteInPlace(fd, static_cast<size_t>(original.st_size), runs, total);
}

// ---------------------------------------------------------------------------
// WldRewrite

namespace {

inline constexpr uint32_t kStringsStartCapacity = 256;
inline constexpr uint32_t kKeptStartCapacity = 4 * 1024 * 1024;
inline constexpr uint32_t kAddedStartCapacity = 4 * 1024;
inline constexpr uint8_t kClosingWord[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// Appends, and on failure records why (once) instead of reporting it: only
// FinishWldRewrite reports.
void Append(WldRewrite& rewrite, ByteBuffer& buffer, const void* bytes, size_t n) {
  if (rewrite.failure != RewriteError::kNone) return;
  if (AppendBytes(buffer, bytes, n)) return;
  rewrite.failure = uint64_t{buffer.length} + n >= kByteBufferCapacityLimit ? RewriteError::kTooLarge
                                                                             : RewriteError::kOutOfMemory;
}

void ReleaseImage(WldImage& image) {
  image.block.reset();
  image.header = image.string_table = image.first_fragment = nullptr;
}

void ReleaseRewrite(WldRewrite& rewrite) {
  ReleaseImage(rewrite.image);
  ReleaseByteBuffer(rewrite.strings);
  ReleaseByteBuffer(rewrite.kept);
  ReleaseByteBuffer(rewrite.added);
  rewrite.run_begin = rewrite.run_end = nullptr;
}

}  // namespace

RewriteError BeginWldRewrite(WldImage&& image, WldRewrite& rewrite) {
  rewrite.image = std::move(image);
  const uint8_t* table = rewrite.image.string_table;
  const uint32_t table_size = StringTableSize(rewrite.image);
  // The last 2 bytes of the table stay behind the new names. When the
  // byte in front of them is not NUL, a name reaches into them: the new
  // names then go right after that name's NUL (or, for a run that has none,
  // after the table), so that every byte of it keeps its offset.
  rewrite.table_tail = 2;
  if (table_size >= 3 && table[table_size - 3] != 0) rewrite.table_tail = table[table_size - 2] == 0 ? 1 : 0;
  const uint32_t copied = table_size - rewrite.table_tail;
  rewrite.output_count = FragmentCount(rewrite.image);
  rewrite.run_begin = rewrite.run_end = nullptr;
  rewrite.failure = RewriteError::kNone;
  if (copied >= kByteBufferCapacityLimit) {
    ReleaseRewrite(rewrite);
    return RewriteError::kTooLarge;
  }
  uint32_t capacity = kStringsStartCapacity;
  while (copied >= capacity) capacity *= 2;
  if (!MakeByteBuffer(rewrite.strings, capacity) || !MakeByteBuffer(rewrite.kept, kKeptStartCapacity) ||
      !MakeByteBuffer(rewrite.added, kAddedStartCapacity)) {
    ReleaseRewrite(rewrite);
    return RewriteError::kOutOfMemory;
  }
  std::memcpy(rewrite.strings.block, table, copied);
  rewrite.strings.length = copied;
  return RewriteError::kNone;
}

int32_t AddWldName(WldRewrite& rewrite, const uint8_t* bytes, uint32_t n) {
  const ByteRun piece = {bytes, n};
  return AddWldName(rewrite, std::span<const ByteRun>(&piece, 1));
}

int32_t AddWldName(WldRewrite& rewrite, std::span<const ByteRun> pieces) {
  // Below 2^31 by the buffer's limit, so the negation fits.
  const int32_t name_ref = -static_cast<int32_t>(rewrite.strings.length);
  for (const ByteRun& piece : pieces) Append(rewrite, rewrite.strings, piece.bytes, piece.length);
  return name_ref;
}

void KeepWldFragment(WldRewrite& rewrite, const uint8_t* fragment) {
  const uint32_t fragment_size = ReadU32Le(fragment + fragment_at::fragment_size);
  if (fragment != rewrite.run_end) {
    FlushKeptFragments(rewrite);
    rewrite.run_begin = fragment;
  }
  rewrite.run_end = fragment + kFragmentHeadSize + fragment_size;
}

void FlushKeptFragments(WldRewrite& rewrite) {
  if (rewrite.run_end != rewrite.run_begin) {
    Append(rewrite, rewrite.kept, rewrite.run_begin, static_cast<size_t>(rewrite.run_end - rewrite.run_begin));
  }
  rewrite.run_begin = rewrite.run_end;
}

void AddWldFragment(WldRewrite& rewrite, const uint8_t* head8, const uint8_t* body, uint32_t n,
                    const uint8_t* tail, uint32_t tail_n) {
  Append(rewrite, rewrite.added, head8, kFragmentHeadSize);
  Append(rewrite, rewrite.added, body, n);
  if (tail_n != 0) Append(rewrite, rewrite.added, tail, tail_n);
  ++rewrite.output_count;
}

RewriteError FinishWldRewrite(WldRewrite& rewrite, const char* path) {
  FlushKeptFragments(rewrite);
  const uint32_t table_size = StringTableSize(rewrite.image);
  Append(rewrite, rewrite.strings, rewrite.image.string_table + (table_size - rewrite.table_tail),
         rewrite.table_tail);
  Append(rewrite, rewrite.added, kClosingWord, sizeof kClosingWord);

  // The image's header, version bit 0 cleared as loaded, with the new count
  // and table size; the image itself is not needed any more.
  uint8_t header[kHeaderSize];
  std::memcpy(header, rewrite.image.header, kHeaderSize);
  WriteU32Le(header + header_at::fragment_count, rewrite.output_count);
  WriteU32Le(header + header_at::string_table_size, rewrite.strings.length);
  ReleaseImage(rewrite.image);

  RewriteError error = rewrite.failure;
  if (error == RewriteError::kNone) {
    ScrambleBytes(rewrite.strings.block, rewrite.strings.length);
    const ByteRun runs[] = {
        {header, kHeaderSize},
        {rewrite.strings.block, rewrite.strings.length},
        {rewrite.kept.block, rewrite.kept.length},
        {rewrite.added.block, rewrite.added.length},
    };
    error = ReplaceFileContents(path, runs);
  }
  ReleaseRewrite(rewrite);
  return error;
}

}  // namespace wld
