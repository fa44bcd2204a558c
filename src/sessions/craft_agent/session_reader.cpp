// Reading one Craft Agent session: the header, then the records streamed one at a time.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/http/body_text.h"
#include "core/output/unicode_text.h"
#include "sessions/common/file_search.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"
#include "sessions/craft_agent/craft_agent.h"

namespace tolv::sessions {
namespace {

// Builds one imported session from its file. parse_craft_agent_session reads the header, derives
// the session id from it, streams the records through craft_agent_message, and then fills in
// title, project, workspace and metadata from the header and the workspace's config.json. Role and
// text are decided in craft_agent_message alone, which the listing also counts with, so a change
// there alters both which sessions are listed and which can be imported. The check for both roles
// has to stay ahead of the title, which relies on a user message being there.
constexpr std::size_t kCraftAgentTitleChars = 120;
// The shortest record that gives a message: {"type":"user","content":"x"}.
constexpr std::uint64_t kLeastMessageRecordBytes = 29;

// Each is stored under "craft_" plus its name unchanged, so "toolName" becomes "craft_toolName";
// the header's keys are spelled out in their own table instead.
constexpr std::string_view kCopiedRecordMembers[] = {
    "type",         "toolName",      "toolUseId",    "toolStatus",     "toolDuration", "toolIntent",
    "toolDisplayName", "parentToolUseId", "taskId",  "shellId",        "elapsedSeconds", "isBackground",
    "isError",      "isIntermediate", "turnId",      "statusType",     "infoLevel",    "errorCode",
    "errorTitle",   "errorDetails",  "errorCanRetry", "attachments",   "badges",       "annotations",
    "toolInput",
};

// Pairs a member's name in the source object with the metadata key its value is stored under.
struct Copied {
    std::string_view member;
    std::string_view key;
};
constexpr Copied kHeaderMembers[] = {
    {"id", "craft_header_id"},
    {"sdkSessionId", "craft_sdk_session_id"},
    {"sdkCwd", "craft_sdk_cwd"},
    {"createdAt", "craft_created_at"},
    {"lastUsedAt", "craft_last_used_at"},
    {"lastMessageAt", "craft_last_message_at"},
    {"sessionStatus", "craft_session_status"},
    {"labels", "craft_labels"},
    {"enabledSourceSlugs", "craft_enabled_source_slugs"},
    {"permissionMode", "craft_permission_mode"},
    {"workingDirectory", "craft_working_directory"},
    {"model", "craft_model"},
    {"llmConnection", "craft_llm_connection"},
    {"thinkingLevel", "craft_thinking_level"},
    {"triggeredBy", "craft_triggered_by"},
    {"projectId", "craft_project_id"},
    {"parentSessionId", "craft_parent_session_id"},
    {"kanbanColumn", "craft_kanban_column"},
    {"taskSlug", "craft_task_slug"},
    {"taskRunId", "craft_task_run_id"},
    {"taskNodeId", "craft_task_node_id"},
};
// The header has an "id" too; separate keys keep the workspace's from replacing "craft_header_id"
// in the shared metadata.
constexpr Copied kConfigMembers[] = {
    {"id", "craft_workspace_id"},
    {"name", "craft_workspace_name"},
    {"slug", "craft_workspace_slug"},
};

// Values are copied whatever their type, null included. An absent member adds no key, so readers
// can tell absent from null.
void copy_present(const Json& from, std::span<const Copied> members, Json& into) {
    for (const Copied& copied : members) {
        const auto it = from.find(copied.member);
        if (it != from.end()) {
            into[std::string(copied.key)] = *it;
        }
    }
}

// Absent and non-string values come out empty, as blank text does, so callers need to test only
// for an empty string.
std::string trimmed_string(const Json* value) {
    return value != nullptr && value->is_string() ? std::string(trim_white_space(value->get_ref<const std::string&>()))
                                                  : std::string();
}

// The first present of the members decides; its text when it is a non-blank string.
std::optional<std::string> first_present_text(const Json& header, std::initializer_list<std::string_view> keys,
                                              bool trim) {
    for (const std::string_view key : keys) {
        if (const Json* value = json_member(header, key)) {
            if (!value->is_string() || is_blank(value->get_ref<const std::string&>())) {
                return std::nullopt;
            }
            const auto& text = value->get_ref<const std::string&>();
            return trim ? std::string(trim_white_space(text)) : text;
        }
    }
    return std::nullopt;
}

// Joins the title and the details, one per line, passing over blank and non-string entries: title
// "Rate limit" with details ["wait", 5, ""] gives "Rate limit" and "wait" on two lines. Details
// that are no array are ignored.
std::string error_text(const Json& record) {
    std::vector<std::string> lines;
    std::string title = trimmed_string(json_member(record, "errorTitle"));
    if (!title.empty()) {
        lines.push_back(std::move(title));
    }
    const Json* details = json_member(record, "errorDetails");
    if (details != nullptr && details->is_array()) {
        for (const Json& detail : *details) {
            std::string line = trimmed_string(&detail);
            if (!line.empty()) {
                lines.push_back(std::move(line));
            }
        }
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i > 0 ? "\n" : "") + lines[i];
    }
    return text;
}

// The first present name decides: a "toolDisplayName" that is no string gives "tool" without a
// look at "toolName".
std::string tool_name(const Json& record) {
    for (const std::string_view key : {"toolDisplayName", "toolName"}) {
        if (const Json* value = json_member(record, key)) {
            return value->is_string() ? value->get<std::string>() : "tool";
        }
    }
    return "tool";
}

}  // namespace

