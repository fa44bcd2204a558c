// One text per OpenCode message part, shared by the database and JSON storage readers.
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/text_finishing.h"
#include "sessions/opencode/opencode.h"

namespace tolv::sessions {
namespace {

// The limits count characters of the text itself. The "..." that cut_with_ellipsis adds comes on
// top, so a cut patch runs to 503 characters; error texts are cut with no dots.
constexpr std::size_t kPatchChars = 500;
constexpr std::size_t kCommandChars = 200;
constexpr std::size_t kErrorChars = 200;
constexpr std::size_t kOutputChars = 500;
constexpr std::size_t kOpencodeTitleChars = 60;

// The first `limit` characters, and "..." when there were more.
std::string cut_with_ellipsis(std::string_view text, std::size_t limit) {
    std::string cut(first_chars(text, limit));
    // The cut is a prefix of the text, so comparing byte lengths is enough to tell whether
    // anything was dropped. With a limit of 200, a text of exactly 200 characters stays as it is
    // and one of 201 becomes 200 characters plus "...".
    if (cut.size() < text.size()) {
        cut += "...";
    }
    return cut;
}

// The first of the two members that is a string (the second only when the first is none), or none
// when that string is empty.
std::optional<std::string_view> first_string_of(const Json& part, std::string_view first, std::string_view second) {
    auto text = json_member_text(part, first);
    if (!text) {
        text = json_member_text(part, second);
    }
    // An empty first member still blocks the second: a part with path "" and file "a.txt" gives
    // none, not "a.txt".
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

// Folds missing, non-string and empty members into none, so callers need a single test. The result
// is a view, so the JSON value has to outlive it.
std::optional<std::string_view> nonempty_text(const Json& value, std::string_view key) {
    auto text = json_member_text(value, key);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

// Stands in for the title when a tool call has none, built from the one or two input fields that
// identify the call. An unlisted tool or an absent field gives an empty string, and render_tool
// then adds nothing, not even a space.
std::string tool_input_summary(std::string_view tool, const Json& input) {
    if (tool == "bash") {
        if (const auto command = nonempty_text(input, "command")) {
            return "$ " + cut_with_ellipsis(*command, kCommandChars);
        }
        // The description is prose and not a command, so it goes without the "$ ".
        return std::string(json_member_text(input, "description").value_or(""));
    }
    if (tool == "read") {
        const auto file = nonempty_text(input, "filePath");
        return file ? "File: " + std::string(*file) : "";
    }
    if (tool == "glob") {
        const auto pattern = nonempty_text(input, "pattern");
        return pattern ? "Pattern: " + std::string(*pattern) : "";
    }
    if (tool == "grep") {
        const auto pattern = nonempty_text(input, "pattern");
        if (!pattern) {
            return "";
        }
        const auto path = nonempty_text(input, "path");
        return "Pattern: " + std::string(*pattern) + (path ? " in " + std::string(*path) : "");
    }
    if (tool == "task") {
        const auto description = nonempty_text(input, "description");
        return description ? "Task: " + std::string(*description) : "";
    }
    if (tool == "webfetch") {
        const auto url = nonempty_text(input, "url");
        return url ? "URL: " + std::string(*url) : "";
    }
    return "";
}

// A member that is present and not null.
const Json* given_member(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    return member != nullptr && !member->is_null() ? member : nullptr;
}

std::vector<std::string> tool_facts(std::string_view tool, const Json& metadata) {
    std::vector<std::string> facts;
    if (tool == "bash") {
        const Json* exit = given_member(metadata, "exit");
        // Only the integer 0 is left out as the uninteresting case; an exit of 2 gives "exit=2",
        // and a value of another type is shown as it stands.
        if (exit != nullptr && !(exit->is_number_integer() && *exit == 0)) {
            facts.push_back("exit=" + compact_json_text(*exit));
        }
    } else if (tool == "grep") {
        if (const Json* matches = given_member(metadata, "matches")) {
            facts.push_back(compact_json_text(*matches) + " matches");
        }
        if (json_member_true(metadata, "truncated")) {
            facts.emplace_back("truncated");
        }
    } else if (tool == "glob") {
        if (const Json* count = given_member(metadata, "count")) {
            facts.push_back(compact_json_text(*count) + " files");
        }
    }
    return facts;
}

// Builds the line from left to right: label, title or input summary, facts in parentheses, then
// the error or the output. A grep without a title may give "[Tool: grep] Pattern: foo in src (12
// matches, truncated)".
std::string render_tool(const Json& part) {
    const std::string tool(json_member_text(part, "tool").value_or("unknown"));
    std::string line = "[Tool: " + tool + "]";
    const Json* state = json_member(part, "state");
    if (state == nullptr || !state->is_object()) {
        return line;
    }
    const std::string_view status = json_member_text(*state, "status").value_or("");
    const std::string_view title = json_member_text(*state, "title").value_or("");
    // A title wins over the input, which is looked at only when the title is missing, not a string
    // or empty.
    if (!title.empty()) {
        line += " ";
        line += title;
    } else if (const Json* input = json_member(*state, "input"); input != nullptr && input->is_object()) {
        const std::string summary = tool_input_summary(tool, *input);
        if (!summary.empty()) {
            line += " " + summary;
        }
    }
    if (const Json* metadata = json_member(*state, "metadata"); metadata != nullptr && metadata->is_object()) {
        const std::vector<std::string> facts = tool_facts(tool, *metadata);
        if (!facts.empty()) {
            line += " (";
            for (std::size_t i = 0; i < facts.size(); ++i) {
                line += (i == 0 ? "" : ", ") + facts[i];
            }
            line += ")";
        }
    }
    // A failed call ends here, so its output is not added even for bash. Without an error text the
    // line stays as built so far.
    if (status == "error") {
        if (const auto error = nonempty_text(*state, "error")) {
            line += " \u2014 Error: ";
            line += first_chars(*error, kErrorChars);
        }
        return line;
    }
    // Output is shown for bash alone; other tools keep to their one line. Trimming comes before
    // the cut, so blank edges use up none of the 500 characters and output of white space alone
    // adds no empty line.
    if (tool == "bash" && status == "completed") {
        const Json* output = given_member(*state, "output");
        std::string text;
        if (output != nullptr) {
            text = output->is_string() ? std::string(trim_white_space(output->get_ref<const std::string&>()))
                                       : compact_json_text(*output);
        }
        if (!text.empty()) {
            line += '\n';
            line += cut_with_ellipsis(text, kOutputChars);
        }
    }
    return line;
}

}  // namespace

// The part's "type" picks the rendering. A part without a string type, or of a type not handled
// below, comes out empty, which append_part_text takes as nothing to add.
std::string render_opencode_part(const Json& part) {
    const auto type = json_member_text(part, "type");
    if (!type) {
        return "";
    }
    if (*type == "text") {
        const auto text = nonempty_text(part, "text");
        // Text flagged as ignored is dropped here and so can reach neither the message nor the
        // title.
        return text && !json_member_true(part, "ignored") ? std::string(*text) : "";
    }
    if (*type == "file") {
        const auto path = first_string_of(part, "path", "file");
        return path ? "[File: " + std::string(*path) + "]" : "";
    }
    if (*type == "patch") {
        const auto content = first_string_of(part, "content", "text");
        return content ? "[Patch]\n" + cut_with_ellipsis(*content, kPatchChars) : "";
    }
    if (*type == "subtask" || *type == "agent") {
        const auto description = first_string_of(part, "description", "text");
        if (!description) {
            return "";
        }
        return std::string(*type == "subtask" ? "[Subtask: " : "[Agent: ") + std::string(*description) + "]";
    }
    if (*type == "reasoning") {
        const auto text = nonempty_text(part, "text");
        return text ? "<thinking>" + std::string(*text) + "</thinking>" : "";
    }
    if (*type == "tool") {
        return render_tool(part);
    }
    return "";
}

// The first text moves in without a separator and later ones follow a single newline, so parts
// rendering to "a", "" and "b" give "a\nb" with no blank line between.
void append_part_text(std::string& text, const Json& part) {
    std::string rendered = render_opencode_part(part);
    if (rendered.empty()) {
        return;
    }
    if (text.empty()) {
        text = std::move(rendered);
        return;
    }
    text += '\n';
    text += rendered;
}

void append_opencode_message(ImportedSession& session, std::string_view role, std::string content,
                             const Json& timestamp, std::optional<std::string>& title_source) {
    // Trimming precedes the empty test, so a message of white space alone is dropped and can never
    // become the title source.
    trim_in_place(content);
    if (content.empty()) {
        return;
    }
    // Set once per session: later user messages leave it alone. The copy has to be taken before
    // the content is moved into the message below.
    if (role == "user" && !title_source && !is_scaffold_text(content)) {
        title_source = content;
    }
    ImportedMessage message = build_message_taking(role, std::move(content), timestamp);
    // Messages of other roles, a missing role passed as "" among them, are kept but marked.
    if (role != "user" && role != "assistant") {
        message.scaffold = true;
    }
    session.messages.push_back(std::move(message));
}

std::string opencode_title(std::optional<std::string_view> stored, const std::optional<std::string>& title_source,
                           std::string_view label) {
    // The placeholder test is an exact prefix match: "New session - 1" falls through to the title
    // source, while "New session" without the dash is kept as a real title.
    if (stored && !stored->empty() && !stored->starts_with("New session - ") &&
        !stored->starts_with("Child session - ")) {
        return std::string(*stored);
    }
    if (title_source) {
        std::string cut = truncate_title(*title_source, kOpencodeTitleChars);
        // A source that comes back empty from the cut falls through to the label.
        if (!cut.empty()) {
            return cut;
        }
    }
    return std::string(label);
}

}  // namespace tolv::sessions
