#include "wld/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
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

size_t TotalLength(std::span<const ByteRun> runs) {
  size_t total = 0;
  for (const ByteRun& run : runs) total += run.length;
  return total;
}

// Writes bytes [begin, end) of the concatenated runs at the same offsets of
// the file fd; runs of the original file are copied from the file source,
// which holds them at their places.
bool WriteRange(int fd, std::span<const ByteRun> runs, size_t begin, size_t end, int source) {
  size_t run_start = 0;
  for (const ByteRun& run : runs) {
    const size_t run_end = run_start + run.length;
    const size_t from = std::max(begin, run_start);
    const size_t to = std::min(end, run_end);
    if (from < to) {
      const bool written =
          run.bytes != nullptr
              ? WriteAt(fd, run.bytes + (from - run_start), to - from, static_cast<off_t>(from))
              : CopyRange(source, static_cast<off_t>(run.at + (from - run_start)), fd, static_cast<off_t>(from),
                          to - from);
      if (!written) return false;
    }
    run_start = run_end;
  }
  return true;
}

// Makes names made or removed in folder durable. What is asked of it is
// done whatever this gives, so a failure is not reported.
void SyncFolder(const char* folder) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Room for any path that realpath gives, with a name made from it.
constexpr size_t kPathRoom = PATH_MAX + 64;
// Names made from the file's own stay within what a folder takes.
constexpr size_t kLongestBase = 200;

// A path of the file's folder: "<folder>/<prefix><base><suffix>", the base
// name cut to kLongestBase bytes. False when it does not fit.
bool NameIn(char (&out)[kPathRoom], const char* folder, const char* prefix, const char* base, const char* suffix) {
  const int n = std::snprintf(out, sizeof out, "%s/%s%.*s%s", folder, prefix, static_cast<int>(kLongestBase), base,
                              suffix);
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// The folder and base name of an absolute path.
struct Place {
  char folder[kPathRoom];
  const char* base;
};

bool PlaceOf(const char* target, Place& place) {
  const char* slash = std::strrchr(target, '/');
  const size_t folder_length = static_cast<size_t>(slash - target);
  if (folder_length >= sizeof place.folder) return false;
  std::memcpy(place.folder, target, folder_length);
  place.folder[folder_length] = '\0';
  if (folder_length == 0) std::strcpy(place.folder, "/");
  place.base = slash + 1;
  return true;
}

// A new file in folder with no name (O_TMPFILE), for reading and writing;
// -1 where the file system has none, or the folder takes no new file.
int MakeUnnamedFile(const char* folder) {
  return open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Gives the unnamed file fd the name `name`; false (errno set) when it
// cannot, EEXIST when the name is taken.
bool NameUnnamedFile(int fd, const char* name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: the descriptor itself, which needs a privilege that /proc does not.
  return linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0;
}

enum class Outcome { kDone, kFailed, kUseInPlace, kNoUnnamedFile };

// Makes the new file fd what the original was, then holds the runs (those
// of the original copied from source), synced. kUseInPlace when it cannot
// be given the original's owner and group.
Outcome FillNewFile(int fd, const struct stat& original, std::span<const ByteRun> runs, size_t total, int source) {
  // The same owner and group (which only root can usually give), then the
  // same permission bits (after the owner, since changing it clears set-id
  // bits).
  struct stat made;
  if (fstat(fd, &made) != 0) return Outcome::kFailed;
  if (made.st_uid != original.st_uid || made.st_gid != original.st_gid) {
    if (fchown(fd, original.st_uid, original.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), original.st_gid);
    if (fstat(fd, &made) != 0) return Outcome::kFailed;
    if (made.st_uid != original.st_uid || made.st_gid != original.st_gid) return Outcome::kUseInPlace;
  }
  if (fchmod(fd, original.st_mode & 07777) != 0) return Outcome::kFailed;
  if (!WriteRange(fd, runs, 0, total, source) || fsync(fd) != 0) return Outcome::kFailed;
  return Outcome::kDone;
}

// Renames the new file `name` over target; on failure removes it.
Outcome RenameOver(const char* name, const char* target, const char* folder) {
  if (rename(name, target) != 0) {
    const int error = errno;
    unlink(name);
    // Refused for this file, not for its bytes: a sticky folder and a file
    // of someone else's, or a file that is a mount point of its own.
    return error == EPERM || error == EACCES || error == EBUSY ? Outcome::kUseInPlace : Outcome::kFailed;
  }
  SyncFolder(folder);
  return Outcome::kDone;
}

// The road of an unnamed new file, named ".<base>.new" only for the
// rename. kNoUnnamedFile when the file system has no unnamed files or one
// cannot be given a name, for the road of a named one to take over.
Outcome WriteThroughUnnamedFile(const char* target, const Place& place, const LockedFile& file,
                                std::span<const ByteRun> runs, size_t total) {
  char name[kPathRoom];
  if (!unnamed_new_files || !NameIn(name, place.folder, ".", place.base, ".new")) return Outcome::kNoUnnamedFile;
  const int fd = MakeUnnamedFile(place.folder);
  if (fd < 0) return Outcome::kNoUnnamedFile;
  Outcome outcome = FillNewFile(fd, file.info(), runs, total, file.fd());
  if (outcome == Outcome::kDone) {
    // Under the lock no other writer uses the name: one that is there was
    // left by a process that ended between the link and the rename.
    bool named = NameUnnamedFile(fd, name);
    if (!named && errno == EEXIST && unlink(name) == 0) named = NameUnnamedFile(fd, name);
    outcome = named ? RenameOver(name, target, place.folder) : Outcome::kNoUnnamedFile;
  }
  close(fd);
  return outcome;
}

// The road of a hidden temporary file "<folder>/.<base>.XXXXXX", for file
// systems without unnamed files. kUseInPlace when the original cannot be
// replaced by a new file as it is; no temporary file is left behind then.
Outcome WriteThroughTemporaryFile(const char* target, const Place& place, const LockedFile& file,
                                  std::span<const ByteRun> runs, size_t total) {
  char temporary[kPathRoom];
  if (!NameIn(temporary, place.folder, ".", place.base, ".XXXXXX")) return Outcome::kUseInPlace;
  const int fd = mkostemp(temporary, O_CLOEXEC);
  if (fd < 0) return Outcome::kUseInPlace;  // e.g. a folder that may not be written
  const Outcome outcome = FillNewFile(fd, file.info(), runs, total, file.fd());
  if (close(fd) != 0 || outcome != Outcome::kDone) {
    unlink(temporary);
    return outcome == Outcome::kDone ? Outcome::kFailed : outcome;
  }
  return RenameOver(temporary, target, place.folder);
}

// Copies the first size bytes of from into to, synced.
bool CopyBytes(int from, int to, size_t size) { return CopyRange(from, 0, to, 0, size) && fsync(to) == 0; }

// "<folder>/<base>.backup", or ".backup.2" and on: the nth choice (from 1).
bool BackupName(char (&out)[kPathRoom], const char* folder, const char* base, int n) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, n == 1 ? ".backup" : ".backup.%d", n);
  return NameIn(out, folder, "", base, suffix);
}

