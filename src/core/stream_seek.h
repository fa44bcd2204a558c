// What only the disk's own streams know: moving a freshly opened `ReadStream` to a byte offset, for
// readers that resume inside a large file, and what the file was when opened.
#pragma once

#include <cstdint>
#include <optional>

#include "core/file_system.h"

namespace tolv {

// What the file was when the disk's file system opened it (fstat: its links followed; no creation
// time), so that a reader of thousands of files need not stat each again; none for a stream of any
// other kind.
std::optional<FileInfo> opened_file_info(const ReadStream& stream);

// Moves `stream`, from which nothing has been read yet, to `offset` bytes from its start: a file of
// the disk moves there at once; any other stream reads its way there (an offset beyond the end leaves
// it at the end). Throws `FileError`.
void seek_read_stream(ReadStream& stream, std::uint64_t offset);

}  // namespace tolv
