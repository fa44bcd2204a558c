#include "commands/rules/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

namespace {

// Compared exactly: "Global" is not a scope.
std::vector<std::string> scopes() {
    return {"global", "agent", "space"};
}

}  // namespace

void rules_list_augment(Command& command) {
    command.group("RulesListArgs", {"scope", "all"});
    command.arg(Arg::option("scope").long_name("scope").value_name("SCOPE").choices(scopes()));
    command.arg(Arg::flag("all").long_name("all").help("Include archived rules"));
}

void rules_show_augment(Command& command) {
    command.group("RulesShowArgs", {"id"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Rule id"));
}

void rules_upsert_augment(Command& command) {
    command.group("RulesUpsertArgs", {"id", "title", "body", "body_file", "scope", "status", "agent_profile_id",
                                      "space", "space_id", "priority", "tags", "tags_csv"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Stable rule id"));
    command.arg(Arg::option("title").long_name("title").value_name("TITLE"));
    command.arg(Arg::option("body").long_name("body").value_name("BODY"));
    command.arg(
        Arg::option("body_file").long_name("body-file").value_name("BODY_FILE").help("Read rule body from a file"));
    command.arg(Arg::option("scope").long_name("scope").value_name("SCOPE").choices(scopes()).default_value("global"));
    command.arg(Arg::option("status")
                    .long_name("status")
                    .value_name("STATUS")
                    .choices({"draft", "active", "archived"})
                    .default_value("active"));
    command.arg(
        Arg::option("agent_profile_id").long_name("agent").value_name("AGENT_PROFILE_ID").help("Agent identity id"));
    command.arg(Arg::option("space")
                    .long_name("space")
                    .value_name("SPACE")
                    .conflicts_with("space_id")
                    .help("Space name or alias"));
    command.arg(Arg::option("space_id")
                    .long_name("space-id")
                    .value_name("SPACE_ID")
                    .conflicts_with("space")
                    .help("Exact stored Space ID"));
    // The range is advice: the handler sends any 64-bit value as given.
    command.arg(Arg::option("priority")
                    .long_name("priority")
                    .value_name("PRIORITY")
                    .i64()
                    .default_value("50")
                    .help("0-100, higher first"));
    command.arg(Arg::option("tags").long_name("tag").value_name("TAGS").append().help("Repeatable tag"));
    command.arg(Arg::option("tags_csv").long_name("tags").value_name("TAGS_CSV").help("Comma-separated tags"));
}

void rules_delete_augment(Command& command) {
    command.group("RulesDeleteArgs", {"id", "yes"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Rule id"));
    command.arg(Arg::flag("yes").long_name("yes").short_name('y').visible_alias("force").help(
        "Delete without interactive confirmation"));
}

RulesListArgs rules_list_args_from_arg_matches(const ArgMatches& matches) {
    RulesListArgs args;
    args.scope = matches.get_text("scope");
    args.all = required_flag(matches, "all");
    return args;
}

RulesShowArgs rules_show_args_from_arg_matches(const ArgMatches& matches) {
    return {required_text(matches, "id")};
}

RulesUpsertArgs rules_upsert_args_from_arg_matches(const ArgMatches& matches) {
    RulesUpsertArgs args;
    args.id = required_text(matches, "id");
    args.title = matches.get_text("title");
    args.body = matches.get_text("body");
    args.body_file = matches.get_text("body_file");
    args.scope = required_text(matches, "scope");
    args.status = required_text(matches, "status");
    args.agent_profile_id = matches.get_text("agent_profile_id");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.priority = required_int(matches, "priority");
    args.tags = matches.get_texts("tags");
    args.tags_csv = matches.get_text("tags_csv");
    return args;
}

RulesDeleteArgs rules_delete_args_from_arg_matches(const ArgMatches& matches) {
    RulesDeleteArgs args;
    args.id = required_text(matches, "id");
    args.yes = required_flag(matches, "yes");
    return args;
}

}  // namespace tolv::cli
