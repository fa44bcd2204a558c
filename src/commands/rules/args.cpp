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
    f.option(&RulesListArgs::scope, "scope").long_name("scope").value_name("SCOPE").choices(scopes());
    f.flag(&RulesListArgs::all, "all").long_name("all").help("Include archived rules");
}

void rules_show_augment(Command& command) {
    Fields<RulesShowArgs> f{command};
    f.positional(&RulesShowArgs::id, "id").value_name("ID").required().help("Rule id");
}

void rules_upsert_augment(Command& command) {
    Fields<RulesUpsertArgs> f{command};
    f.positional(&RulesUpsertArgs::id, "id").value_name("ID").required().help("Stable rule id");
    f.option(&RulesUpsertArgs::title, "title").long_name("title").value_name("TITLE");
    f.option(&RulesUpsertArgs::body, "body").long_name("body").value_name("BODY");
    f.option(&RulesUpsertArgs::body_file, "body_file")
        .long_name("body-file")
        .value_name("BODY_FILE")
        .help("Read rule body from a file");
    f.option(&RulesUpsertArgs::scope, "scope")
        .long_name("scope")
        .value_name("SCOPE")
        .choices(scopes())
        .default_value("global");
    f.option(&RulesUpsertArgs::status, "status")
        .long_name("status")
        .value_name("STATUS")
        .choices({"draft", "active", "archived"})
        .default_value("active");
    f.option(&RulesUpsertArgs::agent_profile_id, "agent_profile_id")
        .long_name("agent")
        .value_name("AGENT_PROFILE_ID")
        .help("Agent identity id");
    f.option(&RulesUpsertArgs::space, "space")
        .long_name("space")
        .value_name("SPACE")
        .conflicts_with("space_id")
        .help("Space name or alias");
    f.option(&RulesUpsertArgs::space_id, "space_id")
        .long_name("space-id")
        .value_name("SPACE_ID")
        .conflicts_with("space")
        .help("Exact stored Space ID");
    // The range is advice: the handler sends any 64-bit value as given.
    f.option(&RulesUpsertArgs::priority, "priority")
        .long_name("priority")
        .value_name("PRIORITY")
        .i64()
        .default_value("50")
        .help("0-100, higher first");
    f.option(&RulesUpsertArgs::tags, "tags").long_name("tag").value_name("TAGS").append().help("Repeatable tag");
    f.option(&RulesUpsertArgs::tags_csv, "tags_csv")
        .long_name("tags")
        .value_name("TAGS_CSV")
        .help("Comma-separated tags");
}

void rules_delete_augment(Command& command) {
    Fields<RulesDeleteArgs> f{command};
    f.positional(&RulesDeleteArgs::id, "id").value_name("ID").required().help("Rule id");
    f.flag(&RulesDeleteArgs::yes, "yes")
        .long_name("yes")
        .short_name('y')
        .visible_alias("force")
        .help("Delete without interactive confirmation");
}

}  // namespace tolv::cli
