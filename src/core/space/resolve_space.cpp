// Which Space a command works in: the local selection, the lookup of a name in the server's roster
// and both together.
#include "core/space/resolve_space.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/config/connection_settings.h"
#include "core/env.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/space/space_names.h"

namespace tolv {

namespace {

// The result points into `entry`, so it is good only while that JSON value lives unchanged. A
// non-object entry, an absent key and a non-string value (a number as `id`, say) all give null,
// which lets the matchers pass over a malformed roster entry instead of throwing.
const std::string* member_string(const Json& entry, const char* key) {
    if (!entry.is_object()) {
        return nullptr;
    }
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
        return nullptr;
    }
    return it->get_ptr<const std::string*>();
}

// Copies the id out, because the roster it is read from is a local of `resolve_space` and is gone
// once that returns. An entry can match by key, name or alias and still have no string id, hence
// the error.
std::string entry_id(const Json& entry, std::string_view no_id_message) {
    const std::string* id = member_string(entry, "id");
    if (id == nullptr) {
        throw Error(std::string(no_id_message));
    }
    return *id;
}

// The pointers lead into `entries`, so the caller must keep that array alive and unchanged while
// it uses them. Anything but an array gives an empty result.
template <class Matches>
std::vector<const Json*> collect(const Json& entries, Matches&& matches) {
    std::vector<const Json*> found;
    if (!entries.is_array()) {
        return found;
    }
    for (const auto& entry : entries) {
        if (matches(entry)) {
            found.push_back(&entry);
        }
    }
    return found;
}

}  // namespace

bool roster_entry_matches_id_or_key(const Json& entry, std::string_view name) {
    // Returning at the first equal member makes an entry whose id and key are both `name` count
    // once, so it is not ambiguous with itself.
    for (const char* key : {"id", "key"}) {
        const std::string* value = member_string(entry, key);
        if (value != nullptr && *value == name) {
            return true;
        }
    }
    return false;
}

// `key` must already have gone through `space_lookup_key`: only the entry's side is converted
// here.
bool roster_entry_matches_name_or_alias(const Json& entry, std::string_view key) {
    const std::string* name = member_string(entry, "name");
    if (name != nullptr && space_lookup_key(*name) == key) {
        return true;
    }
    // For a non-object the iterator is only a placeholder, which is why the next condition tests
    // the type again before using it.
    auto aliases = entry.is_object() ? entry.find("aliases") : entry.end();
    if (entry.is_object() && aliases != entry.end() && aliases->is_array()) {
        for (const auto& alias : *aliases) {
            if (alias.is_string() && space_lookup_key(alias.get_ref<const std::string&>()) == key) {
                return true;
            }
        }
    }
    return false;
}

std::vector<const Json*> collect_roster_id_matches(const Json& entries, std::string_view name) {
    return collect(entries, [&](const Json& entry) { return roster_entry_matches_id_or_key(entry, name); });
}

std::vector<const Json*> collect_roster_name_matches(const Json& entries, std::string_view key) {
    return collect(entries, [&](const Json& entry) { return roster_entry_matches_name_or_alias(entry, key); });
}

std::string lookup_space_id_in_roster(const Json& reply, std::string_view name, std::string_view no_id_message) {
    auto spaces = reply.is_object() ? reply.find("spaces") : reply.end();
    if (!reply.is_object() || spaces == reply.end() || !spaces->is_array()) {
        throw Error("Space roster response did not contain a spaces array");
    }
    const auto ambiguous = [&] { return Error("Space reference " + quote_for_message(name) + " is ambiguous"); };
    // An exact match settles the lookup before names are tried: for "ops", an entry with key "ops"
    // wins over another one named "ops". Two exact matches are refused at once.
    auto exact = collect_roster_id_matches(*spaces, name);
    if (exact.size() == 1) {
        return entry_id(*exact.front(), no_id_message);
    }
    if (exact.size() > 1) {
        throw ambiguous();
    }
    // Matches are counted by entry, so one whose name and alias both fit is still a single match.
    auto by_name = collect_roster_name_matches(*spaces, space_lookup_key(name));
    if (by_name.empty()) {
        throw Error("Unknown Space name or alias: " + quote_for_message(name));
    }
    if (by_name.size() > 1) {
        throw ambiguous();
    }
    return entry_id(*by_name.front(), no_id_message);
}

SpaceSelection select_space(const SpaceSelectionInputs& inputs) {
    if (inputs.space_option && inputs.space_id_option) {
        throw Error(std::string(inputs.options.name) + " and " + std::string(inputs.options.id) +
                    " cannot be used together");
    }
    if (inputs.space_option) {
        return SpaceByName{normalize_space_selector(*inputs.space_option, inputs.options.name, inputs.options.id)};
    }
    // The order of this list is the precedence, and the first value present ends the search: with
    // TOLV_SPACE "a" and config space_id "b" the result is "a". A value that `space_id_new`
    // refuses raises its error and does not fall through to the next source.
    for (const auto* exact :
         {&inputs.space_id_option, &inputs.env_space, &inputs.env_space_id, &inputs.config_space_id}) {
        if (*exact) {
            return SpaceExact{space_id_new(**exact)};
        }
    }
    if (inputs.config_space) {
        return SpaceByName{normalize_space_selector(*inputs.config_space)};
    }
    return SpaceNone{};
}

std::optional<std::string> resolve_space(const std::optional<std::string>& space,
                                         const std::optional<std::string>& space_id, const ApiClient& client,
                                         SpaceOptionNames options) {
    const RunSettings& settings = client.settings();
    const Env& env = settings.env();
    const ConfigSpaceKeys config = settings.config_space();
    // The values are matched to `SpaceSelectionInputs` by position, and its six sources share one
    // type, so two swapped by mistake would still compile and change the precedence.
    SpaceSelection selection =
        select_space({space, space_id, env.get("TOLV_SPACE"), env.get("TOLV_SPACE_ID"), config.space, config.space_id,
                      options});
    if (auto* exact = std::get_if<SpaceExact>(&selection)) {
        return exact->id.str();
    }
    if (auto* by_name = std::get_if<SpaceByName>(&selection)) {
        // Only a selection by name reaches the server. The reply stays in a local because the
        // lookup works with pointers into it.
        const Json roster = client.get_json("/spaces", {}, timeouts::kStandardSeconds);
        return lookup_space_id_in_roster(roster, by_name->name);
    }
    return std::nullopt;
}

// Neither option need be given: the environment or config can still supply the Space, and the
// error comes only when every source is absent.
std::string required_space(const std::optional<std::string>& space, const std::optional<std::string>& space_id,
                           const ApiClient& client, SpaceOptionNames options, std::string_view command) {
    auto resolved = resolve_space(space, space_id, client, options);
    if (!resolved) {
        throw Error(std::string(command) + " needs " + std::string(options.name) + " or " + std::string(options.id));
    }
    return std::move(*resolved);
}

}  // namespace tolv
