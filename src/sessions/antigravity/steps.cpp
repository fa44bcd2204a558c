// Rendering the decoded trajectory steps of an Antigravity export: five step kinds become messages,
// every other kind is dropped.
#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "sessions/antigravity/antigravity_reader.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

// Maps one step to at most one message by its `type`: the matching branch sets the role and takes
// the text from the step's own payload object, and a common tail adds metadata and time. A branch
// that finds no usable text leaves the content unset, and the step is dropped. Nothing is kept
// between calls, so steps can be rendered in any order. The time lookup serves transcript lines as
// well.
constexpr std::string_view kUserInput = "CORTEX_STEP_TYPE_USER_INPUT";
constexpr std::string_view kPlannerResponse = "CORTEX_STEP_TYPE_PLANNER_RESPONSE";
constexpr std::string_view kViewFile = "CORTEX_STEP_TYPE_VIEW_FILE";
constexpr std::string_view kRunCommand = "CORTEX_STEP_TYPE_RUN_COMMAND";
constexpr std::string_view kErrorMessage = "CORTEX_STEP_TYPE_ERROR_MESSAGE";

// The trimmed text of a string value; none for anything else or a blank text.
std::optional<std::string> trimmed_text(const Json* value) {
    // Null is accepted so that the result of a failed member lookup can be passed straight in.
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const std::string_view text = trim_white_space(value->get_ref<const std::string&>());
    if (text.empty()) {
        return std::nullopt;
    }
    return std::string(text);
}

// `object`.`key`, or `object`.`fallback` only when `key` is absent.
const Json* first_present(const Json* object, std::string_view key, std::string_view fallback) {
    if (object == nullptr) {
        return nullptr;
    }
    // A value that is present but null or blank still hides the fallback: with `shortError` null,
    // `text` is not tried and the error step is dropped.
    if (const Json* value = json_member(*object, key)) {
        return value;
    }
    return json_member(*object, fallback);
}

// Either part is enough: a command without output gives just the command block, output without a
// command just the output block, and none is returned when both are blank.
std::optional<std::string> run_command_content(const Json& step, bool truncate) {
    const Json* run = json_member(step, "runCommand");
    if (run == nullptr) {
        return std::nullopt;
    }
    const Json* command_value = first_present(run, "command", "commandLine");
    const std::string command = trimmed_text(command_value).value_or("");
    std::string output;
    if (const Json* rendered = json_member(*run, "renderedOutput")) {
        // The trimmed view is copied within this statement, because the text it points into may be
        // a temporary.
        output = std::string(trim_white_space(rendered_output_text(*rendered).value_or("")));
    }
    if (command.empty() && output.empty()) {
        return std::nullopt;
    }
    std::string content = "[Tool: run_command]";
    if (!command.empty()) {
        content += "\n```bash\n" + command + "\n```";
    }
    if (!output.empty()) {
        // Only the output is subject to shortening, and that happens before the closing fence is
        // added, so the block stays closed. The command is written in full.
        content += "\n```text\n" + truncate_for_sync(output, truncate) + "\n```";
    }
    return content;
}

void copy_present(Json& metadata, const Json& step, std::string_view key) {
    if (const Json* value = json_member(step, key); value != nullptr && !value->is_null()) {
        metadata[key] = *value;
    }
}

}  // namespace

// The order of the keys is their precedence, and presence alone decides: a null `timestamp` is
// returned even if `created_at` holds a time.
Json antigravity_record_time(const Json& record) {
    for (const std::string_view key : {"timestamp", "created_at", "createdAt", "lastModifiedTime"}) {
        if (const Json* value = json_member(record, key)) {
            return *value;
        }
    }
    return nullptr;
}

std::optional<ImportedMessage> render_antigravity_step(const Json& step, std::uint64_t index, bool truncate) {
    const Json* type_value = json_member(step, "type");
    if (type_value == nullptr || !type_value->is_string()) {
        return std::nullopt;
    }
    const std::string& type = type_value->get_ref<const std::string&>();
    std::string role;
    // Doubles as the keep flag: a step whose branch leaves it unset is dropped after the branches.
    std::optional<std::string> content;
    const char* tool_name = nullptr;
    if (type == kUserInput) {
        role = "user";
        const Json* input = json_member(step, "userInput");
        content = trimmed_text(input ? json_member(*input, "userResponse") : nullptr);
    } else if (type == kPlannerResponse) {
        role = "assistant";
        const Json* planner = json_member(step, "plannerResponse");
        content = trimmed_text(planner ? json_member(*planner, "response") : nullptr);
    } else if (type == kViewFile) {
        role = "tool";
        tool_name = "view_file";
        // Without a `viewFile` object the null passes through both helpers, and the step gives no
        // message.
        if (auto path = trimmed_text(first_present(json_member(step, "viewFile"), "absolutePath", "absolutePathUri"))) {
            content = "[Tool: view_file]\n`" + *path + "`";
        }
    } else if (type == kRunCommand) {
        role = "tool";
        tool_name = "run_command";
        content = run_command_content(step, truncate);
    } else if (type == kErrorMessage) {
        // Errors are given the assistant's role, so `parse_export` counts them as readable
        // assistant turns.
        role = "assistant";
        if (auto text = trimmed_text(first_present(json_member(step, "errorMessage"), "shortError", "text"))) {
            content = "[Antigravity error]\n" + *text;
        }
    } else {
        return std::nullopt;
    }
    if (!content) {
        return std::nullopt;
    }
    Json metadata = Json::object();
    metadata["antigravity_step_type"] = type;
    metadata["antigravity_step_index"] = index;
    // The step's own `stepIndex` is kept beside the position in the array, as the two need not
    // agree.
    copy_present(metadata, step, "stepIndex");
    copy_present(metadata, step, "status");
    // Only tool messages get this key; for the other roles it is absent rather than null.
    if (tool_name != nullptr) {
        metadata["tool_name"] = tool_name;
    }
    return build_message(role, *content, antigravity_record_time(step), std::move(metadata));
}

}  // namespace tolv::sessions
