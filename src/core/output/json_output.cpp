#include "core/output/json_output.h"
#include "core/output/json_string.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/unicode_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

// The text written so far, handed to the stream whenever it passes the flush size: inside a long
// string too, so that no value is ever held whole a second time.
struct Writer {
    std::ostream& stream;
    std::string out;

    explicit Writer(std::ostream& to) : stream(to) { out.reserve(kFlushAt + 4096); }
    void flush_if_full() {
        if (out.size() >= kFlushAt) {
            flush();
        }
    }
    void flush() {
        stream.write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    }
};

void append_code_escape(std::string& out, unsigned code) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

void append_quoted(Writer& writer, std::string_view text) {
    std::string& out = writer.out;
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        writer.flush_if_full();
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            switch (byte) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        append_code_escape(out, byte);
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
            ++pos;
            continue;
        }
        std::size_t skip = 0;
        const std::size_t length = utf8_sequence_length(text, pos, skip);
        if (length == 0) {
            out += kReplacementText;
            pos += skip;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[pos + 1]) <= 0x9F) {
            // C1 controls, U+0080-U+009F (U+009B alone starts a terminal control sequence).
            append_code_escape(out, static_cast<unsigned char>(text[pos + 1]));
            pos += 2;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    out += '"';
}

void append_scalar(Writer& writer, const Json& value) {
    std::string& out = writer.out;
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::string:
            append_quoted(writer, value.get_ref<const std::string&>());
            break;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        // The library's own shortest form of a double ("1.0", "1e+100"; null for NaN and infinities),
        // and its form of binary values, neither of which nests.
        default:
            out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
            break;
    }
}

bool is_open_container(const Json& value) {
    return (value.is_object() || value.is_array()) && !value.empty();
}

// Writes an empty container or a scalar whole; opens a container that has elements.
void append_start(Writer& writer, const Json& value) {
    std::string& out = writer.out;
    if (value.is_object()) {
        out += value.empty() ? "{}" : "{";
    } else if (value.is_array()) {
        out += value.empty() ? "[]" : "[";
    } else {
        append_scalar(writer, value);
    }
}

// Deeper levels are indented as this one: indenting each level further would let a deeply nested
// value of a few bytes print as a kilobyte (two blanks per level on every line), while this bound
// keeps the output within 64 times the size of the value's own text.
constexpr std::size_t kMaxIndentLevels = 30;

void new_line(std::string& out, std::size_t level) {
    out += '\n';
    out.append(std::min(level, kMaxIndentLevels) * 2, ' ');
}

void write_json(std::ostream& stream, const Json& value, bool pretty);

}  // namespace

std::string json_string_literal(std::string_view text) {
    std::ostringstream stream;
    Writer writer(stream);
    append_quoted(writer, text);
    writer.flush();
    return std::move(stream).str();
}

void write_pretty_json(std::ostream& stream, const Json& value) {
    write_json(stream, value, true);
}

void write_compact_json(std::ostream& stream, const Json& value) {
    write_json(stream, value, false);
}

namespace {

void write_json(std::ostream& stream, const Json& value, bool pretty) {
    struct Level {
        const Json* container;
        std::size_t next;
    };
    Writer writer(stream);
    std::string& out = writer.out;
    std::vector<Level> levels;
    append_start(writer, value);
    if (is_open_container(value)) {
        levels.push_back({&value, 0});
    }
    while (!levels.empty()) {
        writer.flush_if_full();
        Level& level = levels.back();
        const Json& container = *level.container;
        if (level.next == container.size()) {
            levels.pop_back();
            if (pretty) {
                new_line(out, levels.size());
            }
            out += container.is_object() ? '}' : ']';
            continue;
        }
        if (level.next > 0) {
            out += ',';
        }
        if (pretty) {
            new_line(out, levels.size());
        }
        const Json* child = nullptr;
        if (container.is_object()) {
            // By position: the ordered map's own operator[] takes keys.
            const auto& member = *(container.get_ref<const Json::object_t&>().begin() + level.next);
            append_quoted(writer, member.first);
            out += pretty ? ": " : ":";
            child = &member.second;
        } else {
            child = &container.get_ref<const Json::array_t&>()[level.next];
        }
        ++level.next;
        append_start(writer, *child);
        if (is_open_container(*child)) {
            levels.push_back({child, 0});
        }
    }
    writer.flush();
}

}  // namespace

void print_json(const Streams& io, const Json& value) {
    write_pretty_json(io.out, value);
    io.out << '\n';
}

}  // namespace tolv