constexpr int kBackupChoices = 100;

// Copies the first size bytes of the file fd to a new backup in folder,
// named after base, synced with its name; gives its path in backup and the
// backup open for reading, or -1. An unnamed file is named only once it is
// complete; elsewhere the backup is written under its name (a process
// killed meanwhile leaves it part-way, beside an original that is still
// whole).
int BackupIn(const char* folder, const char* base, int fd, size_t size, char (&backup)[kPathRoom]) {
  int out = unnamed_new_files ? MakeUnnamedFile(folder) : -1;
  if (out >= 0) {
    bool named = false;
    if (CopyBytes(fd, out, size)) {
      for (int n = 1; !named && n <= kBackupChoices && BackupName(backup, folder, base, n); ++n) {
        named = NameUnnamedFile(out, backup);
        if (!named && errno != EEXIST) break;
      }
    }
    if (!named) {
      close(out);
      return -1;
    }
    SyncFolder(folder);
    return out;
  }
  for (int n = 1; n <= kBackupChoices; ++n) {
    if (!BackupName(backup, folder, base, n)) return -1;
    out = open(backup, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out >= 0) break;
    if (errno != EEXIST) return -1;
  }
  if (out < 0) return -1;
  if (!CopyBytes(fd, out, size)) {
    close(out);
    unlink(backup);
    return -1;
  }
  SyncFolder(folder);
  return out;
}

// Makes folder and every missing folder above it, for the user alone.
bool MakeFolders(char* folder) {
  for (char* slash = std::strchr(folder + 1, '/');; slash = std::strchr(slash + 1, '/')) {
    if (slash != nullptr) *slash = '\0';
    const bool made = mkdir(folder, 0700) == 0 || errno == EEXIST;
    if (slash == nullptr) return made;
    *slash = '/';
    if (!made) return false;
  }
}

// The folder for backups that cannot go beside their file: "quenby/backups"
// in the user's state folder, made when missing.
bool StateBackupFolder(char (&folder)[kPathRoom]) {
  const char* state = std::getenv("XDG_STATE_HOME");
  int n;
  if (state != nullptr && state[0] == '/') {
    n = std::snprintf(folder, sizeof folder, "%s/quenby/backups", state);
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    n = std::snprintf(folder, sizeof folder, "%s/.local/state/quenby/backups", home);
  }
  return n > 0 && static_cast<size_t>(n) < sizeof folder && MakeFolders(folder);
}

