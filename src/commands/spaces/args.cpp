/*
 * Declares the command-line arguments of the show, create, update, merge and delete verbs and
 * turns parsed matches into the records that handlers take. Each verb has a declare function that
 * registers arguments on a Command, and a read function that later fetches them from ArgMatches by
 * string id. Those ids are what ties the two halves together, so a renamed id has to change in the
 * group list, the argument, the rules that mention it and the reader. Arguments used by several
 * verbs sit in small helpers, which keeps their flags and ids the same across verbs.
 */
#include "commands/spaces/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

constexpr const char* kExactIdHelp = "Exact stored Space ID, including an empty or noncanonical ID";

// The positional REFERENCE and --space-id: one of the two, never both.
void add_space_reference(Command& command) {
    // The first rule refuses a command that names no space, the second one that names it twice:
    // `show work` and `show --space-id=ab12` pass, while plain `show` and `show work
    // --space-id=ab12` do not.
    command.arg(Arg::positional("reference")
                    .value_name("REFERENCE")
                    .required_unless_present("space_id")
                    .conflicts_with("space_id")
                    .help("Space name or alias"));
    // The conflict is stated on this side too, but the requirement is not: the rule on the
    // positional already covers the case where neither is given.
    command.arg(Arg::option("space_id").long_name("space-id").value_name("SPACE_ID").conflicts_with("reference").help(
        kExactIdHelp));
}

// Serves create and update alike. None of the three is required, so an option left out reads back
// as absent and can be told from one given with empty text.
void add_description_icon_rules(Command& command) {
    command.arg(Arg::option("description").long_name("description").value_name("DESCRIPTION"));
    command.arg(Arg::option("icon").long_name("icon").value_name("ICON"));
    // The id differs from the main flag here: the user types --rules or its alias --instructions,
    // while rules and readers ask for "instructions".
    command.arg(Arg::option("instructions")
                    .long_name("rules")
                    .visible_alias("instructions")
                    .value_name("INSTRUCTIONS")
                    .help("Optional space rules"));
}

// The help texts come from the caller because create adds links to a new space while update
// replaces the existing ones. Ids and flags are the same for both.
void add_sharing(Command& command, const char* names_help, const char* ids_help) {
    // append() collects repeated occurrences, so `--share-with a --share-with b` reads back as two
    // elements.
    command.arg(Arg::option("shared_space_ids").long_name("share-with").value_name("SHARED_SPACE_IDS").append().help(
        names_help));
    // Kept apart from --share-with because resolve_shared_space_ids looks names up but takes these
    // IDs without a lookup.
    command.arg(Arg::option("shared_exact_space_ids")
                    .long_name("share-with-id")
                    .value_name("SHARED_EXACT_SPACE_IDS")
                    .append()
                    .help(ids_help));
}

void add_retrieval_mode(Command& command) {
    // No default is declared, so leaving the option out stays distinct from choosing any of the
    // three modes.
    command.arg(Arg::option("default_retrieval_mode")
                    .long_name("retrieval-mode")
                    .value_name("DEFAULT_RETRIEVAL_MODE")
                    .choices({"strict", "shared", "all"})
                    .help("Default retrieval mode: strict, shared, or all"));
}

}  // namespace

void declare_spaces_show(Command& command) {
    // The group lists the id of each argument the verb registers, including those added by
    // helpers, so a new argument has to be entered here as well.
    command.group("SpacesShowArgs", {"reference", "space_id"});
    add_space_reference(command);
}

// Create has no existing space to point at, so add_space_reference is not used. Here "space_id" is
// the ID the new space is to receive, typed as --id or --key rather than --space-id.
void declare_spaces_create(Command& command) {
    command.group("SpacesCreateArgs", {"name", "space_id", "description", "icon", "instructions", "shared_space_ids",
                                       "shared_exact_space_ids", "default_retrieval_mode"});
    command.arg(Arg::positional("name").value_name("NAME").required().help("Display name"));
    command.arg(Arg::option("space_id").long_name("id").visible_alias("key").value_name("SPACE_ID").help(
        "Stable internal ID (cannot be changed later)"));
    add_description_icon_rules(command);
    add_sharing(command, "Share retrieval context with another space (repeatable)",
                "Share retrieval context with an exact stored Space ID (repeatable)");
    add_retrieval_mode(command);
}

// Only the choice of space is mandatory; each change is optional. The grammar also lets
// --share-with and --clear-shared, or --alias and --clear-aliases, through together, so code that
// consumes the record can meet both at once.
void declare_spaces_update(Command& command) {
    command.group("SpacesUpdateArgs",
                  {"reference", "space_id", "name", "description", "icon", "instructions", "shared_space_ids",
                   "shared_exact_space_ids", "clear_shared", "aliases", "remove_aliases", "clear_aliases",
                   "default_retrieval_mode"});
    add_space_reference(command);
    // The name is an option here, not a positional as in create, because the positional slot
    // already holds the reference to the space being changed.
    command.arg(Arg::option("name").long_name("name").value_name("NAME").help(
        "New display name; the stable internal ID/key is unchanged"));
    add_description_icon_rules(command);
    add_sharing(command, "Replace shared-space links with these spaces (repeatable)",
                "Replace shared-space links with these exact stored IDs (repeatable)");
    command.arg(Arg::flag("clear_shared").long_name("clear-shared").help("Remove all shared-space links"));
    command.arg(Arg::option("aliases").long_name("alias").value_name("ALIASES").append().help(
        "Add an alias that can resolve to this space (repeatable)"));
    command.arg(Arg::option("remove_aliases").long_name("remove-alias").value_name("REMOVE_ALIASES").append().help(
        "Remove one alias from this space (repeatable)"));
    command.arg(Arg::flag("clear_aliases").long_name("clear-aliases").help("Remove all aliases from this space"));
    add_retrieval_mode(command);
}

