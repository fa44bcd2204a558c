/*
 * Turns message content of varying JSON shapes into plain text by checking the type of each value
 * before reading it, so an unexpected shape falls through to an empty result or a bracketed label.
 * collect_content_texts walks nested content and appends to the caller's vector, whose state also
 * steers its search; the flatten, cursor and render functions build and return one string instead.
 * Tool calls met by the walk go through tool_line and summarize_tool_input, while the cursor and
 * render functions write labels of their own. Nothing is kept between calls.
 */
#include "sessions/common/message_text.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "core/space/space_names.h"
#include "sessions/common/json_fields.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kBashCommandSummaryChars = 120;

// Matches these three spellings exactly, case included; a value that is not a string is no tool
// call.
bool is_tool_call_kind(const Json& value) {
    if (!value.is_string()) {
        return false;
    }
    const auto& kind = value.get_ref<const std::string&>();
    return kind == "tool-call" || kind == "tool_call" || kind == "tool_use";
}

// The present "type" decides; "kind" counts only when there is no "type" at all.
bool is_tool_call(const Json& object) {
    const auto type = object.find("type");
    if (type != object.end()) {
        // {"type": "text", "kind": "tool_use"} ends here as no tool call, and so does an object
        // whose "type" is null.
        return is_tool_call_kind(*type);
    }
    const auto kind = object.find("kind");
    return kind != object.end() && is_tool_call_kind(*kind);
}

// The first present member of `keys`, or null.
const Json* first_present(const Json& object, KeyList keys) {
    for (const std::string_view key : keys) {
        const auto it = object.find(key);
        // Presence is enough, whatever the value: with {"name": null, "toolName": "Bash"} the null
        // is returned, and tool_line falls back to "unknown_tool".
        if (it != object.end()) {
            return &*it;
        }
    }
    return nullptr;
}

// {"type": "tool_use", "name": "Bash", "input": {"command": "ls"}} becomes "[Used tool: Bash] ls".
std::string tool_line(const Json& call) {
    const Json* name_value = first_present(call, {"name", "toolName", "tool_name"});
    const std::string name =
        name_value != nullptr && name_value->is_string() ? name_value->get<std::string>() : "unknown_tool";
    const Json* input = first_present(call, {"input", "arguments", "args"});
    // A call without input passes null, which gives an empty summary, so the line ends at the
    // bracket.
    const std::string summary = summarize_tool_input(name, input != nullptr ? *input : Json());
    std::string line = "[Used tool: " + name + "]";
    if (!summary.empty()) {
        line += " " + summary;
    }
    return line;
}

}  // namespace

// Empty pieces are not left out: "a", "" and "b" joined with a newline give an empty line in the
// middle, so the callers here drop blank pieces first. No pieces give an empty string.
std::string join_pieces(std::vector<std::string>&& pieces, std::string_view separator) {
    if (pieces.size() == 1) {
        return std::move(pieces.front());
    }
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += pieces[i];
    }
    return joined;
}

void collect_content_texts(const Json& content, std::vector<std::string>& texts) {
    if (content.is_string()) {
        const auto& text = content.get_ref<const std::string&>();
        if (!is_blank(text)) {
            texts.push_back(text);
        }
        return;
    }
    if (content.is_array()) {
        for (const Json& element : content) {
            collect_content_texts(element, texts);
        }
        return;
    }
    if (!content.is_object()) {
        return;
    }
    // Tested before the member search, so a call becomes one line and its own "content" or "text"
    // is not walked.
    if (is_tool_call(content)) {
        texts.push_back(tool_line(content));
        return;
    }
    for (const std::string_view key : {"text", "content", "message", "value"}) {
        const auto it = content.find(key);
        if (it == content.end()) {
            continue;
        }
        collect_content_texts(*it, texts);
        // The whole vector is tested, not what this member added. Starting from an empty vector,
        // {"text": " ", "content": "b"} passes over the blank text and takes "b"; once the vector
        // holds something, the first member present ends the search.
        if (!texts.empty()) {
            return;
        }
    }
    // Reached when the vector is still empty or when none of the four members is present.
    const auto data = content.find("data");
    if (data != content.end()) {
        collect_content_texts(*data, texts);
    }
}

std::string summarize_tool_input(std::string_view tool_name, const Json& input) {
    if (!input.is_object() || input.empty()) {
        return {};
    }
    // Lower-casing sends "Bash" and "bash" to the same branch.
    const std::string name = unicode_to_lower(tool_name);
    if (name == "write" || name == "read" || name == "edit") {
        return json_str_or_empty(input, "file_path");
    }
    if (name == "grep" || name == "glob") {
        return json_str_or_empty(input, "pattern");
    }
    if (name == "bash") {
        const std::string description = json_str_or_empty(input, "description");
        if (!description.empty()) {
            return description;
        }
        return std::string(first_chars(json_str_or_empty(input, "command"), kBashCommandSummaryChars));
    }
    return {};
}

// Nested arrays are flattened depth first: ["a", {"text": "b"}, ["c", " "]] gives "a", "b" and "c"
// on three lines. Blank texts are dropped only as array elements; a blank string passed in
// directly comes back unchanged.
std::string flatten_content_text(const Json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    if (content.is_array()) {
        std::vector<std::string> pieces;
        for (const Json& element : content) {
            std::string text = flatten_content_text(element);
            if (!is_blank(text)) {
                pieces.push_back(std::move(text));
            }
        }
        return join_pieces(std::move(pieces), "\n");
    }
    if (content.is_object()) {
        return json_str_or_empty(content, "text");
    }
    return {};
}