// Maps the record's type to a role, finds its text, then adds the label and metadata. Plans,
// errors and notices speak as the assistant, so they also satisfy the need for an assistant
// message. session_id goes into "external_id" only.
std::optional<ImportedMessage> craft_agent_message(const Json& record, std::string_view session_id) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const Json* type_value = json_member(record, "type");
    if (type_value == nullptr || !type_value->is_string()) {
        return std::nullopt;
    }
    const std::string& type = type_value->get_ref<const std::string&>();
    const bool notice = type == "info" || type == "warning" || type == "status" || type == "auth-request";
    std::string_view role;
    if (type == "user" || type == "tool") {
        // A view into the record's own string, valid here because the record outlives the call to
        // build_message.
        role = type;
    } else if (type == "assistant" || type == "plan" || type == "error" || notice) {
        role = "assistant";
    } else {
        return std::nullopt;
    }
    // "content" wins when it has text; only tool and error records have a second source, and any
    // other type without content gives no message.
    std::string text = trimmed_string(json_member(record, "content"));
    if (text.empty() && type == "tool") {
        text = trimmed_string(json_member(record, "toolResult"));
    } else if (text.empty() && type == "error") {
        text = error_text(record);
    }
    // Must come before the labels are added, since "[Plan]" in front of nothing would pass as
    // text.
    if (is_blank(text)) {
        return std::nullopt;
    }
    if (type == "tool") {
        text = "[Tool: " + tool_name(record) + "]\n" + text;
    } else if (type == "plan") {
        text = "[Plan]\n" + text;
    } else if (type == "error") {
        text = "[Error]\n" + text;
    }
    Json metadata = Json::object();
    const Json* id = json_member(record, "id");
    if (id != nullptr && id->is_string()) {
        // Holds the session id so that equal record ids in two sessions stay apart: session "s1"
        // and record "m7" give "craft-agent-s1-m7". An id that is no string sets neither key.
        metadata["external_id"] = "craft-agent-" + std::string(session_id) + "-" + id->get<std::string>();
        metadata["craft_message_id"] = *id;
    }
    for (const std::string_view key : kCopiedRecordMembers) {
        if (const Json* value = json_member(record, key)) {
            metadata["craft_" + std::string(key)] = *value;
        }
    }
    // A record without a timestamp still gives a message; build_message then receives a null time.
    const Json* timestamp = json_member(record, "timestamp");
    ImportedMessage message = build_message(role, trim_white_space(text), timestamp != nullptr ? *timestamp : Json(),
                                      std::move(metadata));
    if (notice) {
        message.scaffold = true;
    }
    return message;
}

// Does for records already in memory what parse_craft_agent_session does while streaming: order is
// kept, and records that give no message are dropped.
std::vector<ImportedMessage> parse_craft_agent_messages(std::span<const Json> records, std::string_view session_id) {
    std::vector<ImportedMessage> messages;
    for (const Json& record : records) {
        if (auto message = craft_agent_message(record, session_id)) {
            messages.push_back(std::move(*message));
        }
    }
    return messages;
}

