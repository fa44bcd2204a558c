// `rules list` and `rules show`: both read the whole rule list, filter or pick on the client and
// print rules with the same field readers.
#include <nlohmann/json.hpp>

#include "commands/rules/rule_lookup.h"
#include "commands/rules/rules.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_filters.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/table.h"

namespace tolv {
namespace {

// The same value that `rules upsert` uses when no priority is given.
constexpr std::int64_t kDefaultPriority = 50;

// A missing or empty scope reads as "global".
std::string rule_scope(const Json& rule) {
    return text_or_default(rule, "scope", "global");
}

std::string rule_status(const Json& rule) {
    return text_or_default(rule, "status", "active");
}

// A priority that is missing, not an integer or out of the 64-bit range reads as the default.
std::string rule_priority(const Json& rule) {
    return std::to_string(json_member_i64(rule, "priority").value_or(kDefaultPriority));
}

// Whom a rule applies to.
std::string rule_target(const Json& rule) {
    // Reads the raw member: a missing scope equals neither text below and so ends as "global".
    const auto scope = json_member_text(rule, "scope");
    if (scope == "agent") {
        return json_str_or_empty(rule, "agentProfileId");
    }
    if (scope == "space") {
        // A rule with scope "space" and spaceId "s1" gives "s1"; with no spaceId text it gives
        // "default".
        return std::string(json_member_text(rule, "spaceId").value_or("default"));
    }
    return "global";
}

// The rules of the list that `shown` keeps, each built in turn.
template <class Shown, class Take>
void for_each_shown_rule(const JsonView& list, const Shown& shown, Take&& take) {
    // Passes on both forms of a rule: the parsed one for tests and fields, the view for writing
    // the element out from the reply.
    for_each_json_object(list.elements("rules"), [&](const JsonView& element, const Json& rule) {
        if (shown(rule)) {
            take(element, rule);
        }
    });
}

// Walks the list twice: once to learn whether the filter keeps anything, then to build the rows. A
// list whose rules are all filtered out therefore prints the message, not a bare heading.
template <class Shown>
void print_rules_table(TextOut& out, const JsonView& list, const Shown& shown) {
    bool any = false;
    for_each_shown_rule(list, shown, [&](const JsonView&, const Json&) { any = true; });
    if (!any) {
        out << "No rules yet.\n";
        return;
    }
    Table table = new_table(out, {"ID", "TITLE", "SCOPE", "TARGET", "STATUS", "PRIORITY"});
    // The callback captures the list and the filter by reference, so it must not outlive this
    // call; the table is printed before the return.
    table.set_rows([&](const auto& add) {
        for_each_shown_rule(list, shown, [&](const JsonView&, const Json& rule) {
            const std::string status = rule_status(rule);
            // Cells follow the order of the headings. A rule without a status reads as active, so
            // it is green as well.
            add({dim_cell(json_str_or_empty(rule, "id")), json_str_or_empty(rule, "title"), dim_cell(rule_scope(rule)),
                 rule_target(rule), status == "active" ? green_cell(status) : dim_cell(status), rule_priority(rule)});
        });
    });
    out << table << '\n';
}

void print_rule(TextOut& out, const Json& rule) {
    const auto title = json_member_text(rule, "title");
    const std::string id = json_str_or_empty(rule, "id");
    // The heading falls back to the id when the title is missing or empty.
    out << '\n' << (title && !title->empty() ? std::string(*title) : id) << '\n';
    out << "  ID:       " << id << '\n';
    out << "  Scope:    " << rule_scope(rule) << '\n';
    out << "  Target:   " << rule_target(rule) << '\n';
    out << "  Status:   " << rule_status(rule) << '\n';
    out << "  Priority: " << rule_priority(rule) << '\n';
    const std::string tags = joined_tags(rule);
    if (!tags.empty()) {
        out << "  Tags:     " << tags << '\n';
    }
    out << '\n' << json_str_or_empty(rule, "body") << "\n\n";
}

// Never returns, which is why rules_show can dereference its optional right after the check. The
// message goes to the error stream and the exit status is 1.
[[noreturn]] void exit_rule_not_found(Context& context, const std::string& id) {
    context.err() << "Rule Not Found: No rule named '" << id << "' exists.\n"
                  << "Run `tolv rules` to list rules.\n";
    throw Exit{1};
}

}  // namespace

JsonDocument fetch_rule_list(const ApiClient& client, ReplyRead read) {
    return client.get_document("/settings/rules", {}, timeouts::kStandardSeconds, read);
}

std::optional<Json> fetch_rules(const ApiClient& client, std::string_view id) {
    // The temporary document lives until the end of this statement, long enough for the matching
    // rule to be returned as a Json value of its own.
    return json_object_with_id(fetch_rule_list(client, ReplyRead::Object).root().elements("rules"), id);
}

void rules_list(const cli::RulesListArgs& args, Context& context) {
    const JsonDocument list = fetch_rule_list(context.client());
    // Both tests must pass: `--scope agent` without `--all` keeps agent rules that are not
    // archived.
    const auto shown = [&](const Json& rule) {
        return (!args.scope || json_scope_equals(rule, *args.scope)) && (args.all || !json_is_archived(rule));
    };
    if (!context.json()) {
        print_rules_table(context.out(), list.root(), shown);
        return;
    }
    // Builds a new object whose only key is "rules"; other members of the reply are not carried
    // over. When nothing passes the filter the array is empty, and no message is printed.
    context.write_json([&](JsonWriter& writer) {
        writer.begin_object();
        writer.key("rules");
        writer.begin_array();
        for_each_shown_rule(list.root(), shown, [&](const JsonView& element, const Json&) { write_json_view(writer, element); });
        writer.end();
        writer.end();
    });
}

void rules_show(const cli::RulesShowArgs& args, Context& context) {
    // No archive filter applies here, so an archived rule can be shown by its id.
    const auto rule = fetch_rules(context.client(), args.id);
    if (!rule) {
        exit_rule_not_found(context, args.id);
    }
    context.emit([&] { return *rule; }, [&](TextOut& out) { print_rule(out, *rule); });
}

}  // namespace tolv
