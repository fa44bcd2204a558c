// The plain text of a message from the many content shapes agent applications store: strings, arrays
// of typed blocks, nested objects, tool calls, attachments without text. Content of an unexpected
// shape gives no text, never an error.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv::sessions {

// Appends the texts found in `content`, in order: non-blank strings unchanged; a tool call as one
// "[Used tool: {name}] {summary}" line; other objects by their first member of "text", "content",
// "message", "value" after which `texts` holds anything, else by "data".
void collect_content_texts(const Json& content, std::vector<std::string>& texts);

// What a tool call worked on: the file of write/read/edit, the pattern of grep/glob, the description
// or the first 120 characters of the command of bash; empty otherwise.
std::string summarize_tool_input(std::string_view tool_name, const Json& input);

// `pieces` joined with `separator`; a lone piece is taken over rather than copied (it may be tens of
// megabytes).
std::string join_pieces(std::vector<std::string>&& pieces, std::string_view separator);

// A string unchanged; an array's non-blank flattened elements joined with "\n"; an object's string
// "text"; anything else empty.
std::string flatten_content_text(const Json& content);

// Cursor agent-transcript content: a string unchanged; from an array, the non-blank "text" blocks and
// "[Tool use: {name}]" for "tool_use" blocks, joined with "\n"; anything else empty.
std::string cursor_content_text(const Json& content);

// "[Attachment: {label}]" or "[Attachments: {label}, ...]", a label being the attachment's "filename"
// string or "attachment {n}" (n from 1). For messages with attachments and no text.
std::string attachment_placeholder_text(std::span<const Json> attachments);

// The type names under which an application's content parts render as their text ("text", else
// "content"), a file ("[File: {filename, else path}]"), a tool ("[Tool: {name, else tool}]") or an image
// ("[Image]"). A part of any other type renders as its text, else "[{type}]" ("part" when it has no
// type); a string part as itself; anything else as "".
struct ContentPartTypes {
    std::span<const std::string_view> text;
    std::span<const std::string_view> file;
    std::span<const std::string_view> tool;
    std::span<const std::string_view> image;
};
std::string render_content_part(const Json& part, const ContentPartTypes& types);
// A string as it is; an object as one part; an array's non-empty part texts joined with "\n"; else "".
std::string render_content_parts(const Json& content, const ContentPartTypes& types);

// The trimmed, non-blank strings of an array (none for any other value), duplicates kept.
std::vector<std::string> collect_nonempty_strings(const Json& array);

// `json_value_text` of each element, empty results left out.
std::vector<std::string> collect_array_texts(std::span<const Json> elements);

}  // namespace tolv::sessions
