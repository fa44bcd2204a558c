// The one reader of JSON text from outside the program: server replies, config.json, other
// applications' session files, stdin and files named on the command line. Nesting is bounded, so a
// hostile text can neither recurse the parser nor the copies and printers that come after it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json/json_budget.h"
#include "core/output/json_output.h"

namespace tolv {

// Arrays and objects nested deeper than this are refused.
inline constexpr std::size_t kMaxJsonDepth = 512;

// One JSON value from `text` (white space around it allowed). Throws `Error` with a one-line reason:
// the parser's message (the text it quotes cut to its last 40 characters), "JSON nested deeper than
// 512 levels" as soon as the 513th level opens, or "JSON text holds a NUL byte at byte {offset}" (a
// NUL is never valid JSON, and the parser would take it for the end of the text).
//
// Objects keep their members in order; a key given twice keeps its first place and its last value.
// Building costs time linear in the text whatever its shape (no member is copied when an object
// grows, no key is searched for linearly), and never more memory than the value itself.
Json parse_outside_json(std::string_view text);

// The same within `budget`.
Json parse_outside_json(std::string_view text, const JsonBudget& budget);

// The same, none instead of an error.
std::optional<Json> try_parse_outside_json(std::string_view text);

// The same, and into `root_members` (an array) the root object's members as they were written:
// `[key, value]` pairs in order, a key given twice included each time. Left empty unless the root is
// an object. For readers that must tell a repeated key from a single one.
Json parse_outside_json(std::string_view text, Json& root_members);

// The value at `pos` of a text the scanner took (a part of a held document, json_document.h), built
// within `budget` of the whole text.
Json build_json_at(std::string_view text, std::size_t pos, const JsonBudget& budget);

// How `parse_outside_json_selected` reads a large object (a server reply) without building a value
// for what nobody reads: only the members named are built, and the elements of one array member are
// handed over one at a time as they are read rather than kept.
struct JsonSelection {
    // The root object's members to build; empty: all. Others are checked but not built.
    std::span<const std::string_view> root_keys;
    // The root member whose array elements go to `on_element` (the member is left an empty array).
    std::string_view list_key;
    // The members of an element object to build; empty: all.
    std::span<const std::string_view> element_keys;
    // Takes each element in order; false: the later elements are checked but neither built nor handed
    // over (a list keeps what the command asked for and no more).
    std::function<bool(Json&& element)> on_element;
};

// The root value with the selection applied (a root that is not an object is built whole). Errors
// as `parse_outside_json`; with a budget, what is built (the elements handed over not counted once
// they are) is held to it.
Json parse_outside_json_selected(std::string_view text, const JsonSelection& selection,
                                 const JsonBudget* budget = nullptr);

// Why `text` is no JSON, as the errors above say it but with nothing of the text in them: the parser's
// quote of what it read last is left out ("...; last read: '...'"). For a text that may hold a secret
// (a reply carrying a key cut short inside it). "invalid JSON" for a text that is JSON after all.
std::string json_refusal_quoting_nothing(std::string_view text);

// Empties `value` from its leaves up, so that destroying it allocates nothing (the library's own
// destruction first copies every element of a container into a list of its own, which cannot be had
// once memory has run out).
void release_json(Json& value) noexcept;

// Releases `value` (release_json) should an error unwind past it while it is built or printed: memory
// that ran out while a large value was made then fails the run with its error, where destroying the
// value as the library does would need room that is no longer there and end the process. Declared after
// the value; a value that is returned or kept is left as it is.
class JsonReleasedOnError {
public:
    explicit JsonReleasedOnError(Json& value) noexcept : m_value(value), m_exceptions(std::uncaught_exceptions()) {}
    ~JsonReleasedOnError() {
        if (std::uncaught_exceptions() > m_exceptions) {
            release_json(m_value);
        }
    }
    JsonReleasedOnError(const JsonReleasedOnError&) = delete;
    JsonReleasedOnError& operator=(const JsonReleasedOnError&) = delete;

private:
    Json& m_value;
    int m_exceptions;
};

}  // namespace tolv
