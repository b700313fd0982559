// The WLD rewrite: a new WLD file made of one loaded image's header, its
// string table with the names a caller adds, the image's own fragments and
// the fragments the caller adds; written over the file in one go by
// ReplaceFileContents, which never leaves the original damaged when it
// reports a failure of the usual kinds (see there). The new names and
// fragments are assembled in memory; the input's fragments (and most of its
// table) go from the input file to the new one without passing through
// memory. Nothing here touches Lua: failures come back as a RewriteError
// for the native function to raise once it holds nothing.
//
//   WldRewrite rewrite;
//   if (BeginWldRewrite(std::move(image), rewrite) != RewriteError::kNone) ...
//   for each input fragment, in file order (WalkFragments):
//     [AddWldName ...; AddWldFragment ...]   the copies it gives rise to
//     KeepWldFragment(rewrite, fragment);
//   RewriteError error = FinishWldRewrite(rewrite, path, file);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wld/file.h"
#include "wld/image.h"

namespace wld {

// A growable run of bytes. capacity is set when the buffer is made and then
// only doubled; after every operation length < capacity. The largest
// capacity is 2^31 bytes (the largest that doubling 256 reaches in 32 bits).
struct ByteBuffer {
  uint8_t* block = nullptr;  // capacity bytes; the first length are in use
  uint32_t length = 0;
  uint32_t capacity = 0;

  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();
};

inline constexpr uint32_t kByteBufferCapacityLimit = uint32_t{1} << 31;

// Makes buffer empty with a new block of capacity bytes (not 0, at most the
// limit). False when the block cannot be allocated; buffer is then empty.
bool MakeByteBuffer(ByteBuffer& buffer, uint32_t capacity);

// Appends n bytes: if length + n would reach capacity, capacity doubles
// until it exceeds length + n and the block is reallocated. False, with the
// buffer as it was, when that would pass the capacity limit or the
// allocation fails.
bool AppendBytes(ByteBuffer& buffer, const void* bytes, size_t n);

void ReleaseByteBuffer(ByteBuffer& buffer);

enum class RewriteError {
  kNone,
  kCannotOpenForWriting,  // the file does not open for writing; nothing was written
  kWriteFailed,           // a write, sync, close or rename failed; the file is as it was
  kWriteFailedInPlace,    // the in-place rewrite failed part-way: the file may be damaged
  kOutOfMemory,           // a buffer could not be allocated or grown; nothing was written
  kTooLarge,              // the new table or a buffer would pass 2^31 bytes; nothing was written
};

// A stretch of bytes of the output: in memory, or the bytes of the file
// that is being replaced from position `at` on (made with OriginalRun).
struct ByteRun {
  const uint8_t* bytes;  // null for a run of the original file
  size_t length;
  uint64_t at = 0;  // for a run of the original file: where it begins there
};

inline ByteRun OriginalRun(uint64_t at, uint64_t length) { return {nullptr, static_cast<size_t>(length), at}; }

// Makes the file at path, which the caller holds open and locked
// exclusively as file (see OpenLockedFile), hold exactly the concatenation
// of runs, safely. Runs of the original file are copied from file by the
// kernel where it can (CopyRange); one that comes back short (the file was
// cut meanwhile) is a failed write like any other.
// - file must be open for writing (else kCannotOpenForWriting: nothing is
//   tried), and path, followed through symbolic links, must still name it
//   (else kWriteFailed); it is that file that is replaced, and a link stays
//   a link;
// - the bytes go to a new file in the same folder, every write tested, then
//   synced, given the original's permission bits (and owner and group), and
//   renamed over the original. The new file is an unnamed one (O_TMPFILE)
//   where the file system has them, so that a process killed while writing
//   leaves nothing behind; it gets the hidden name ".<name>.new" only for
//   the rename (a leftover of that name, from a process killed between the
//   two calls, is replaced by the next write). Elsewhere it is a hidden
//   temporary file ".<name>.XXXXXX" from the start. On any failure the new
//   file is removed and the original is untouched (kWriteFailed);
// - when the original cannot be replaced by a new file (no new file can be
//   made in its folder, the rename is refused, its owner or group cannot be
//   given to a new file, or it has further hard links), it is rewritten in
//   place instead. First its old bytes are copied to a backup, synced:
//   "<name>.backup" beside it (".backup.2" and on when that name is taken),
//   or, when its folder takes no new file, the same name in "quenby/backups"
//   of the user's state folder ($XDG_STATE_HOME when that is an absolute
//   path, else $HOME/.local/state); without a backup nothing is written
//   (kWriteFailed).
//   Then the bytes that extend the file beyond its present length are
//   written (so that a full disk, a quota or a file size limit strikes
//   while its old bytes are still whole; it is then cut back to its length
//   and kWriteFailed is given), then the rest over its old bytes, then it is
//   cut to the new length and synced, and only then is the backup removed.
//   Runs of the original file are copied from the backup meanwhile, which
//   holds the same bytes at the same places.
//   A failure in that second stage gives kWriteFailedInPlace and keeps the
//   backup, as does a process killed during it.
// SIGXFSZ is ignored while the files are written, so that a file size limit
// makes a write fail instead of ending the process.
RewriteError ReplaceFileContents(const char* path, const LockedFile& file, std::span<const ByteRun> runs);

// Whether the new file of the replacement may be an unnamed one where the
// file system has them; tests clear it to take the other road.
inline bool unnamed_new_files = true;

// The state of one rewrite. Made by BeginWldRewrite, ended by
// FinishWldRewrite; destroying it unfinished (a walk abandoned because the
// file is not valid) releases everything and writes nothing.
struct WldRewrite {
  WldImage image;  // the loaded file; the rewrite's from BeginWldRewrite on
  // The new string table. Its first strings_base bytes are the input
  // table's own, up to a multiple of 8 at or in front of its tail: the
  // scrambling of a byte depends only on its offset, so they are the same
  // bytes as in the input file and are copied from there. strings holds
  // the rest, plain until FinishWldRewrite: the input table's bytes from
  // strings_base up to its tail, then the new names, then the tail.
  uint32_t strings_base = 0;
  ByteBuffer strings;
  std::vector<ByteRun> kept;  // the input fragments: runs of the input file, in file order
  ByteBuffer added;           // the new fragments, then the closing word
  // Fragments that the output holds so far: the input's fragment_count plus
  // the fragments added. Read before AddWldFragment, it is the number of
  // the fragment appended last.
  uint32_t output_count = 0;
  // Bytes at the input table's end that stay behind the new names: 2 (the
  // usual rule), or fewer when the third-last byte is not NUL, so that a
  // name reaching into the last 2 bytes is not split (the new names go
  // right after its NUL, or after the table when the run has none).
  uint32_t table_tail = 2;
  // The first failure of an append; FinishWldRewrite reports it.
  RewriteError failure = RewriteError::kNone;
};

// Takes over image (loaded and checked by ReadWldImage, string table of at
// least 2 bytes), whose file the caller keeps open and locked until
// FinishWldRewrite, and makes the buffers: strings with the input table's
// bytes from strings_base to its tail (capacity: the smallest of 256, 512,
// ... that exceeds them), added with 4 KiB, kept empty; output_count =
// fragment_count. kOutOfMemory when a buffer cannot be made; everything is
// released then.
RewriteError BeginWldRewrite(WldImage&& image, WldRewrite& rewrite);

// Appends the n bytes that a new name occupies in the table (its NUL
// included) and gives its name_ref: minus its offset in the new table. A
// table that would reach 2^31 bytes is recorded as kTooLarge.
int32_t AddWldName(WldRewrite& rewrite, const uint8_t* bytes, uint32_t n);
// The same for a name given in pieces (in memory), appended back to back.
int32_t AddWldName(WldRewrite& rewrite, std::span<const ByteRun> pieces);

// Keeps an input fragment that the walk met (the caller keeps every
// fragment once, in file order): its bytes are copied from the input file
// when the rewrite is finished, each run of fragments that lie back to
// back at once.
void KeepWldFragment(WldRewrite& rewrite, const WldFragment& fragment);

// Appends a new fragment: head8 (fragment_size, fragment_type) unchanged,
// then its n body bytes, then tail_n further body bytes; output_count + 1.
void AddWldFragment(WldRewrite& rewrite, const uint8_t* head8, const uint8_t* body, uint32_t n,
                    const uint8_t* tail = nullptr, uint32_t tail_n = 0);

// Closes the string table (its tail) and the new fragments (FF FF FF FF),
// scrambles the new part of the table, and writes the header, the table,
// the kept fragments (from the input file) and the added ones over path
// with ReplaceFileContents; file is the locked file that the image was
// read from. Releases the image and the buffers on every outcome; nothing
// of the rewrite is used afterwards.
RewriteError FinishWldRewrite(WldRewrite& rewrite, const char* path, const LockedFile& file);

}  // namespace wld
