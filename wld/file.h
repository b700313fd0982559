// Files on disk, for every reader and writer of a WLD file: a path opened as
// a regular file without ever waiting on it, and bytes read and written in
// full.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace wld {

// Opens path with access (O_RDONLY, O_WRONLY or O_RDWR), close-on-exec, and
// gives the descriptor with info filled in; -1, with nothing left open, when
// it does not open or is not a regular file. A plain open of a named pipe
// waits for the other end, so the open does not block, anything but a
// regular file is refused, and only then is the descriptor made blocking.
int OpenRegularFile(const char* path, int access, struct stat& info);

// Reads n bytes at offset of fd into bytes, resuming short reads. False
// when a read fails or the file ends first.
bool ReadAt(int fd, uint8_t* bytes, size_t n, off_t offset);

// Writes the n bytes at offset of fd, resuming short writes. False at the
// first write that fails (errno tells why); bytes before it may be written.
bool WriteAt(int fd, const uint8_t* bytes, size_t n, off_t offset);

}  // namespace wld