// Source and target are two independent pairs, each under the same one-or-the-other rule as
// add_space_reference. That helper cannot be reused because its ids are fixed and would serve just
// one pair.
void declare_spaces_merge(Command& command) {
    command.group("SpacesMergeArgs", {"source", "source_space_id", "into", "target_space_id", "dry_run", "force"});
    command.arg(Arg::positional("source")
                    .value_name("SOURCE")
                    .required_unless_present("source_space_id")
                    .conflicts_with("source_space_id")
                    .help("Source Space name or alias"));
    // The flag is --space-id as in the other verbs, but the value is stored under
    // "source_space_id", which is the id the reader must ask for.
    command.arg(Arg::option("source_space_id")
                    .long_name("space-id")
                    .value_name("SOURCE_SPACE_ID")
                    .conflicts_with("source")
                    .help("Exact source Space ID"));
    command.arg(Arg::option("into")
                    .long_name("into")
                    .value_name("INTO")
                    .required_unless_present("target_space_id")
                    .conflicts_with("target_space_id")
                    .help("Target Space name or alias"));
    command.arg(Arg::option("target_space_id")
                    .long_name("into-space-id")
                    .value_name("TARGET_SPACE_ID")
                    .conflicts_with("into")
                    .help("Exact target Space ID"));
    // No conflict with --force is declared: spaces_merge tests dry_run first, so giving both only
    // previews.
    command.arg(Arg::flag("dry_run").long_name("dry-run").help(
        "Preview moved records and conflicts without changing data"));
    command.arg(Arg::flag("force").long_name("force").short_name('f').help(
        "Apply the merge without an interactive prompt"));
}

void declare_spaces_delete(Command& command) {
    // The flags can be combined freely. spaces_delete looks at dry_run before force, so `--dry-run
    // --force` deletes nothing.
    command.group("SpacesDeleteArgs", {"reference", "space_id", "force", "dry_run", "purge_working_memory"});
    add_space_reference(command);
    command.arg(Arg::flag("force").long_name("force").short_name('f').help("Skip confirmation prompt"));
    command.arg(Arg::flag("dry_run").long_name("dry-run").help(
        "Show what would block deletion without deleting anything"));
    command.arg(Arg::flag("purge_working_memory")
                    .long_name("purge-working-memory")
                    .help("Also remove this space's Working Memory and archive when they are the only thing left"));
}

SpacesShowArgs read_spaces_show(const ArgMatches& matches) {
    // The braces fill the record in member order. Both members have the same type, so swapping the
    // two values, or the members in the header, would still compile and would treat a name as an
    // exact ID.
    return {matches.get_text("reference"), matches.get_text("space_id")};
}

SpacesCreateArgs read_spaces_create(const ArgMatches& matches) {
    SpacesCreateArgs args;
    // The field is a plain string, not an optional, which fits the grammar's required() rule on
    // this argument.
    args.name = required_text(matches, "name");
    args.space_id = matches.get_text("space_id");
    args.description = matches.get_text("description");
    args.icon = matches.get_text("icon");
    args.instructions = matches.get_text("instructions");
    args.shared_space_ids = matches.get_texts("shared_space_ids");
    args.shared_exact_space_ids = matches.get_texts("shared_exact_space_ids");
    args.default_retrieval_mode = matches.get_text("default_retrieval_mode");
    return args;
}

// Optional text keeps two cases apart: `--description=` gives an empty string, no option gives
// nothing. Lists have no such state, so an empty list just means that the option was not given.
SpacesUpdateArgs read_spaces_update(const ArgMatches& matches) {
    SpacesUpdateArgs args;
    args.reference = matches.get_text("reference");
    args.space_id = matches.get_text("space_id");
    args.name = matches.get_text("name");
    args.description = matches.get_text("description");
    args.icon = matches.get_text("icon");
    args.instructions = matches.get_text("instructions");
    args.shared_space_ids = matches.get_texts("shared_space_ids");
    args.shared_exact_space_ids = matches.get_texts("shared_exact_space_ids");
    args.clear_shared = required_flag(matches, "clear_shared");
    args.aliases = matches.get_texts("aliases");
    args.remove_aliases = matches.get_texts("remove_aliases");
    args.clear_aliases = required_flag(matches, "clear_aliases");
    args.default_retrieval_mode = matches.get_text("default_retrieval_mode");
    return args;
}

SpacesMergeArgs read_spaces_merge(const ArgMatches& matches) {
    SpacesMergeArgs args;
    // After a successful parse exactly one of source and source_space_id is set, and likewise one
    // of into and target_space_id. spaces_merge hands each pair to require_space_id on that
    // footing.
    args.source = matches.get_text("source");
    args.source_space_id = matches.get_text("source_space_id");
    args.into = matches.get_text("into");
    args.target_space_id = matches.get_text("target_space_id");
    args.dry_run = required_flag(matches, "dry_run");
    args.force = required_flag(matches, "force");
    return args;
}

SpacesDeleteArgs read_spaces_delete(const ArgMatches& matches) {
    SpacesDeleteArgs args;
    args.reference = matches.get_text("reference");
    args.space_id = matches.get_text("space_id");
    args.force = required_flag(matches, "force");
    args.dry_run = required_flag(matches, "dry_run");
    args.purge_working_memory = required_flag(matches, "purge_working_memory");
    return args;
}

}  // namespace tolv::cli
