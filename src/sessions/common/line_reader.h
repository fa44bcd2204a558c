// Line-by-line reading of session files. Memory is bounded by the longest line kept, never by the
// file: a line longer than the cap is skipped without being held, and the run is told of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/session_io.h"

namespace tolv {
class FileSystem;
class ReadStream;
}  // namespace tolv

namespace tolv::sessions {

enum class LineKind : std::uint8_t {
    Line,     // `text` holds the line
    End,      // nothing was left to read but a last line without "\n" that stops inside a character
              // (one still being written)
    TooLong,  // a line beyond the cap, passed over
    Error,    // not valid UTF-8 (but for a last line cut inside a character), or the stream failed
              // (then no further read is made)
};

struct LineRead {
    LineKind kind = LineKind::End;
    std::string text;
    // Whether the line ended with "\n"; a last line without one may still be being written.
    bool terminated = false;
};

// Reads a stream line by line through a fixed buffer.
class LineReader {
public:
    explicit LineReader(ReadStream& stream, std::size_t max_line_bytes = kMaxSessionLineBytes);

    // Bytes up to and including the next "\n" or the end: the line without its "\n" and then without
    // one "\r" before it (a "\r" at the very end without "\n" stays).
    LineRead next();
    // The same without copying the line where it can: `text` views it until the next call, and is
    // followed by at least `kJsonTextPadding` readable bytes, so a JSON parser may read it in place.
    LineKind next_view(std::string_view& text, bool& terminated);
    // Gives up the memory of the line last handed out when it was long (the view handed out is then
    // gone): a caller done with the text of a long line need not hold it while it builds what it read.
    void release_line();
    // Lines are handed out without their UTF-8 being checked: the caller checks them (a JSON parser
    // that validates as it reads saves a second pass over every line).
    void leave_utf8_to_caller() { m_check_utf8 = false; }
    // Bytes taken from the stream by the lines handed out so far.
    std::uint64_t consumed() const { return m_consumed; }
    // Why the stream failed (its error's text), empty while it has not.
    const std::string& stream_error() const { return m_stream_error; }

private:
    bool fill();

    // Gives the buffer back to its thread for the next reader: a listing opens thousands of small
    // files, and a buffer this large freed and made again for each costs the allocator a sweep of its
    // free lists every time.
    struct GiveBack {
        void operator()(char* buffer) const noexcept;
    };

    ReadStream& m_stream;
    std::size_t m_max_line_bytes;
    std::unique_ptr<char[], GiveBack> m_buffer;
    // A line that does not lie in the buffer whole is gathered here; its room is kept for the next.
    std::string m_line;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    std::uint64_t m_consumed = 0;
    bool m_failed = false;
    bool m_check_utf8 = true;
    std::string m_stream_error;
};

LineRead read_next_line(LineReader& reader);

// A value gathered across reads grows through ever larger buffers, each freed as the next takes its
// place; once freed buffers were put back in the allocator's heap (it keeps the smaller ones there
// after it gave back a large one), they stay counted against the process, beside the value and all
// that is built of it. A reader that gathered a long value of `bytes` tells it here, and that memory
// is given back to the system when the long values gathered since it last was come to as much as all
// those gathered before: the first long value is followed by a give-back, as is one that doubles what
// was read, but not every one of a file of many. A give-back walks the whole heap and the pages it
// hands back fault in again when used: after each line of a file of megabyte records it would cost
// more than reading the file.
void give_back_freed_memory(std::size_t bytes);

// Whether `text` is valid UTF-8 up to a last character that stops short (a line still being written).
bool ends_inside_a_character(std::string_view text);

// Tell `io.skipped` (when there is one) that line `line` (counted from 1) of the file at `path` was
// passed over for being longer than `io.max_line_bytes`, that a row of a database was (`row` names it:
// "messages row 7"), or that the whole file was for being larger than `cap`.
void tell_long_line_skipped(const SessionIo& io, std::string_view path, std::uint64_t line);
void tell_long_row_skipped(const SessionIo& io, std::string_view database, std::string_view row);
void tell_large_file_skipped(const SessionIo& io, std::string_view path, std::size_t cap);

// A JSONL file whose first line may be a header object.
struct JsonlHeaderAndRecords {
    JsonlHeaderAndRecords();
    JsonlHeaderAndRecords(JsonlHeaderAndRecords&&) noexcept;
    JsonlHeaderAndRecords& operator=(JsonlHeaderAndRecords&&) noexcept;
    ~JsonlHeaderAndRecords();

    // The object on line 0 (counting blank lines), else an empty object.
    Json& header() { return *m_header; }
    const Json& header() const { return *m_header; }
    // The objects of the later lines, in file order.
    std::vector<Json> records;
    // Lines passed over for being longer than the cap.
    std::uint64_t oversized_lines = 0;

private:
    std::unique_ptr<Json> m_header;
};

// Lines are trimmed; blank lines, lines that are no JSON (a last line without "\n" that does not parse
// is taken as still being written) and values that are no objects are passed over, as are lines longer
// than the cap (told). A file that cannot be opened or read, or that is not valid UTF-8, gives an empty
// header and no records.
JsonlHeaderAndRecords read_jsonl_header_and_records(const SessionIo& io, const std::string& path);

// The same file read one record at a time, so that memory follows the largest record rather than the
// file: the header is read when the reader is made, each `next()` parses one more line.
class JsonlRecordReader {
public:
    JsonlRecordReader(const SessionIo& io, std::string path);
    JsonlRecordReader(const JsonlRecordReader&) = delete;
    JsonlRecordReader& operator=(const JsonlRecordReader&) = delete;
    ~JsonlRecordReader();

    // The object on line 0, else an empty object.
    const Json& header() const { return *m_header; }
    // The next record object; none at the end of the file or once it failed.
    std::optional<Json> next();
    // The file could not be opened or read, or is not valid UTF-8: whatever was handed out so far
    // belongs to a file that reads as holding nothing, and is to be dropped.
    bool failed() const { return m_failed; }
    // Lines passed over so far for being longer than the cap.
    std::uint64_t oversized_lines() const { return m_oversized_lines; }

private:
    // The next line's object, none for a line passed over; sets `m_done` at the end.
    std::optional<Json> read_line_value();

    const SessionIo m_io;
    std::string m_path;
    std::unique_ptr<ReadStream> m_stream;
    std::unique_ptr<LineReader> m_reader;
    std::unique_ptr<Json> m_header;
    // Lines taken from the file so far, blank and passed-over ones included.
    std::uint64_t m_lines = 0;
    std::uint64_t m_oversized_lines = 0;
    bool m_done = false;
    bool m_failed = false;
};

// The lines of a text held in memory: at each "\n", without one "\r" before it; the rest after the
// last "\n" is one more line when not empty.
struct TextLineReader {
    std::string_view text;
    std::size_t pos = 0;
};
std::optional<std::string> next_text_line(TextLineReader& reader);

}  // namespace tolv::sessions
