#include "sessions/common/line_reader.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kReadBufferBytes = 64u << 10;
// A line this long or longer is long: its room is not kept, and gathering it gives back what its
// growth freed.
constexpr std::size_t kLongLineBytes = std::size_t{1} << 20;

// The buffer of the last reader that ended on this thread, while no reader has taken it.
thread_local std::unique_ptr<char[]> t_spare_buffer;

// The bytes of the long values gathered on this thread before memory was last given back, and since.
thread_local std::uint64_t t_long_bytes_before_give_back = 0;
thread_local std::uint64_t t_long_bytes_since_give_back = 0;

char* take_buffer() {
    if (t_spare_buffer) {
        return t_spare_buffer.release();
    }
    // Left unset: a listing opens thousands of small files, and each would clear the whole buffer.
    return new char[kReadBufferBytes + kJsonTextPadding];
}

}  // namespace

void LineReader::GiveBack::operator()(char* buffer) const noexcept {
    if (t_spare_buffer) {
        delete[] buffer;
    } else {
        t_spare_buffer.reset(buffer);
    }
}

LineReader::LineReader(ReadStream& stream, std::size_t max_line_bytes)
    : m_stream(stream), m_max_line_bytes(max_line_bytes), m_buffer(take_buffer()) {
    std::memset(m_buffer.get() + kReadBufferBytes, 0, kJsonTextPadding);
}

bool LineReader::fill() {
    if (m_failed) {
        return false;
    }
    m_pos = 0;
    m_len = 0;
    try {
        m_len = m_stream.read(m_buffer.get(), kReadBufferBytes);
    } catch (const FileError& error) {
        m_failed = true;
        m_stream_error = error.what();
        return false;
    }
    return m_len > 0;
}

bool ends_inside_a_character(std::string_view text) {
    // The last byte that is no continuation byte begins the last character (which takes 4 bytes at most).
    std::size_t lead = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        if ((static_cast<unsigned char>(text[text.size() - back]) & 0xC0) != 0x80) {
            lead = text.size() - back;
            break;
        }
    }
    if (lead == text.size()) {
        return false;
    }
    const auto first = static_cast<unsigned char>(text[lead]);
    std::size_t skip = 0;
    return first >= 0xC2 && first <= 0xF4 && utf8_sequence_length(text, lead, skip) == 0 &&
           lead + skip == text.size() && is_valid_utf8(text.substr(0, lead));
}

