// What the `agents` verbs share beyond the id rule: lookups, request bodies and the card.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/agents/args.h"
#include "core/output/json_output.h"

namespace tolv {

class ApiClient;
class TextOut;

// The enrolled profile whose "id" equals the normalised `id`; none when there is none. A refused id
// throws before any request; a reply that is no JSON object fails, as a profile is written after this
// lookup.
std::optional<Json> fetch_agent_profiles(const ApiClient& client, std::string_view id);

// The full body of enroll and upsert into `body`: "id", the fields given and not blank (trimmed),
// "tags". Returns the normalised id.
std::string agent_profile_body(const cli::AgentsWriteArgs& args, Json& body);
// The body of set into `body`: every field given (trimmed, a blank one as ""), "tags"; no "id".
// Nothing given throws "No fields to update. ...". Returns the normalised id.
std::string agent_profile_patch_body(const cli::AgentsWriteArgs& args, Json& body);

// Readings with their fallbacks: "general" and "default".
std::string profile_role(const Json& profile);
std::string profile_default_space(const Json& profile);

// The text card of one identity.
void print_agent_profile(TextOut& out, const Json& profile);

}  // namespace tolv