// The old bytes of the file fd, size bytes, in a backup beside it or else
// in the state folder; its path in backup, and the backup open for
// reading, or -1.
int MakeBackup(const Place& place, int fd, size_t size, char (&backup)[kPathRoom]) {
  const int made = BackupIn(place.folder, place.base, fd, size, backup);
  if (made >= 0) return made;
  char folder[kPathRoom];
  return StateBackupFolder(folder) ? BackupIn(folder, place.base, fd, size, backup) : -1;
}

// The in-place road, on the locked file, with a backup for as long as the
// file's bytes are not all of one kind. The runs of the original come from
// the backup, since the file's own bytes are being overwritten.
RewriteError WriteInPlace(const Place& place, const LockedFile& file, std::span<const ByteRun> runs, size_t total) {
  const int fd = file.fd();
  const size_t old_size = static_cast<size_t>(file.info().st_size);
  char backup[kPathRoom];
  const int old_bytes = MakeBackup(place, fd, old_size, backup);
  if (old_bytes < 0) return RewriteError::kWriteFailed;
  RewriteError error = RewriteError::kNone;
  // Stage 1 only adds bytes behind the old ones: whatever fails here, the
  // file is cut back to its length and is as it was.
  if (total > old_size && !WriteRange(fd, runs, old_size, total, old_bytes)) {
    error = ftruncate(fd, static_cast<off_t>(old_size)) == 0 ? RewriteError::kWriteFailed
                                                             : RewriteError::kWriteFailedInPlace;
  } else {
    // Stage 2 overwrites the old bytes, whose blocks the file already has.
    const bool written = WriteRange(fd, runs, 0, std::min(old_size, total), old_bytes) &&
                         (total >= old_size || ftruncate(fd, static_cast<off_t>(total)) == 0) && fsync(fd) == 0;
    if (!written) error = RewriteError::kWriteFailedInPlace;
  }
  close(old_bytes);
  // A file that may be damaged keeps its backup.
  if (error != RewriteError::kWriteFailedInPlace) unlink(backup);
  return error;
}

}  // namespace

RewriteError ReplaceFileContents(const char* path, const LockedFile& file, std::span<const ByteRun> runs) {
  if (!file.writable()) return RewriteError::kCannotOpenForWriting;
  const FileSizeSignalIgnored file_size_signal_ignored;
  // The file that path names, through every symbolic link: it is replaced
  // in its own folder, and the links keep pointing at it. It must be the
  // file that was locked.
  const std::unique_ptr<char, FreeDeleter> target(realpath(path, nullptr));
  struct stat named;
  Place place;
  const struct stat& original = file.info();
  if (target == nullptr || stat(target.get(), &named) != 0 || named.st_dev != original.st_dev ||
      named.st_ino != original.st_ino || !PlaceOf(target.get(), place)) {
    return RewriteError::kWriteFailed;
  }
  const size_t total = TotalLength(runs);
  // A file with further hard links is rewritten in place, so that every
  // name of it sees the new bytes.
  if (named.st_nlink <= 1) {
    Outcome outcome = WriteThroughUnnamedFile(target.get(), place, file, runs, total);
    if (outcome == Outcome::kNoUnnamedFile) {
      outcome = WriteThroughTemporaryFile(target.get(), place, file, runs, total);
    }
    if (outcome != Outcome::kUseInPlace) {
      return outcome == Outcome::kDone ? RewriteError::kNone : RewriteError::kWriteFailed;
    }
  }
  return WriteInPlace(place, file, runs, total);
}

// ---------------------------------------------------------------------------
// WldRewrite

