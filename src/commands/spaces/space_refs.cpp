/*
 * Converts between the ways a space can be named: what the user typed becomes an ID, and an ID
 * becomes a URL path segment or a quoted argument for a printed command. The delete and merge
 * handlers call require_space_id first and pass its result to space_path_segment. The roster
 * search works on JSON that the caller already holds and compares names and aliases through
 * space_match_key.
 */
#include "commands/spaces/space_refs.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/error.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/ascii_case.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "core/space/space_names.h"
#include "core/api/space_protocol.h"

namespace tolv {
namespace {

constexpr std::string_view kHostedService = "tolv-cloud-server";
constexpr std::string_view kEmptyIdInPath =
    "the empty Space ID cannot be addressed on this server: the path /spaces/ names the whole roster";

// Only an absent value is an error. An empty string passes, because the empty ID is a legal one.
std::string found_or_omitted(const std::optional<std::string>& id) {
    if (!id) {
        throw Error("Space reference was omitted");
    }
    return *id;
}

}  // namespace

std::string require_space_id(const ApiClient& client, const std::optional<std::string>& reference,
                             const std::optional<std::string>& space_id) {
    return found_or_omitted(resolve_space(reference, space_id, client));
}

std::vector<std::string> resolve_shared_space_ids(const ApiClient& client, const std::vector<std::string>& names,
                                                  const std::vector<std::string>& exact_ids) {
    // Names come first, then exact IDs, each in the order given, and duplicates are kept. One name
    // that fails to resolve throws, so no partial list is returned.
    std::vector<std::string> ids;
    ids.reserve(names.size() + exact_ids.size());
    for (const auto& name : names) {
        ids.push_back(found_or_omitted(resolve_space(name, std::nullopt, client)));
    }
    for (const auto& id : exact_ids) {
        ids.push_back(space_id_new(id).str());
    }
    return ids;
}

std::string space_path_segment(const ApiClient& client, const std::string& space_id) {
    const auto capabilities = client.get_capabilities();
    const auto service = capabilities->root().find("service");
    // The service name reported by the server picks the encoding: this one gets a typed reference,
    // anything else, including a missing or non-text value, the plain segment.
    if (service && service->is_string() && service->text() == kHostedService) {
        return encode_space_reference(SpaceReference::of_id(space_id_new(space_id)));
    }
    // The plain form of the empty ID is no segment at all: /spaces/ would address the whole roster,
    // and a DELETE or PATCH there must never go out in place of one space's.
    if (space_id.empty()) {
        throw Error(std::string(kEmptyIdInPath));
    }
    return encode_path_segment(space_id);
}

// Searches in three passes over the whole roster, from strict to loose: exact id or key, then
// name, then alias. A space whose ID is "work" therefore wins over an earlier one that is merely
// named "work". The match is returned as a copy.
std::optional<Json> find_space_in_roster(const Json& roster, std::string_view text) {
    const Json* spaces = json_member(roster, "spaces");
    if (spaces == nullptr || !spaces->is_array()) {
        return std::nullopt;
    }
    for (const Json& entry : *spaces) {
        for (const char* key : {"id", "key"}) {
            const auto value = json_member_text(entry, key);
            // IDs and keys are compared byte for byte, so "Work" does not match the ID "work"
            // here, though it can still match a name below.
            if (value && *value == text) {
                return entry;
            }
        }
    }
    const std::string wanted = space_match_key(text);
    for (const Json& entry : *spaces) {
        const auto name = json_member_text(entry, "name");
        if (name && space_match_key(*name) == wanted) {
            return entry;
        }
    }
    // Aliases wait until all names have been tried, so one space's alias cannot hide another's
    // name. Entries that are not text are skipped.
    for (const Json& entry : *spaces) {
        for (const Json& alias : json_optional_array(entry, "aliases")) {
            if (alias.is_string() && space_match_key(alias.get_ref<const std::string&>()) == wanted) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

std::string quote_space_id_for_command(std::string_view id) {
    std::string quoted;
    for (char c : quote_for_message(id)) {
        // A POSIX shell expands these two characters even inside double quotes, so each gets a
        // backslash: a$b becomes a\$b. This runs on the already quoted text, so the quoting step
        // never sees the added backslashes.
        if (c == '$' || c == '`') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    return quoted;
}

// Joins the words with single spaces and lowers ASCII letters, so "  My   Space " and "my space"
// share one key. Text made only of white space gives an empty key.
std::string space_match_key(std::string_view text) {
    std::string key;
    for (std::string_view word : split_white_space(text)) {
        if (!key.empty()) {
            key.push_back(' ');
        }
        key += ascii_lower(word);
    }
    return key;
}

}  // namespace tolv