std::string cursor_content_text(const Json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    if (!content.is_array()) {
        return {};
    }
    std::vector<std::string> pieces;
    for (const Json& block : content) {
        if (!block.is_object()) {
            continue;
        }
        const auto type = block.find("type");
        // Strings lying directly in the array were skipped above, unlike in flatten_content_text.
        // The check for a string here leaves the comparisons below with only the type's name to
        // decide.
        if (type == block.end() || !type->is_string()) {
            continue;
        }
        if (*type == "text") {
            const auto text = block.find("text");
            // Blankness only decides whether the block counts; its text is kept untrimmed.
            if (text != block.end() && text->is_string() && !is_blank(text->get_ref<const std::string&>())) {
                pieces.push_back(text->get<std::string>());
            }
        } else if (*type == "tool_use") {
            std::string name = "tool";
            // A string "name" wins even when blank, and the block is then left out below: {"name":
            // " ", "tool": "x"} adds nothing. The word "tool" stands in only when neither member
            // is a string.
            if (const auto it = block.find("name"); it != block.end() && it->is_string()) {
                name = it->get<std::string>();
            } else if (const auto tool = block.find("tool"); tool != block.end() && tool->is_string()) {
                name = tool->get<std::string>();
            }
            const std::string_view trimmed = trim_white_space(name);
            if (!trimmed.empty()) {
                pieces.push_back("[Tool use: " + std::string(trimmed) + "]");
            }
        }
    }
    return join_pieces(std::move(pieces), "\n");
}

// The number in a label is the place in the whole list, not among the unnamed: "a.png" followed by
// an attachment without a filename gives "[Attachments: a.png, attachment 2]". An empty list gives
// "[Attachments: ]".
std::string attachment_placeholder_text(std::span<const Json> attachments) {
    std::string labels;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        if (i > 0) {
            labels += ", ";
        }
        const Json& attachment = attachments[i];
        const auto filename = attachment.is_object() ? attachment.find("filename") : attachment.end();
        if (attachment.is_object() && filename != attachment.end() && filename->is_string()) {
            labels += filename->get<std::string>();
        } else {
            labels += "attachment " + std::to_string(i + 1);
        }
    }
    return (attachments.size() == 1 ? "[Attachment: " : "[Attachments: ") + labels + "]";
}

std::vector<std::string> collect_nonempty_strings(const Json& array) {
    std::vector<std::string> texts;
    if (!array.is_array()) {
        return texts;
    }
    for (const Json& element : array) {
        if (!element.is_string()) {
            continue;
        }
        // The trimmed text is a view, so it is taken from the element's own string; a temporary
        // copy would be gone before the view is read.
        const std::string_view trimmed = trim_white_space(element.get_ref<const std::string&>());
        if (!trimmed.empty()) {
            texts.emplace_back(trimmed);
        }
    }
    return texts;
}

std::vector<std::string> collect_array_texts(std::span<const Json> elements) {
    std::vector<std::string> texts;
    for (const Json& element : elements) {
        std::string text = json_value_text(element);
        // Only empty texts are dropped; one made of white space stays.
        if (!text.empty()) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

std::string render_content_part(const Json& part, const ContentPartTypes& types) {
    if (part.is_string()) {
        return part.get<std::string>();
    }
    if (!part.is_object()) {
        return {};
    }
    const auto string_member = [&](std::string_view key) { return json_member_string_in_place(part, key); };
    const auto first_of = [&](std::string_view first, std::string_view second) -> std::optional<std::string> {
        if (const std::string* text = string_member(first)) {
            return *text;
        }
        if (const std::string* text = string_member(second)) {
            return *text;
        }
        return std::nullopt;
    };
    const std::string* type_text = string_member("type");
    const std::string type = type_text != nullptr ? *type_text : "part";
    const auto is_one_of = [&](std::span<const std::string_view> names) {
        return std::find(names.begin(), names.end(), type) != names.end();
    };
    // The lists are tried in the order text, file, tool, image, so a name found in two of them
    // follows the earlier. A text part without any text gives an empty string, not a label.
    if (is_one_of(types.text)) {
        return first_of("text", "content").value_or(std::string());
    }
    if (is_one_of(types.file)) {
        return "[File: " + first_of("filename", "path").value_or("attachment") + "]";
    }
    if (is_one_of(types.tool)) {
        return "[Tool: " + first_of("name", "tool").value_or("tool") + "]";
    }
    if (is_one_of(types.image)) {
        return "[Image]";
    }
    // An unlisted type still shows that something was there: {"type": "step"} with neither text
    // nor content gives "[step]".
    return first_of("text", "content").value_or("[" + type + "]");
}

std::string render_content_parts(const Json& content, const ContentPartTypes& types) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    if (content.is_object()) {
        return render_content_part(content, types);
    }
    if (!content.is_array()) {
        return {};
    }
    std::string joined;
    for (const Json& part : content) {
        std::string text = render_content_part(part, types);
        if (text.empty()) {
            continue;
        }
        // Empty texts were skipped above, so an empty result here means that nothing has been
        // taken yet and no separator is due.
        if (joined.empty()) {
            // The first text is taken over rather than copied: it may be tens of megabytes.
            joined = std::move(text);
            continue;
        }
        joined += '\n';
        joined += text;
    }
    return joined;
}

}  // namespace tolv::sessions
