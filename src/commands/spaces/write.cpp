// `spaces create` and `spaces update`: one write each, with the shared spaces resolved into IDs first
// and the written space found again in the roster the server sends back.
#include <nlohmann/json.hpp>

#include <set>

#include "commands/spaces/space_refs.h"
#include "commands/spaces/spaces.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/api/space_protocol.h"

namespace tolv {
namespace {

// An option that was not given leaves its key out of the body, while one given as an empty text is
// still sent as "". spaces_update relies on the difference to tell "leave alone" from "set to
// nothing".
void put_if(Json& body, const char* key, const std::optional<std::string>& value) {
    if (value) {
        body[key] = *value;
    }
}

// No texts give an empty array and not null; an update that clears the aliases sends exactly that.
Json string_array(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const auto& text : texts) {
        array.push_back(text);
    }
    return array;
}

// What a write run prints with --json: the written space (or null) beside the reply's switch and roster.
Json written_json(const std::optional<Json>& space, const Json& reply) {
    Json out = Json::object();
    out["success"] = true;
    out["space"] = space ? *space : Json(nullptr);
    const Json* enabled = json_member(reply, "enabled");
    out["enabled"] = enabled != nullptr ? *enabled : Json(false);
    const Json* spaces = json_member(reply, "spaces");
    out["spaces"] = spaces != nullptr ? *spaces : Json::array();
    return out;
}

// Without a space, or with one that has no name text, the line shows `fallback`: the typed name
// after a create, the ID after an update. In JSON the same missing space is null and "success" is
// still true, since this is reached only after the write call has returned.
void report_written(Context& context, std::string_view verb, const std::optional<Json>& space, const Json& reply,
                    const std::string& fallback) {
    context.emit([&] { return written_json(space, reply); },
                 [&](TextOut& out) {
                     std::optional<std::string_view> name;
                     if (space) {
                         name = json_member_text(*space, "name");
                     }
                     out << verb << " space: " << std::string(name.value_or(fallback)) << '\n';
                 });
}

// The comparison is byte for byte, without the folding of space_match_key, and the first match in
// roster order wins. The entry is returned as a copy.
std::optional<Json> first_named_exactly(const Json& reply, const std::string& name) {
    for (const Json& entry : json_optional_array(reply, "spaces")) {
        const auto entry_name = json_member_text(entry, "name");
        if (entry_name && *entry_name == name) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace

// Aliases are compared by key but kept in the spelling met first. Current "Home", "home " and
// "Lab", with "LAB" removed and " Den " and "HOME" added, give "Home" and "Den": "home " and
// "HOME" repeat a key already seen, and "Lab" matches the removed key.
std::vector<std::string> merge_space_aliases(const std::vector<std::string>& current,
                                             const std::vector<std::string>& added,
                                             const std::vector<std::string>& removed, bool clear) {
    std::set<std::string, std::less<>> removed_keys;
    for (const auto& alias : removed) {
        removed_keys.insert(space_match_key(alias));
    }
    std::set<std::string, std::less<>> seen;
    std::vector<std::string> merged;
    if (!clear) {
        for (const auto& alias : current) {
            std::string key = space_match_key(alias);
            // The order of the three tests matters: the key is moved into `seen` by the last one,
            // so the others must read it first. A removed key also never enters `seen`, which is
            // what lets the loop below add it again: current "Lab", removed "lab" and added "LAB"
            // give "LAB", a change of spelling in one run.
            if (key.empty() || removed_keys.contains(key) || !seen.insert(std::move(key)).second) {
                continue;
            }
            merged.push_back(alias);
        }
    }
    // Removal filters only what the space already has: an alias added and removed in one run is added.
    for (const auto& alias : added) {
        const std::string_view trimmed = trim_white_space(alias);
        if (trimmed.empty() || !seen.insert(space_match_key(trimmed)).second) {
            continue;
        }
        merged.emplace_back(trimmed);
    }
    return merged;
}

// The body is completed before the write, including one roster request for each shared name, so an
// exception while the ID is checked or the names are resolved leaves without anything having been
// posted.
void spaces_create(const cli::SpacesCreateArgs& args, Context& context) {
    Json body = Json::object();
    body["name"] = args.name;
    if (args.space_id) {
        body["id"] = space_id_new(*args.space_id).str();
    }
    put_if(body, "description", args.description);
    put_if(body, "icon", args.icon);
    put_if(body, "instructions", args.instructions);
    const ApiClient& client = context.client();
    if (!args.shared_space_ids.empty() || !args.shared_exact_space_ids.empty()) {
        body["sharedSpaceIds"] =
            string_array(resolve_shared_space_ids(client, args.shared_space_ids, args.shared_exact_space_ids));
    }
    put_if(body, "defaultRetrievalMode", args.default_retrieval_mode);
    const Json reply = client.post_json("/spaces", body, timeouts::kStandardSeconds);
    // The reply is a roster and not the new space, so the space is looked up in it, by the given
    // ID if there is one and else by name. If that finds nothing, an entry with exactly the typed
    // name is taken; if there is none either, the report goes on without a space.
    std::optional<Json> space = find_space_in_roster(reply, args.space_id.value_or(args.name));
    if (!space) {
        space = first_named_exactly(reply, args.name);
    }
    report_written(context, "Created", space, reply, args.name);
}

// The target is resolved first, so a reference that fails to resolve ends the run even when no
// change was asked for. Only what the command line mentions goes into the body.
void spaces_update(const cli::SpacesUpdateArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string id = require_space_id(client, args.reference, args.space_id);
    Json body = Json::object();
    put_if(body, "name", args.name);
    put_if(body, "description", args.description);
    put_if(body, "icon", args.icon);
    put_if(body, "instructions", args.instructions);
    // Clearing wins over sharing: with `clear_shared` set, the given names and IDs are ignored and
    // no roster is requested to resolve them.
    if (args.clear_shared) {
        body["sharedSpaceIds"] = Json::array();
    } else if (!args.shared_space_ids.empty() || !args.shared_exact_space_ids.empty()) {
        body["sharedSpaceIds"] =
            string_array(resolve_shared_space_ids(client, args.shared_space_ids, args.shared_exact_space_ids));
    }
    put_if(body, "defaultRetrievalMode", args.default_retrieval_mode);
    // The body carries the complete list of aliases, not a difference, so adding or removing a
    // single one needs the current list first. The extra request is made only when an alias option
    // was used.
    if (args.clear_aliases || !args.aliases.empty() || !args.remove_aliases.empty()) {
        // Its aliases are carried into the change: an empty read must not stand for them.
        const Json space = client.get_json("/spaces/" + space_path_segment(client, id), {}, timeouts::kStandardSeconds,
                                           ReplyRead::Object);
        body["aliases"] =
            string_array(merge_space_aliases(trimmed_aliases(space), args.aliases, args.remove_aliases,
                                             args.clear_aliases));
    }
    // Clearing counts as a change, because it puts an empty array under its key; the body is empty
    // only when no option asked for anything.
    if (body.empty()) {
        // Nothing to change is not a failure: the exit code stays 0.
        context.emit([] { return Json{{"error", "no_updates"}, {"message", "No updates specified"}}; },
                     [](TextOut& out) { out << "No updates specified\n"; });
        return;
    }
    const Json reply = client.patch_json("/spaces/" + space_path_segment(client, id), body, timeouts::kStandardSeconds);
    // The ID is tried first because it still identifies the space after a rename; the new name is
    // a second try, made only when this run set one.
    std::optional<Json> space = find_space_in_roster(reply, id);
    if (!space && args.name) {
        space = find_space_in_roster(reply, *args.name);
    }
    report_written(context, "Updated", space, reply, id);
}

}  // namespace tolv