std::optional<std::string> craft_agent_workspace_root(const Env& env, const std::string& path, const Json& header) {
    if (const Json* root = json_member(header, "workspaceRootPath");
        root != nullptr && root->is_string() && !is_blank(root->get_ref<const std::string&>())) {
        return expand_tilde(env, root->get_ref<const std::string&>());
    }
    // For /w/sessions/a/session.jsonl, folder is /w/sessions/a, sessions is /w/sessions and the
    // result is /w. Without the name check, a file at /tmp/x/session.jsonl would take the folder
    // above /tmp as its workspace.
    const auto folder = parent_path(path);
    const auto sessions = folder ? parent_path(*folder) : std::nullopt;
    if (!sessions || file_name_of(*sessions) != std::optional<std::string_view>("sessions")) {
        return std::nullopt;
    }
    return parent_path(*sessions);
}

SessionResult<ImportedSession> parse_craft_agent_session(const SessionIo& io, const std::string& path) {
    JsonlRecordReader reader(io, path);
    // A failed reader is turned into an empty header, so the one test below covers both cases.
    const Json header = reader.failed() ? Json::object() : reader.header();
    if (!header.is_object() || header.empty()) {
        return SessionError("Craft Agent session file must contain a JSON header line");
    }
    const std::string session_id = session_id_from_record(path, header);
    ImportedSession session;
    // No record that gives a message is shorter than this size, so a file of 2900 bytes holds at
    // most 100 messages.
    reserve_messages_for_file(session.messages, io.fs, path, kLeastMessageRecordBytes);
    while (auto record = reader.next()) {
        if (auto message = craft_agent_message(*record, session_id)) {
            session.messages.push_back(std::move(*message));
        }
    }
    // The loop's end does not tell a finished file from a failed read; without this test a session
    // cut short would be imported as if whole.
    if (reader.failed()) {
        return SessionError("Craft Agent session file must contain a JSON header line");
    }
    if (!has_message_role(session.messages, "user") || !has_message_role(session.messages, "assistant")) {
        return SessionError("Craft Agent session needs at least one user and one assistant message");
    }
    const auto root = craft_agent_workspace_root(io.env, path, header);
    // The path keeps its own bytes for opening config.json, while the text put into the session is
    // made valid UTF-8, which JSON output requires.
    const std::optional<std::string> root_text = root ? std::optional(http::decode_utf8_lossy(*root)) : std::nullopt;
    const Json config = root ? read_json_object_file(io, join_path(*root, "config.json")) : Json::object();
    // Kept as written, outer spaces included, unlike the title below.
    const auto working_directory = first_present_text(header, {"workingDirectory", "sdkCwd"}, false);

    // The first present member decides: a blank "name" beside a "summary" of "Fix login" leads to
    // the first user message, not to the summary.
    if (auto named = first_present_text(header, {"name", "summary", "preview"}, true)) {
        session.title = std::move(*named);
    } else {
        // Dereferenced below without a test against end(), which holds only because the role check
        // above has passed.
        const auto first_user = std::find_if(session.messages.begin(), session.messages.end(),
                                             [](const ImportedMessage& message) { return message.role == "user"; });
        session.title = truncate_title(first_user->content, kCraftAgentTitleChars);
        if (session.title.empty()) {
            session.title = "Craft Agent Session";
        }
    }
    // Only the thread id uses the slug; stamp_session_origin is given the id unaltered.
    session.thread_id = "craft-agent-" + slugify(session_id);
    session.source = "craft-agent";
    if (root_text) {
        session.project = std::string(last_path_component(*root_text));
    }
    // Project and workspace can name different folders: root /w/shop with working directory
    // /w/shop/api gives project "shop" and workspace /w/shop/api. With neither known, workspace
    // stays empty.
    session.workspace = working_directory ? working_directory : root_text;
    Json& metadata = session.metadata.get();
    stamp_session_origin(metadata, {.session_id = session_id,
                                    .app_id_key = "craft_agent_session_id",
                                    .source_app = "craft-agent",
                                    .storage = "jsonl",
                                    .file_path = path});
    if (root_text) {
        metadata["craft_workspace_root"] = *root_text;
    }
    copy_present(header, kHeaderMembers, metadata);
    copy_present(config, kConfigMembers, metadata);
    return session;
}

}  // namespace tolv::sessions
