// What the `agents` verbs share: the id rule, the lookup of one enrolled identity, the request
// bodies built from the options, and the card printed for one identity.
#include "commands/agents/profiles.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/agents/agents.h"
#include "core/api/api_client.h"
#include "core/json/json_document.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_filters.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/json/text_lists.h"
#include "core/output/unicode_text.h"
#include "core/space/space_names.h"

namespace tolv {
namespace {

// Compared with the size in bytes, which equals the number of characters for an id that passes, as
// the rule admits ASCII alone.
constexpr std::size_t kMaxIdLength = 120;

bool is_id_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_id_char(char c) {
    return is_id_start(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

// The optional text fields in the order the bodies carry them.
struct FieldOption {
    const char* key;
    // A pointer to member, so that one loop over the table can read whichever option a row names.
    std::optional<std::string> cli::AgentsWriteArgs::*option;
};

// A row added here reaches both the full body and the patch body. The id and the tags are handled
// apart, as they are not plain optional texts.
constexpr FieldOption kFields[] = {
    {"displayName", &cli::AgentsWriteArgs::display_name},
    {"role", &cli::AgentsWriteArgs::role},
    {"defaultSpaceId", &cli::AgentsWriteArgs::default_space},
    {"sourceApp", &cli::AgentsWriteArgs::source_app},
    {"hostAgentId", &cli::AgentsWriteArgs::host_agent_id},
    {"description", &cli::AgentsWriteArgs::description},
    {"instructions", &cli::AgentsWriteArgs::instructions},
};

// "tags" whenever --tag or --tags was given, even when nothing is left after merging.
void add_tags(Json& body, const cli::AgentsWriteArgs& args) {
    // For a patch, this means that tags alone count as a change, even an empty --tags.
    if (!args.tags.empty() || args.tags_csv) {
        body["tags"] = collect_tags(args.tags, args.tags_csv);
    }
}

void print_label(TextOut& out, std::string_view label, std::string_view value) {
    // Values line up in one column: "ID:" gets 12 spaces, "Default Space:" gets 1. A label may
    // have at most 15 characters, because the subtraction is unsigned and would wrap around.
    out << "  " << label << std::string(15 - label.size(), ' ') << value << '\n';
}

}  // namespace

// Normalises first and checks afterwards: "  Design  Agent " is trimmed and lower-cased, split
// into "design" and "agent", and joined as "design-agent". "_bot" is refused for its first
// character, while "bot_1" passes.
std::string validate_agent_profile_id(std::string_view text) {
    const std::string lowered = unicode_to_lower(trim_white_space(text));
    std::string id;
    for (const auto piece : split_white_space(lowered)) {
        // The hyphen goes in before the second and later pieces, so joining adds none at either
        // end.
        if (!id.empty()) {
            id += '-';
        }
        id += piece;
    }
    // The test for an empty id must come first, since `front()` on an empty string is undefined.
    // Blank input yields no pieces and fails here.
    const bool valid = !id.empty() && id.size() <= kMaxIdLength && is_id_start(id.front()) &&
                       std::all_of(id.begin(), id.end(), is_id_char);
    if (!valid) {
        throw Error(
            "Agent profile id must start with a lowercase letter or digit and contain only lowercase letters, "
            "digits, underscore, dot, colon, or hyphen.");
    }
    return id;
}

// Finds one identity by fetching the whole list and searching it for the normalised id; empty when
// no object in it has that id. The result is a `Json` of its own, so it outlives the local reply
// document.
std::optional<Json> fetch_agent_profiles(const ApiClient& client, std::string_view id) {
    const std::string normalised = validate_agent_profile_id(id);
    const JsonDocument reply =
        client.get_document("/settings/agent-profiles", {}, timeouts::kStandardSeconds, ReplyRead::Object);
    return json_object_with_id(reply.root().elements("agentProfiles"), normalised);
}

// Builds the full body, with the id in it, and returns the id as well. Whatever `body` held before
// is replaced.
std::string agent_profile_body(const cli::AgentsWriteArgs& args, Json& body) {
    std::string id = validate_agent_profile_id(args.id);
    body = Json::object();
    body["id"] = id;
    for (const auto& field : kFields) {
        const auto& value = args.*field.option;
        // A blank option is left out here, so `--role " "` adds no "role"; the patch body below
        // sends it as "" instead.
        if (value && !is_blank(*value)) {
            body[field.key] = std::string(trim_white_space(*value));
        }
    }
    add_tags(body, args);
    return id;
}

// Builds a body of just the options given. The id is returned and not put in the body, which keeps
// the check for an empty body meaningful.
std::string agent_profile_patch_body(const cli::AgentsWriteArgs& args, Json& body) {
    std::string id = validate_agent_profile_id(args.id);
    body = Json::object();
    for (const auto& field : kFields) {
        // A blank value is sent as the empty text: that is how a field is cleared.
        if (const auto& value = args.*field.option) {
            body[field.key] = std::string(trim_white_space(*value));
        }
    }
    add_tags(body, args);
    // Has to follow `add_tags`, or a call with tags alone would be refused. `--role ""` passes
    // too, as it has put an empty "role" in the body.
    if (body.empty()) {
        throw Error("No fields to update. Pass at least one agent profile flag.");
    }
    return id;
}

// The table and the card both take the role from here, so they show the same fallback; the default
// space below works alike.
std::string profile_role(const Json& profile) {
    return text_or_default(profile, "role", "general");
}

std::string profile_default_space(const Json& profile) {
    return text_or_default(profile, "defaultSpaceId", "default");
}

// The heading is the display name, or the id where there is none. The ID, role and default space
// lines are always printed; the rest appear just when they hold text, with the description and the
// rules as blocks of their own after the labelled lines.
void print_agent_profile(TextOut& out, const Json& profile) {
    const std::string id = json_str_or_empty(profile, "id");
    out << '\n' << text_or_default(profile, "displayName", id) << '\n';
    print_label(out, "ID:", id);
    print_label(out, "Role:", profile_role(profile));
    print_label(out, "Default Space:", profile_default_space(profile));
    const std::string source_app = json_str_or_empty(profile, "sourceApp");
    if (!source_app.empty()) {
        print_label(out, "Source App:", source_app);
    }
    const std::string host_agent_id = json_str_or_empty(profile, "hostAgentId");
    if (!host_agent_id.empty()) {
        print_label(out, "Host Agent ID:", host_agent_id);
    }
    const std::string tags = joined_tags(profile);
    if (!tags.empty()) {
        print_label(out, "Tags:", tags);
    }
    const std::string description = json_str_or_empty(profile, "description");
    if (!description.empty()) {
        out << '\n' << description << '\n';
    }
    const std::string instructions = json_str_or_empty(profile, "instructions");
    if (!instructions.empty()) {
        out << "\nAgent Rules\n" << instructions << '\n';
    }
    out << '\n';
}

}  // namespace tolv
