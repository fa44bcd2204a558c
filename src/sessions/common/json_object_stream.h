// Reading a file that holds one JSON object without holding the file: the object's members are handed
// over one at a time as their JSON text, and the elements of one array member each on its own, so
// memory follows the largest member or element rather than the file. The caller parses what it is
// handed (which also checks it), so a file reads as one object only when every piece does.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sessions/common/session_error.h"

namespace tolv {
class FileSystem;
}

namespace tolv::sessions {

class JsonObjectSink {
public:
    virtual ~JsonObjectSink() = default;
    // A member other than the streamed list, its value as JSON text; false when the text is no JSON.
    virtual bool member(std::string_view key, std::string_view value) = 0;
    // The streamed list begins (again, when its key is written twice: the later list wins).
    virtual void list_start() = 0;
    // One element of the streamed list as JSON text; false when the text is no JSON.
    virtual bool element(std::string_view value) = 0;
    // What the stream calls for each element: `element`, unless a sink takes the text as it is handed
    // here, followed by `kJsonTextPadding` readable bytes (a JSON parser may read it where it lies), and
    // with `release`, which gives up the memory of a long element once the sink is done with its text
    // (the view is gone then).
    virtual bool padded_element(std::string_view value, const std::function<void()>& release) {
        static_cast<void>(release);
        return element(value);
    }
};

// The offset just past the JSON value that begins at `from` in `text`: past the bracket that closes a
// container, the quote that closes a text, or the last byte of a scalar (before ",", "}", "]", white
// space or the end); npos when the text ends inside the value. Only delimited, not checked.
std::size_t json_value_end(std::string_view text, std::size_t from);

// Streams the members of the file's top-level object; the array value of `list_key` goes element by
// element. No single member or element may exceed `max_piece_bytes`. Fails `Unreadable` when the file
// cannot be opened or read (the operating system's reason the message), `Malformed` when the text is
// no JSON object (or a piece of it is no JSON), `TooLarge` when a member or element is over the cap.
std::optional<SessionError> stream_json_object(const FileSystem& fs, const std::string& path, std::string_view list_key,
                                               JsonObjectSink& sink, std::size_t max_piece_bytes);

}  // namespace tolv::sessions
