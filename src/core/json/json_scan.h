// The scanner under the one reader of outside JSON (bounded_json.h, json_document.h): it accepts
// exactly the texts the JSON library's parser accepts within the depth bound, and hands their values
// over as events without building anything itself. It reads a text many times faster than the
// library's lexer and holds one string at a time, so a reply is checked where it lies and built (or
// printed) only where a command needs it.
//
// Where it refuses a text whose reason is wanted, the library's parser is asked again for its message:
// the scanner says only whether a text is JSON, never why not. The parser then reads the text without
// the long stretches that cannot change its answer (`json_stretches_to_skip`), for it holds what it
// reads of a string, or of everything since the last string or number, several times over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

// What a scan hands over, in the order of the text; returning false stops it.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    virtual bool null() = 0;
    virtual bool boolean(bool value) = 0;
    // A number without fraction or exponent that fits 64 bits: signed when written with "-".
    virtual bool integer(std::int64_t value) = 0;
    virtual bool unsigned_integer(std::uint64_t value) = 0;
    // Every other number (those integers too that do not fit).
    virtual bool floating(double value) = 0;
    // Before a string is decoded, the bytes it takes between its quotes: its decoded text is never
    // longer, and is given that much room. `Decode` hands it to `string` or `key`; `Pass` goes on past
    // it, decoding nothing (a value the receiver does not keep, or one of a level it skips); `Stop`
    // stops the scan. A string of hundreds of megabytes is so refused before it is copied.
    enum class Upcoming : std::uint8_t { Decode, Pass, Stop };
    virtual Upcoming upcoming_string(std::size_t raw_bytes, bool is_key) = 0;
    // Decoded texts, which the receiver may move from.
    virtual bool string(std::string& value) = 0;
    virtual bool key(std::string& value) = 0;
    virtual bool start_object() = 0;
    virtual bool end_object() = 0;
    virtual bool start_array() = 0;
    virtual bool end_array() = 0;
};

struct JsonScan {
    // Receives the values; none: the text is only checked.
    JsonEvents* events = nullptr;
    // When given, receives the offsets (of their "{") of the objects that give a key twice, in order.
    std::vector<std::size_t>* repeated_key_objects = nullptr;
};

// Whether `text` is one JSON value, white space (and a byte order mark) around it allowed, nested no
// deeper than `kMaxJsonDepth`, with no NUL byte, whose numbers are all finite. False too when an
// event said stop.
bool scan_json_text(std::string_view text, const JsonScan& scan);

// The same for the one value starting at `pos` of a text `scan_json_text` accepted, and where it ends.
std::size_t scan_json_value_at(std::string_view text, std::size_t pos, JsonEvents& events);

// Where the value starting at `pos` of an accepted text ends.
std::size_t skip_json_value(std::string_view text, std::size_t pos);
// The first position at or after `pos` that is not JSON white space.
std::size_t skip_json_space(std::string_view text, std::size_t pos);

// Stretches [begin, end) of a text, in order, none overlapping, that the library's parser can be spared
// when it is asked why the text is no JSON: read without them, it stops with the same message, told of
// the text it read, at the same place of what follows them (the parser quotes at most the 40 characters
// before the place it stops at, and no stretch ends less than 256 bytes before it). Each leaves the
// parser where it was: the inside of a string from its opening quote on, a run of white space but its
// ends, and an array's elements from after one comma to after a later one; each is 4 KiB long at least,
// and lies before the first byte that is no JSON. None for a text with no such stretch.
struct JsonStretch {
    std::size_t begin;
    std::size_t end;
};
std::vector<JsonStretch> json_stretches_to_skip(std::string_view text);

// A number of an accepted text as the library's parser reads it.
struct JsonNumber {
    enum class Kind : std::uint8_t { Integer, Unsigned, Float };
    Kind kind = Kind::Unsigned;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double floating = 0;
};
JsonNumber read_json_number(std::string_view token);

// The decoded text of a string of an accepted text, written `raw` between its quotes: handed to `sink`
// in pieces, each whole UTF-8 characters (a long run without escapes as one view into `raw`).
void decode_json_string(std::string_view raw, const std::function<void(std::string_view)>& sink);
// The same, appended to `out`.
void decode_json_string_into(std::string_view raw, std::string& out);

}  // namespace tolv
