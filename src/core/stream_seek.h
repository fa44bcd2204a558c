// Moving a freshly opened `ReadStream` to a byte offset, for readers that resume inside a large file.
#pragma once

#include <cstdint>

namespace tolv {

class ReadStream;

// Moves `stream`, from which nothing has been read yet, to `offset` bytes from its start: a file of
// the disk moves there at once; any other stream reads its way there (an offset beyond the end leaves
// it at the end). Throws `FileError`.
void seek_read_stream(ReadStream& stream, std::uint64_t offset);

}  // namespace tolv
