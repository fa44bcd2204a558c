/*
 * Declares the command-line arguments of the rule verbs, one function for each verb declared here.
 * Each function wraps the Command in a typed Fields builder that pairs record members with
 * argument ids, and listing and upserting take their scope words from one shared list.
 */
#include "commands/rules/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

namespace {

// Compared exactly: "Global" is not a scope.
std::vector<std::string> scopes() {
    return {"global", "agent", "space"};
}

}  // namespace

void rules_list_augment(Command& command) {
    Fields<RulesListArgs> f{command};
    // No default: an absent scope means no filter when listing.
    f.option(&RulesListArgs::scope, "scope").choices(scopes());
    f.flag(&RulesListArgs::all, "all").help("Include archived rules");
}

void rules_show_augment(Command& command) {
    Fields<RulesShowArgs> f{command};
    f.positional(&RulesShowArgs::id, "id").required().help("Rule id");
}

void rules_upsert_augment(Command& command) {
    Fields<RulesUpsertArgs> f{command};
    f.positional(&RulesUpsertArgs::id, "id").required().help("Stable rule id");
    f.option(&RulesUpsertArgs::title, "title");
    f.option(&RulesUpsertArgs::body, "body");
    // Not declared as conflicting with body; when both are given, the handler reads the file.
    f.option(&RulesUpsertArgs::body_file, "body_file").help("Read rule body from a file");
    f.option(&RulesUpsertArgs::scope, "scope").choices(scopes()).default_value("global");
    f.option(&RulesUpsertArgs::status, "status").choices({"draft", "active", "archived"}).default_value("active");
    f.option(&RulesUpsertArgs::agent_profile_id, "agent_profile_id").long_name("agent").help("Agent identity id");
    // Each of the two Space options names the other as its conflict.
    f.option(&RulesUpsertArgs::space, "space").conflicts_with("space_id").help("Space name or alias");
    f.option(&RulesUpsertArgs::space_id, "space_id").conflicts_with("space").help("Exact stored Space ID");
    // The range is advice: the handler sends any 64-bit value as given.
    f.option(&RulesUpsertArgs::priority, "priority").default_value("50").help("0-100, higher first");
    // Ids and long names cross here: `--tag` fills tags, one value for each use, while `--tags`
    // fills the single text tags_csv.
    f.option(&RulesUpsertArgs::tags, "tags").long_name("tag").help("Repeatable tag");
    f.option(&RulesUpsertArgs::tags_csv, "tags_csv").long_name("tags").help("Comma-separated tags");
}

void rules_delete_augment(Command& command) {
    Fields<RulesDeleteArgs> f{command};
    f.positional(&RulesDeleteArgs::id, "id").required().help("Rule id");
    f.flag(&RulesDeleteArgs::yes, "yes")
        .short_name('y')
        .visible_alias("force")
        .help("Delete without interactive confirmation");
}

}  // namespace tolv::cli
