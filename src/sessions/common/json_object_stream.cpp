#include "sessions/common/json_object_stream.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kChunkBytes = 256u << 10;

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Offset of the first '"' or '\\' in the `size` bytes at `text` (`size` when there is none), eight
// bytes at a time: texts are most of a chat file.
std::size_t quote_or_backslash(const char* text, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::size_t pos = 0;
    for (; std::endian::native == std::endian::little && pos + sizeof(std::uint64_t) <= size;
         pos += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + pos, sizeof word);
        const std::uint64_t quotes = word ^ (kOnes * '"');
        const std::uint64_t backslashes = word ^ (kOnes * '\\');
        // A byte of zero in either marks a match; the lowest one found is exact.
        const std::uint64_t found =
            ((quotes - kOnes) & ~quotes & kHighs) | ((backslashes - kOnes) & ~backslashes & kHighs);
        if (found != 0) {
            return pos + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    for (; pos < size; ++pos) {
        if (text[pos] == '"' || text[pos] == '\\') {
            return pos;
        }
    }
    return size;
}

// Why the scan stopped early.
enum class Stop : unsigned char { None, Unreadable, Malformed, TooLarge };

class Scanner {
public:
    Scanner(ReadStream& stream, std::size_t max_piece)
        : m_stream(stream), m_max_piece(max_piece), m_buffer(std::make_unique_for_overwrite<char[]>(kChunkBytes)) {}

    Stop stop() const { return m_stop; }
    const std::string& reason() const { return m_reason; }

    // The next byte that is no JSON white space, left unread; -1 at the end or after a failure.
    int peek() {
        for (;;) {
            while (m_pos < m_len) {
                const char c = m_buffer[m_pos];
                if (!is_json_space(c)) {
                    return static_cast<unsigned char>(c);
                }
                ++m_pos;
            }
            if (!fill()) {
                return -1;
            }
        }
    }

    void skip() { ++m_pos; }

    // The text of the value that begins at the next byte (white space already passed). False when the
    // file ends inside it, or it is too large.
    bool capture(std::string& out) {
        out.clear();
        const char first = m_buffer[m_pos];
        const bool scalar = first != '"' && first != '{' && first != '[';
        std::size_t depth = 0;
        bool in_string = false;
        bool escaped = false;
        std::size_t start = m_pos;
        for (;;) {
            if (m_pos == m_len) {
                if (!append(out, start, m_len)) {
                    return false;
                }
                if (!fill()) {
                    if (m_stop == Stop::None && scalar && !out.empty()) {
                        return true;
                    }
                    return fail(Stop::Malformed);
                }
                start = 0;
            }
            const char c = m_buffer[m_pos];
            if (in_string) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    in_string = false;
                    if (depth == 0) {
                        ++m_pos;
                        return append(out, start, m_pos);
                    }
                } else {
                    // The bulk of a text: run to the next quote or backslash.
                    m_pos = m_pos + 1 + quote_or_backslash(m_buffer.get() + m_pos + 1, m_len - m_pos - 1);
                    continue;
                }
                ++m_pos;
                continue;
            }
            if (scalar) {
                if (c == ',' || c == '}' || c == ']' || is_json_space(c)) {
                    return append(out, start, m_pos) && (!out.empty() || fail(Stop::Malformed));
                }
                ++m_pos;
                continue;
            }
            ++m_pos;
            if (c == '"') {
                in_string = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    return append(out, start, m_pos);
                }
            }
        }
    }

    bool fail(Stop stop) {
        if (m_stop == Stop::None) {
            m_stop = stop;
        }
        return false;
    }

private:
    bool append(std::string& out, std::size_t from, std::size_t to) {
        if (out.size() + (to - from) > m_max_piece) {
            return fail(Stop::TooLarge);
        }
        out.append(m_buffer.get() + from, to - from);
        return true;
    }

    bool fill() {
        if (m_stop != Stop::None || m_end) {
            return false;
        }
        m_pos = 0;
        m_len = 0;
        try {
            m_len = m_stream.read(m_buffer.get(), kChunkBytes);
        } catch (const FileError& error) {
            m_reason = error.what();
            fail(Stop::Unreadable);
            return false;
        }
        if (m_len == 0) {
            m_end = true;
            return false;
        }
        return true;
    }

    ReadStream& m_stream;
    std::size_t m_max_piece;
    // Left uninitialised, as the line reader's: zeroing it cost more than reading a small file.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_end = false;
    Stop m_stop = Stop::None;
    std::string m_reason;
};

// The key's text: a quoted text as written, or decoded when it holds escapes.
bool decode_key(const std::string& quoted, std::string& key) {
    if (quoted.find('\\') == std::string::npos) {
        key.assign(quoted, 1, quoted.size() - 2);
        return is_valid_utf8(key);
    }
    auto value = try_parse_outside_json(quoted);
    if (!value || !value->is_string()) {
        return false;
    }
    key = value->get<std::string>();
    return true;
}

// Reads the object; false when it is no JSON object.
bool scan_object(Scanner& scanner, std::string_view list_key, JsonObjectSink& sink) {
    if (scanner.peek() != '{') {
        return false;
    }
    scanner.skip();
    std::string piece;
    std::string key;
    int next = scanner.peek();
    if (next == '}') {
        scanner.skip();
        return scanner.peek() == -1;
    }
    for (;;) {
        if (next != '"' || !scanner.capture(piece) || !decode_key(piece, key)) {
            return false;
        }
        if (scanner.peek() != ':') {
            return false;
        }
        scanner.skip();
        next = scanner.peek();
        if (next == -1) {
            return false;
        }
        if (key == list_key && next == '[') {
            scanner.skip();
            sink.list_start();
            next = scanner.peek();
            if (next == ']') {
                scanner.skip();
            } else {
                for (;;) {
                    if (next == -1 || !scanner.capture(piece) || !sink.element(piece)) {
                        return false;
                    }
                    next = scanner.peek();
                    scanner.skip();
                    if (next == ']') {
                        break;
                    }
                    if (next != ',') {
                        return false;
                    }
                    next = scanner.peek();
                }
            }
        } else if (!scanner.capture(piece) || !sink.member(key, piece)) {
            return false;
        }
        next = scanner.peek();
        scanner.skip();
        if (next == '}') {
            return scanner.peek() == -1;
        }
        if (next != ',') {
            return false;
        }
        next = scanner.peek();
    }
}

}  // namespace

JsonObjectStreamResult stream_json_object(const FileSystem& fs, const std::string& path, std::string_view list_key,
                                          JsonObjectSink& sink, std::size_t max_piece_bytes) {
    JsonObjectStreamResult result;
    std::unique_ptr<ReadStream> stream;
    try {
        stream = fs.open(path);
    } catch (const FileError& error) {
        result.status = JsonObjectStream::Unreadable;
        result.reason = error.what();
        return result;
    }
    Scanner scanner(*stream, max_piece_bytes);
    const bool read = scan_object(scanner, list_key, sink);
    switch (scanner.stop()) {
        case Stop::Unreadable:
            result.status = JsonObjectStream::Unreadable;
            result.reason = scanner.reason();
            return result;
        case Stop::TooLarge:
            result.status = JsonObjectStream::TooLarge;
            return result;
        case Stop::None:
        case Stop::Malformed:
            break;
    }
    result.status = read ? JsonObjectStream::Read : JsonObjectStream::NotAnObject;
    return result;
}

}  // namespace tolv::sessions
