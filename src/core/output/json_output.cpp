#include "core/output/json_output.h"
#include "core/output/json_writer.h"

#include <algorithm>
#include <exception>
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

// The text written so far goes to the stream whenever it passes this size: inside a long string too,
// so that no value is ever held whole a second time.
constexpr std::size_t kFlushAt = 64 * 1024;

// Deeper levels are indented as this one: indenting each level further would let a deeply nested
// value of a few bytes print as a kilobyte (two blanks per level on every line), while this bound
// keeps the output within 64 times the size of the value's own text.
constexpr std::size_t kMaxIndentLevels = 30;

void append_code_escape(std::string& out, unsigned code) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

bool is_open_container(const Json& value) {
    return (value.is_object() || value.is_array()) && !value.empty();
}

}  // namespace

JsonWriter::JsonWriter(std::ostream& out, bool pretty)
    : m_stream(out), m_pretty(pretty), m_exceptions(std::uncaught_exceptions()) {
    m_out.reserve(kFlushAt + 4096);
}

JsonWriter::~JsonWriter() {
    // A document broken off by an error is not finished with what was gathered of it.
    if (std::uncaught_exceptions() == m_exceptions) {
        flush();
    }
}

void JsonWriter::flush() {
    m_stream.write(m_out.data(), static_cast<std::streamsize>(m_out.size()));
    m_out.clear();
}

void JsonWriter::flush_if_full() {
    if (m_out.size() >= kFlushAt) {
        flush();
    }
}

// Before a member's key or an element: the comma after the one before, and its line.
void JsonWriter::separate() {
    flush_if_full();
    Level& level = m_levels.back();
    if (level.count++ > 0) {
        m_out += ',';
    }
    if (m_pretty) {
        m_out += '\n';
        m_out.append(std::min(m_levels.size(), kMaxIndentLevels) * 2, ' ');
    }
}

void JsonWriter::before_value() {
    if (m_after_key) {
        m_after_key = false;
    } else if (!m_levels.empty()) {
        separate();
    }
}

void JsonWriter::open(bool object) {
    before_value();
    m_out += object ? '{' : '[';
    m_levels.push_back({object, 0});
}

void JsonWriter::begin_object() {
    open(true);
}

void JsonWriter::begin_array() {
    open(false);
}

void JsonWriter::end() {
    const Level level = m_levels.back();
    m_levels.pop_back();
    if (level.count > 0 && m_pretty) {
        m_out += '\n';
        m_out.append(std::min(m_levels.size(), kMaxIndentLevels) * 2, ' ');
    }
    m_out += level.object ? '}' : ']';
}

void JsonWriter::key(std::string_view key) {
    separate();
    append_quoted(key);
    m_out += m_pretty ? ": " : ":";
    m_after_key = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_quoted(text);
}

void JsonWriter::begin_string() {
    before_value();
    m_out += '"';
}

void JsonWriter::string_piece(std::string_view piece) {
    append_escaped(piece);
}

void JsonWriter::end_string() {
    m_out += '"';
}

void JsonWriter::append_quoted(std::string_view text) {
    m_out += '"';
    append_escaped(text);
    m_out += '"';
}

void JsonWriter::append_escaped(std::string_view text) {
    std::string& out = m_out;
    for (std::size_t pos = 0; pos < text.size();) {
        flush_if_full();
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
}

void JsonWriter::append_scalar(const Json& value) {
    std::string& out = m_out;
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::string:
            append_quoted(value.get_ref<const std::string&>());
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

void JsonWriter::value(const Json& value) {
    struct Step {
        const Json* container;
        std::size_t next;
    };
    std::vector<Step> steps;
    const auto start = [&](const Json& item) {
        if (is_open_container(item)) {
            open(item.is_object());
            steps.push_back({&item, 0});
        } else if (item.is_object()) {
            before_value();
            m_out += "{}";
        } else if (item.is_array()) {
            before_value();
            m_out += "[]";
        } else {
            before_value();
            append_scalar(item);
        }
    };
    start(value);
    while (!steps.empty()) {
        Step& step = steps.back();
        const Json& container = *step.container;
        if (step.next == container.size()) {
            steps.pop_back();
            end();
            continue;
        }
        if (container.is_object()) {
            // By position: the ordered map's own operator[] takes keys.
            const auto& member = *(container.get_ref<const Json::object_t&>().begin() + step.next);
            ++step.next;
            key(member.first);
            start(member.second);
        } else {
            const Json& element = container.get_ref<const Json::array_t&>()[step.next];
            ++step.next;
            start(element);
        }
    }
}

std::string json_string_literal(std::string_view text) {
    std::ostringstream stream;
    {
        JsonWriter writer(stream);
        writer.string(text);
    }
    return std::move(stream).str();
}

void write_pretty_json(std::ostream& stream, const Json& value) {
    JsonWriter writer(stream, true);
    writer.value(value);
}

void write_compact_json(std::ostream& stream, const Json& value) {
    JsonWriter writer(stream, false);
    writer.value(value);
}

void print_json(const Streams& io, const Json& value) {
    write_pretty_json(io.out, value);
    io.out << '\n';
}

}  // namespace tolv
