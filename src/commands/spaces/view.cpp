// `spaces list`, `spaces show`, `spaces enable` and `spaces disable`: the roster as a table, one space
// profile line by line, and the switch for memory spaces as a whole.
#include <nlohmann/json.hpp>

#include <functional>
#include <map>

#include "cli/parser/text.h"
#include "commands/spaces/space_refs.h"
#include "commands/spaces/spaces.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/output/table.h"
#include "core/space/space_names.h"

namespace tolv {
namespace {

constexpr std::string_view kNone = "\u2014";

// Anything but a true "enabled" member reads as disabled, so a reply that lacks the member prints
// "disabled". Both the heading of the list and the result line of the switch take their word from
// here.
std::string enabled_state(const Json& reply) {
    return json_member_true(reply, "enabled") ? "enabled" : "disabled";
}

// A space found in stored records that nobody has given a profile yet.
bool observed_without_profile(const Json& space) {
    return json_member_true(space, "observed") && !json_member_true(space, "hasProfile");
}

// A space without a text in "defaultRetrievalMode" is shown as "strict", the same word in the
// table and in the profile.
std::string retrieval_mode(const Json& space) {
    return std::string(json_member_text(space, "defaultRetrievalMode").value_or("strict"));
}

std::string joined(const std::vector<std::string>& parts) {
    return cli::join(parts, ", ");
}

// The members that print_space and its helpers read. spaces_show copies just these out of the
// reply before letting it go, so a profile line that reads another member needs its key added
// here, or the member will look absent for each space.
constexpr std::string_view kSpaceMembers[] = {"name",    "id",           "defaultRetrievalMode", "usage",
                                              "description", "aliases",  "sharedSpaceIds",       "observed",
                                              "hasProfile",  "instructions"};

// The table is filled through a callback that captures `spaces` and `roster` by reference and
// hands over one row per entry, so both must stay alive until the table has been written to `out`.
// An empty roster returns before the heading, and the enabled state is then not shown at all.
void print_roster(TextOut& out, const JsonView& roster) {
    const auto spaces = roster.elements("spaces");
    if (spaces.empty()) {
        out << "No spaces found.\n";
        return;
    }
    out << "\nMemory Spaces  (" << enabled_state(roster.picked_scalars({{"enabled"}})) << ")\n\n";
    Table table = new_table(out, {"Name", "Aliases", "Mode", "Shared", "Usage"});
    table.set_rows([&](const auto& add) {
        for_each_json_element(spaces, [&](const Json& space) {
            std::string usage = format_space_usage(space);
            if (observed_without_profile(space)) {
                usage += " (observed)";
            }
            // Names are cut at 24, aliases and shared spaces at 22 to keep the columns narrow; the
            // usage text is passed uncut, so the " (observed)" mark at its end survives.
            add({
                Cell(one_line_truncate(json_str_or_empty(space, "name"), 24)),
                Cell(one_line_truncate(format_space_aliases(space), 22)),
                Cell(retrieval_mode(space), style_fg(BasicColor::Yellow)),
                Cell(one_line_truncate(format_shared_spaces(space, roster), 22)),
                Cell(std::move(usage)),
            });
        });
    });
    out << table << "\n\n";
}

void print_space(TextOut& out, const Json& space, const JsonView& roster) {
    out << '\n';
    // The title falls back to the ID when there is no name text, so a profile does not open
    // without a heading for want of a name.
    if (const auto name = json_member_text(space, "name")) {
        out << *name << '\n';
    } else {
        out << json_str_or_empty(space, "id") << '\n';
    }
    out << "Retrieval: " << retrieval_mode(space) << '\n';
    out << "Usage: " << format_space_usage(space) << '\n';
    if (const auto description = json_member_text(space, "description"); description && !description->empty()) {
        out << "Description: " << *description << '\n';
    }
    if (const auto aliases = trimmed_aliases(space); !aliases.empty()) {
        out << "Also resolves from: " << joined(aliases) << '\n';
    }
    // The test looks at the array and not at its elements: a missing or empty array prints no
    // line, while an array without a single string, such as [7], prints "Shared with: —".
    if (const Json* shared = json_member(space, "sharedSpaceIds"); shared && shared->is_array() && !shared->empty()) {
        out << "Shared with: " << format_shared_spaces(space, roster) << '\n';
    }
    if (observed_without_profile(space)) {
        out << "This space was discovered from stored records and does not have an explicit profile yet.\n";
    }
    // The rules are trimmed before the test, so instructions made of white space alone print no
    // "Rules" heading.
    if (const auto instructions = json_member_text(space, "instructions")) {
        const std::string_view rules = trim_white_space(*instructions);
        if (!rules.empty()) {
            out << "\nRules\n" << rules << '\n';
        }
    }
    out << '\n';
}

}  // namespace

// Missing counts read as 0: a usage of {"memories": 3} gives "3 memories, 0 threads, 0 sources",
// and a space without "usage" gives three zeros. The empty object has a name so that both arms of
// the choice are lvalues and `counts` binds to the usage in place instead of to a copy.
std::string format_space_usage(const Json& space) {
    const Json* usage = json_member(space, "usage");
    const Json none = Json::object();
    const Json& counts = usage != nullptr ? *usage : none;
    std::string text = std::to_string(json_member_i64(counts, "memories").value_or(0)) + " memories, " +
                       std::to_string(json_member_i64(counts, "threads").value_or(0)) + " threads, " +
                       std::to_string(json_member_i64(counts, "sources").value_or(0)) + " sources";
    if (json_member_true(counts, "hasWorkingMemory")) {
        text += ", WM";
    }
    return text;
}

// Each alias is copied into a string of its own, so the result does not depend on `space` staying
// alive. Repeats are kept here: ["a", " a "] gives "a" twice, and it is merge_space_aliases that
// drops them for an update.
std::vector<std::string> trimmed_aliases(const Json& space) {
    std::vector<std::string> aliases;
    for (const Json& alias : json_optional_array(space, "aliases")) {
        if (!alias.is_string()) {
            continue;
        }
        const std::string_view trimmed = trim_white_space(alias.get_ref<const std::string&>());
        if (!trimmed.empty()) {
            aliases.emplace_back(trimmed);
        }
    }
    return aliases;
}

std::string format_space_aliases(const Json& space) {
    const auto aliases = trimmed_aliases(space);
    return aliases.empty() ? std::string(kNone) : joined(aliases);
}

namespace {

// The shared IDs of `space` named by the roster's entries, which `roster_entries` hands over in order.
std::string shared_spaces_text(const Json& space,
                               const std::function<void(const std::function<void(const Json&)>&)>& roster_entries) {
    // The IDs are gathered before the roster is touched, so a space that shares nothing returns
    // the dash without walking the entries. Elements that are not strings are skipped.
    std::vector<std::string> ids;
    for (const Json& id : json_optional_array(space, "sharedSpaceIds")) {
        if (id.is_string()) {
            ids.push_back(id.get<std::string>());
        }
    }
    if (ids.empty()) {
        return std::string(kNone);
    }
    // Entries with a blank name are left out, which makes their ID show instead of an empty text.
    // When two entries carry the same ID, the later one's name replaces the earlier.
    std::map<std::string, std::string, std::less<>> names;
    roster_entries([&](const Json& entry) {
        std::string name(trim_white_space(json_str_or_empty(entry, "name")));
        if (!name.empty()) {
            names[json_str_or_empty(entry, "id")] = std::move(name);
        }
    });
    std::vector<std::string> shown;
    shown.reserve(ids.size());
    // The order and the repeats of the shared IDs are kept. With "a1" named "Work" in the roster,
    // the IDs "a1", "b2" and " c " come out as Work, b2 and a quoted " c ", the quotation marks
    // making the padding visible.
    for (const auto& id : ids) {
        if (const auto found = names.find(id); found != names.end()) {
            shown.push_back(found->second);
        } else if (!id.empty() && trim_white_space(id) == id) {
            shown.push_back(id);
        } else {
            shown.push_back(quote_for_message(id));
        }
    }
    return joined(shown);
}

}  // namespace

std::string format_shared_spaces(const Json& space, const Json& roster) {
    return shared_spaces_text(space, [&](const auto& take) {
        for (const Json& entry : json_optional_array(roster, "spaces")) {
            take(entry);
        }
    });
}

std::string format_shared_spaces(const Json& space, const JsonView& roster) {
    return shared_spaces_text(space, [&](const auto& take) { for_each_json_element(roster.elements("spaces"), take); });
}

// The lambda reads from `roster` in place, so the document has to outlive the emit call.
void spaces_list(Context& context) {
    const JsonDocument roster = context.client().get_document("/spaces", {}, timeouts::kStandardSeconds);
    context.emit_reply(roster.root(), [&](TextOut& out) { print_roster(out, roster.root()); });
}

// The reference becomes an ID, the ID a path segment, and only then is the profile requested. With
// --json the reply is printed as it came and the roster is never requested for naming; people get
// a second request, because the shared IDs need the roster's names.
void spaces_show(const cli::SpacesShowArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string id = require_space_id(client, args.reference, args.space_id);
    const std::string segment = space_path_segment(client, id);
    Json space;
    {
        // The inner block ends the life of the profile's document before the roster is fetched, so
        // the two replies are not held at once. `space` must therefore be a picked copy and not a
        // view into the reply.
        const JsonDocument reply = client.get_document("/spaces/" + segment, {}, timeouts::kStandardSeconds);
        if (context.json()) {
            context.print_json_view(reply.root());
            return;
        }
        space = reply.root().picked(kSpaceMembers);
    }
    const JsonDocument roster = client.get_document("/spaces", {}, timeouts::kStandardSeconds);
    print_space(context.out(), space, roster.root());
}

// The state printed is the one found in the reply, not the flag that was sent.
void spaces_set_enabled(bool enabled, Context& context) {
    Json body = Json::object();
    body["enabled"] = enabled;
    const Json reply = context.client().post_json("/spaces/config", body, timeouts::kStandardSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << "Memory spaces updated: " << enabled_state(reply) << '\n'; });
}

}  // namespace tolv