LineKind LineReader::next_view(std::string_view& text, bool& terminated) {
    text = {};
    terminated = false;
    m_line.clear();
    std::string_view in_buffer;  // the line while it lies in the buffer whole
    std::size_t taken = 0;
    bool too_long = false;
    for (;;) {
        if (m_pos == m_len) {
            // The buffer is about to be refilled: what it holds of the line is kept first.
            m_line.append(in_buffer);
            in_buffer = {};
            if (!fill()) {
                if (m_failed) {
                    text = m_line;
                    return LineKind::Error;
                }
                break;
            }
        }
        const char* start = m_buffer.get() + m_pos;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', m_len - m_pos));
        const std::size_t chunk = newline != nullptr ? static_cast<std::size_t>(newline - start) : m_len - m_pos;
        taken += chunk;
        if (taken > m_max_line_bytes) {
            too_long = true;
            m_line.clear();
            m_line.shrink_to_fit();
        } else if (m_line.empty()) {
            in_buffer = std::string_view(start, chunk);
        } else {
            m_line.append(start, chunk);
        }
        m_pos += chunk;
        m_consumed += chunk;
        if (newline != nullptr) {
            ++m_pos;
            ++m_consumed;
            ++taken;
            terminated = true;
            break;
        }
    }
    if (taken == 0) {
        return LineKind::End;
    }
    if (too_long) {
        return LineKind::TooLong;
    }
    if (in_buffer.empty()) {
        m_line.reserve(m_line.size() + kJsonTextPadding);
        text = m_line;
        if (m_line.size() >= kLongLineBytes) {
            give_back_freed_memory(m_line.size());
        }
    } else {
        text = in_buffer;
    }
    if (terminated && !text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    if (!m_check_utf8 || is_valid_utf8_fast(text)) {
        return LineKind::Line;
    }
    // A last line without its line feed may stop inside a character the application is still
    // writing: it is left unread, like any last line that does not parse, rather than failing the file.
    if (!terminated && ends_inside_a_character(text)) {
        text = {};
        return LineKind::End;
    }
    return LineKind::Error;
}

void LineReader::release_line() {
    // A short line's room is kept for the next, as gathering one is.
    if (m_line.capacity() >= kLongLineBytes) {
        std::string().swap(m_line);
    }
}

void give_back_freed_memory(std::size_t bytes) {
    t_long_bytes_since_give_back += bytes;
    if (t_long_bytes_since_give_back < t_long_bytes_before_give_back) {
        return;
    }
    t_long_bytes_before_give_back += t_long_bytes_since_give_back;
    t_long_bytes_since_give_back = 0;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

LineRead LineReader::next() {
    LineRead result;
    std::string_view text;
    result.kind = next_view(text, result.terminated);
    result.text = std::string(text);
    return result;
}

LineRead read_next_line(LineReader& reader) {
    return reader.next();
}

JsonlHeaderAndRecords::JsonlHeaderAndRecords() : m_header(std::make_unique<Json>(Json::object())) {}
JsonlHeaderAndRecords::JsonlHeaderAndRecords(JsonlHeaderAndRecords&&) noexcept = default;
JsonlHeaderAndRecords& JsonlHeaderAndRecords::operator=(JsonlHeaderAndRecords&&) noexcept = default;
JsonlHeaderAndRecords::~JsonlHeaderAndRecords() = default;

namespace {

// "64 MiB" for a cap of whole mebibytes, else its bytes.
std::string cap_text(std::size_t cap) {
    constexpr std::size_t kMebibyte = std::size_t{1} << 20;
    return cap % kMebibyte == 0 ? std::to_string(cap / kMebibyte) + " MiB" : std::to_string(cap) + " bytes";
}

}  // namespace

void tell_long_line_skipped(const SessionIo& io, std::string_view path, std::uint64_t line) {
    if (io.skipped != nullptr) {
        io.skipped->skipped("skipped line " + std::to_string(line) + " of " + std::string(path) + ": longer than " +
                            cap_text(io.max_line_bytes));
    }
}

void tell_long_row_skipped(const SessionIo& io, std::string_view database, std::string_view row) {
    if (io.skipped != nullptr) {
        io.skipped->skipped("skipped " + std::string(row) + " of " + std::string(database) + ": longer than " +
                            cap_text(io.max_line_bytes));
    }
}

void tell_large_file_skipped(const SessionIo& io, std::string_view path, std::size_t cap) {
    if (io.skipped != nullptr) {
        io.skipped->skipped("skipped " + std::string(path) + ": larger than " + cap_text(cap));
    }
}

JsonlRecordReader::JsonlRecordReader(const SessionIo& io, std::string path)
    : m_io(io), m_path(std::move(path)), m_header(std::make_unique<Json>(Json::object())) {
    try {
        m_stream = io.fs.open(m_path);
    } catch (const FileError&) {
        m_done = true;
        m_failed = true;
        return;
    }
    m_reader = std::make_unique<LineReader>(*m_stream, io.max_line_bytes);
    if (auto header = read_line_value()) {
        *m_header = std::move(*header);
    }
}

JsonlRecordReader::~JsonlRecordReader() = default;

std::optional<Json> JsonlRecordReader::read_line_value() {
    std::string_view text;
    bool terminated = false;
    const LineKind kind = m_reader->next_view(text, terminated);
    if (kind == LineKind::End || kind == LineKind::Error) {
        m_done = true;
        m_failed = kind == LineKind::Error;
        return std::nullopt;
    }
    ++m_lines;
    if (kind == LineKind::TooLong) {
        ++m_oversized_lines;
        tell_long_line_skipped(m_io, m_path, m_lines);
        return std::nullopt;
    }
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    auto value = try_parse_outside_json(trimmed);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> JsonlRecordReader::next() {
    while (!m_done) {
        if (auto value = read_line_value()) {
            return value;
        }
    }
    return std::nullopt;
}

JsonlHeaderAndRecords read_jsonl_header_and_records(const SessionIo& io, const std::string& path) {
    JsonlRecordReader reader(io, path);
    JsonlHeaderAndRecords result;
    result.header() = reader.header();
    while (auto record = reader.next()) {
        result.records.push_back(std::move(*record));
    }
    if (reader.failed()) {
        return {};
    }
    result.oversized_lines = reader.oversized_lines();
    return result;
}

std::optional<std::string> next_text_line(TextLineReader& reader) {
    if (reader.pos >= reader.text.size()) {
        return std::nullopt;
    }
    const std::string_view rest = reader.text.substr(reader.pos);
    const std::size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) {
        reader.pos = reader.text.size();
        return std::string(rest);
    }
    std::string_view line = rest.substr(0, newline);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    reader.pos += newline + 1;
    return std::string(line);
}

}  // namespace tolv::sessions
