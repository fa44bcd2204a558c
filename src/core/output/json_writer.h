// JSON written as it is produced, in the program's one format (json_output.h): a command that prints a
// document made of a reply's parts and its own members hands them over in order, and the text goes to
// the stream in pieces; nothing is first built whole. The same writer prints a whole value, a built
// one or one of a held document (`write_json_view`, json_document.h).
//
//     JsonWriter writer(out);
//     writer.begin_object();
//     writer.key("reviews");
//     write_json_view(writer, events);  // a JsonView: printed from the reply's text
//     writer.key("review_count");
//     writer.value(Json(total));
//     writer.end();
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class JsonWriter {
public:
    // Pretty (two-space indent, levels past the 30th indented as the 30th) or compact.
    explicit JsonWriter(std::ostream& out, bool pretty = true);
    // Hands what is left to the stream (unless an error is on its way).
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void begin_object();
    void begin_array();
    // Closes the container opened last.
    void end();
    // The next member's key (inside an object, before its value).
    void key(std::string_view key);
    void value(const Json& value);
    void string(std::string_view text);
    // A string handed over in pieces (one decoded as it is read), each escaped as `string` escapes.
    void begin_string();
    void string_piece(std::string_view piece);
    void end_string();

    // Hands the text written so far to the stream.
    void flush();

private:
    struct Level {
        bool object;
        std::size_t count;
    };

    void flush_if_full();
    void before_value();
    void separate();
    void open(bool object);
    void append_quoted(std::string_view text);
    void append_escaped(std::string_view text);
    void append_scalar(const Json& value);

    std::ostream& m_stream;
    std::string m_out;
    bool m_pretty;
    bool m_after_key = false;
    std::vector<Level> m_levels;
    int m_exceptions;
};

}  // namespace tolv
