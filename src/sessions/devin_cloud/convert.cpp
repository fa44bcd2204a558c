// Converting a Devin Cloud session and its messages into one imported session.
#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/text_finishing.h"
#include "sessions/devin_cloud/devin_cloud.h"

namespace tolv::sessions {
namespace {

// Counted in characters and applied only to a title made from a prompt; the session's own title is
// kept at full length.
constexpr std::size_t kDevinCloudTitleChars = 120;
// Each is stored under a "devin_" prefix with its JSON value as it is: "tags" becomes
// "devin_tags". None of the prefixed names equals devin_session_id or devin_organization_id, so
// the copy replaces neither.
constexpr std::string_view kCopiedMembers[] = {"user_id",      "service_user_id", "parent_session_id", "child_session_ids",
                                               "automation_id", "playbook_id",     "created_at",        "updated_at",
                                               "is_archived",  "tags"};

// The string when it is one that is not blank.
const std::string* non_blank_string(const Json* value) {
    // The type test must come before get_ref, which throws on a JSON value of another type. The
    // pointer returned refers into the caller's JSON and holds only as long as that does.
    if (value == nullptr || !value->is_string() || is_blank(value->get_ref<const std::string&>())) {
        return nullptr;
    }
    return &value->get_ref<const std::string&>();
}

}  // namespace

SessionResult<ImportedSession> convert_devin_cloud_session(std::string_view org_id, const Json& session,
                                                           std::span<const Json> messages) {
    const std::string* session_id = non_blank_string(json_member(session, "session_id"));
    if (session_id == nullptr) {
        return SessionError("Devin Cloud session is missing session_id");
    }
    ImportedSession imported;
    std::optional<std::string> first_prompt;
    bool any_user = false;
    for (const Json& message : messages) {
        const Json* source = json_member(message, "source");
        if (source == nullptr || !source->is_string()) {
            continue;
        }
        const std::string& source_text = source->get_ref<const std::string&>();
        if (source_text != "devin" && source_text != "user") {
            continue;
        }
        const Json* text = json_member(message, "message");
        if (text == nullptr || !text->is_string()) {
            continue;
        }
        const std::string_view content = trim_white_space(text->get_ref<const std::string&>());
        if (content.empty()) {
            continue;
        }
        const bool user = source_text == "user";
        // Only the title passes over scaffold text. Such a message is still imported and still
        // counts as a user message, so a session whose user texts are all scaffold succeeds and
        // may end with the fixed title below.
        if (user && !first_prompt && !is_scaffold_text(content)) {
            first_prompt = std::string(content);
        }
        // Checked after the filters above, so a message of another source or without text may lack
        // an id. One kept message without it fails the whole session, whatever was gathered
        // before.
        const std::string* event_id = non_blank_string(json_member(message, "event_id"));
        if (event_id == nullptr) {
            return SessionError("Devin Cloud message is missing required event_id");
        }
        any_user = any_user || user;
        Json metadata = Json::object();
        // The id goes in untrimmed: "e1" gives "devin-event-e1".
        metadata["external_id"] = "devin-event-" + *event_id;
        metadata["devin_event_id"] = *event_id;
        metadata["devin_source"] = source_text;
        metadata["source_app"] = "devin";
        const Json* created_at = json_member(message, "created_at");
        imported.messages.push_back(build_message(user ? "user" : "assistant", content,
                                                       created_at != nullptr ? *created_at : Json(nullptr),
                                                       std::move(metadata)));
    }
    // Devin messages alone are refused here, and so is an empty message list.
    if (!any_user) {
        return SessionError("Devin Cloud session has no user messages");
    }
    // The session's own title wins; a blank one or one that is not a string counts as absent and
    // falls to the first prompt.
    if (const std::string* title = non_blank_string(json_member(session, "title"))) {
        imported.title = std::string(trim_white_space(*title));
    } else if (first_prompt) {
        imported.title = truncate_title(*first_prompt, kDevinCloudTitleChars);
    } else {
        imported.title = "Devin Cloud session";
    }
    // Organization and session are slugged apart, then joined with "-": "acme" and "s1" give
    // "devin-cloud-acme-s1" if slugging leaves both unchanged.
    imported.thread_id = "devin-cloud-" + slugify(org_id) + "-" + slugify(*session_id);
    imported.source = "devin";
    Json& metadata = imported.metadata.get();
    metadata = Json::object();
    stamp_session_origin(metadata,
                         {.session_id = *session_id,
                          .app_id_key = "devin_session_id",
                          .source_app = "devin",
                          .storage = "devin-cloud-v3"},
                         Json::object({{"devin_organization_id", org_id}}));
    for (const std::string_view key : kCopiedMembers) {
        if (const Json* value = json_member(session, key)) {
            metadata["devin_" + std::string(key)] = *value;
        }
    }
    return imported;
}

}  // namespace tolv::sessions
