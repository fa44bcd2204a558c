// Streaming a JSONL session file one line at a time: memory holds one line, never the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"
#include "sessions/common/session_error.h"
#include "sessions/session_io.h"

namespace tolv {
class FileSystem;
class ReadStream;
struct FileInfo;
struct JsonShape;
}  // namespace tolv

namespace tolv::sessions {

// Calls `on_line` with each line that is not blank, trimmed, and its number counted from 1 over every
// physical line (blank ones and those too long to hold included). A line longer than
// `io.max_line_bytes` is passed over and told (see line_reader.h). Fails, the reason its message,
// when the file cannot be opened or read to its end, or is not valid UTF-8 (but for a last line
// without "\n" that stops inside a character: one still being written, passed over); lines handed out
// before that stay handed out.
std::optional<SessionError> for_each_jsonl_line(const SessionIo& io, const std::string& path,
                                                const std::function<void(std::uint64_t, std::string_view)>& on_line);

// The same, each line followed by `kJsonTextPadding` readable bytes (a JSON parser may read it where it
// lies) and handed with `release`, which gives up the memory of a long line once the caller is done
// with its text (the view is gone then): a record need not be held as its line while it is built.
std::optional<SessionError> for_each_padded_jsonl_line(
    const SessionIo& io, const std::string& path,
    const std::function<void(std::uint64_t, std::string_view, const std::function<void()>&)>& on_line);

// The same over a stream already open on `path` (a decompressing one, say); a failure of the stream
// fails with its error's text.
std::optional<SessionError> for_each_jsonl_line_in(const SessionIo& io, std::string_view path, ReadStream& stream,
                                                   const std::function<void(std::uint64_t, std::string_view)>& on_line);

// The same, for the lines that are JSON objects, each cut to `shape` (see shaped_json.h); lines that
// are no JSON object (a last line still being written among them) are passed over.
std::optional<SessionError> for_each_jsonl_object(const SessionIo& io, const std::string& path, const JsonShape& shape,
                                                  const std::function<void(std::uint64_t, Json&)>& on_record);
std::optional<SessionError> for_each_jsonl_object_in(const SessionIo& io, std::string_view path, ReadStream& stream,
                                                     const JsonShape& shape,
                                                     const std::function<void(std::uint64_t, Json&)>& on_record);

// A file's modification time in epoch seconds with the fraction; 0 before 1970. A listing that streams
// each file takes it from the open file rather than stat each one again.
double file_info_modified_seconds(const FileInfo& info);

// The file name of `path` without its last extension (the whole name when it has none); empty when
// the name is not valid UTF-8 or the path has none.
std::string file_stem_text(std::string_view path);

}  // namespace tolv::sessions