namespace {

inline constexpr uint32_t kStringsStartCapacity = 256;
inline constexpr uint32_t kAddedStartCapacity = 4 * 1024;
inline constexpr uint8_t kClosingWord[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// Records the first failure: only FinishWldRewrite reports.
void Fail(WldRewrite& rewrite, RewriteError failure) {
  if (rewrite.failure == RewriteError::kNone) rewrite.failure = failure;
}

// Appends, and on failure records why instead of reporting it.
void Append(WldRewrite& rewrite, ByteBuffer& buffer, const void* bytes, size_t n) {
  if (rewrite.failure != RewriteError::kNone) return;
  if (AppendBytes(buffer, bytes, n)) return;
  Fail(rewrite, uint64_t{buffer.length} + n >= kByteBufferCapacityLimit ? RewriteError::kTooLarge
                                                                         : RewriteError::kOutOfMemory);
}

void ReleaseRewrite(WldRewrite& rewrite) {
  rewrite.image = WldImage{};
  ReleaseByteBuffer(rewrite.strings);
  ReleaseByteBuffer(rewrite.added);
  std::vector<ByteRun>().swap(rewrite.kept);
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
  rewrite.strings_base = copied & ~uint32_t{7};
  rewrite.output_count = FragmentCount(rewrite.image);
  rewrite.kept.clear();
  rewrite.failure = RewriteError::kNone;
  if (!MakeByteBuffer(rewrite.strings, kStringsStartCapacity) ||
      !MakeByteBuffer(rewrite.added, kAddedStartCapacity)) {
    ReleaseRewrite(rewrite);
    return RewriteError::kOutOfMemory;
  }
  Append(rewrite, rewrite.strings, table + rewrite.strings_base, copied - rewrite.strings_base);
  return RewriteError::kNone;
}

int32_t AddWldName(WldRewrite& rewrite, const uint8_t* bytes, uint32_t n) {
  const ByteRun piece = {bytes, n};
  return AddWldName(rewrite, std::span<const ByteRun>(&piece, 1));
}

int32_t AddWldName(WldRewrite& rewrite, std::span<const ByteRun> pieces) {
  const uint64_t offset = uint64_t{rewrite.strings_base} + rewrite.strings.length;
  uint64_t n = 0;
  for (const ByteRun& piece : pieces) n += piece.length;
  // The whole new table, its tail included, stays below 2^31 bytes, so
  // that every offset in it has a name_ref.
  if (offset + n + rewrite.table_tail >= kByteBufferCapacityLimit) {
    Fail(rewrite, RewriteError::kTooLarge);
    return 0;
  }
  for (const ByteRun& piece : pieces) Append(rewrite, rewrite.strings, piece.bytes, piece.length);
  return -static_cast<int32_t>(offset);
}

void KeepWldFragment(WldRewrite& rewrite, const WldFragment& fragment) {
  const uint64_t length = uint64_t{kFragmentHeadSize} + fragment.fragment_size;
  std::vector<ByteRun>& kept = rewrite.kept;
  if (!kept.empty() && kept.back().at + kept.back().length == fragment.position) {
    kept.back().length += static_cast<size_t>(length);
    return;
  }
  try {  // no C++ exception may cross the interpreter's C frames
    kept.push_back(OriginalRun(fragment.position, length));
  } catch (const std::bad_alloc&) {
    Fail(rewrite, RewriteError::kOutOfMemory);
  }
}

void AddWldFragment(WldRewrite& rewrite, const uint8_t* head8, const uint8_t* body, uint32_t n,
                    const uint8_t* tail, uint32_t tail_n) {
  if (rewrite.output_count == UINT32_MAX) Fail(rewrite, RewriteError::kTooLarge);
  Append(rewrite, rewrite.added, head8, kFragmentHeadSize);
  Append(rewrite, rewrite.added, body, n);
  if (tail_n != 0) Append(rewrite, rewrite.added, tail, tail_n);
  ++rewrite.output_count;
}

RewriteError FinishWldRewrite(WldRewrite& rewrite, const char* path, const LockedFile& file) {
  const uint32_t table_size = StringTableSize(rewrite.image);
  Append(rewrite, rewrite.strings, rewrite.image.string_table + (table_size - rewrite.table_tail),
         rewrite.table_tail);
  Append(rewrite, rewrite.added, kClosingWord, sizeof kClosingWord);

  // The image's header, version bit 0 cleared as loaded, with the new count
  // and table size.
  uint8_t header[kHeaderSize];
  std::memcpy(header, rewrite.image.header, kHeaderSize);
  WriteU32Le(header + header_at::fragment_count, rewrite.output_count);
  WriteU32Le(header + header_at::string_table_size, rewrite.strings_base + rewrite.strings.length);

  RewriteError error = rewrite.failure;
  if (error == RewriteError::kNone) {
    // strings_base is a multiple of 8, so the key lines up from its first byte.
    ScrambleBytes(rewrite.strings.block, rewrite.strings.length);
    try {
      std::vector<ByteRun> runs = {
          {header, kHeaderSize},
          OriginalRun(kHeaderSize, rewrite.strings_base),
          {rewrite.strings.block, rewrite.strings.length},
      };
      runs.insert(runs.end(), rewrite.kept.begin(), rewrite.kept.end());
      runs.push_back({rewrite.added.block, rewrite.added.length});
      error = ReplaceFileContents(path, file, runs);
    } catch (const std::bad_alloc&) {
      error = RewriteError::kOutOfMemory;
    }
  }
  ReleaseRewrite(rewrite);
  return error;
}

}  // namespace wld
