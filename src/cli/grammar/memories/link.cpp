/*
 * Declares the four verbs under `memories link` and turns a finished parse back into a typed
 * record. The builder functions describe the arguments to the parser, and the reader functions
 * later fetch the values under the same string ids, so an id renamed in one half has to be renamed
 * in the other. link_augment_subcommands belongs before parsing; link_from_arg_matches comes after
 * it, picks the reader by verb name and returns its record as one alternative of the Link variant.
 * No link is created or changed here, as the code ends at collecting argument values.
 */
#include "cli/grammar/memories/link.h"

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {
namespace {

Command link_add_command() {
    Command add{"add"};
    // The ids in this group include space and space_id, which add_space_options declares further
    // down.
    add.group("MemLinkAddArgs", {"source_id", "target_id", "relation_type", "reason", "strength", "confidence",
                                 "bidirectional", "suggested", "space", "space_id"});
    add.arg(Arg::positional("source_id").required());
    add.arg(Arg::positional("target_id").required());
    // The id is relation_type although the user types --type; link_add_args_from_arg_matches looks
    // the value up by id, not by long name.
    add.arg(Arg::option("relation_type").long_name("type").required());
    add.arg(Arg::option("reason").long_name("reason"));
    // Strength and confidence carry defaults, which lets the reader use required_float on options
    // the user may leave out.
    add.arg(Arg::option("strength")
                .long_name("strength")
                .f64()
                .default_value(default_text(DefaultSlot::MemoriesLinkAddStrength)));
    add.arg(Arg::option("confidence")
                .long_name("confidence")
                .f64()
                .default_value(default_text(DefaultSlot::MemoriesLinkAddConfidence)));
    add.arg(Arg::flag("bidirectional").long_name("bidirectional"));
    add.arg(Arg::flag("suggested").long_name("suggested").help("Create as a suggested link instead of an active link"));
    add_space_options(add);
    add.about("Create or update a memory link");
    return add;
}

Command link_list_command() {
    Command list{"list"};
    list.group("MemLinkListArgs", {"memory_id", "direction", "relation_type", "status", "limit", "space", "space_id"});
    list.arg(Arg::positional("memory_id").required());
    // The defaults let the reader demand a value for options that may be omitted: `link list M`
    // yields direction "both" and status "active".
    list.arg(Arg::option("direction").long_name("direction").choices({"out", "in", "both"}).default_value("both"));
    list.arg(Arg::option("relation_type").long_name("type"));
    // No choices are declared, so other words get through the grammar, unlike --status of the
    // update verb.
    list.arg(Arg::option("status").long_name("status").default_value("active"));
    list.arg(Arg::option("limit").long_name("limit").short_name('n').u32().default_value(
        default_text(DefaultSlot::MemoriesLinkListLimit)));
    add_space_options(list);
    list.about("List memory links");
    return list;
}

Command link_update_command() {
    Command update{"update"};
    update.group("MemLinkUpdateArgs", {"relation_id", "relation_type", "reason", "strength", "confidence", "status"});
    update.arg(Arg::positional("relation_id").required());
    update.arg(Arg::option("relation_type").long_name("type"));
    update.arg(Arg::option("reason").long_name("reason"));
    // This verb declares no defaults, since a default would make an untouched property look like a
    // requested change.
    update.arg(Arg::option("strength").long_name("strength").f64());
    update.arg(Arg::option("confidence").long_name("confidence").f64());
    update.arg(Arg::option("status").long_name("status").choices({"active", "suggested", "dismissed", "deleted"}));
    update.about("Update a memory link");
    return update;
}

Command link_delete_command() {
    Command del{"delete"};
    del.group("MemLinkDeleteArgs", {"relation_id"});
    del.arg(Arg::positional("relation_id").required());
    del.about("Remove a memory link");
    return del;
}

MemLinkAddArgs link_add_args_from_arg_matches(const ArgMatches& matches) {
    MemLinkAddArgs args;
    args.source_id = required_text(matches, "source_id");
    args.target_id = required_text(matches, "target_id");
    args.relation_type = required_text(matches, "relation_type");
    args.reason = matches.get_text("reason");
    args.strength = required_float(matches, "strength");
    args.confidence = required_float(matches, "confidence");
    args.bidirectional = required_flag(matches, "bidirectional");
    args.suggested = required_flag(matches, "suggested");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

MemLinkListArgs link_list_args_from_arg_matches(const ArgMatches& matches) {
    MemLinkListArgs args;
    args.memory_id = required_text(matches, "memory_id");
    args.direction = required_text(matches, "direction");
    args.relation_type = matches.get_text("relation_type");
    args.status = required_text(matches, "status");
    args.limit = required_u32(matches, "limit");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

MemLinkUpdateArgs link_update_args_from_arg_matches(const ArgMatches& matches) {
    MemLinkUpdateArgs args;
    args.relation_id = required_text(matches, "relation_id");
    args.relation_type = matches.get_text("relation_type");
    args.reason = matches.get_text("reason");
    // get_float keeps absence apart from zero: `--strength 0` gives an optional holding 0.0, while
    // leaving the option out gives an empty one.
    args.strength = matches.get_float("strength");
    args.confidence = matches.get_float("confidence");
    args.status = matches.get_text("status");
    return args;
}

MemLinkDeleteArgs link_delete_args_from_arg_matches(const ArgMatches& matches) {
    return MemLinkDeleteArgs{required_text(matches, "relation_id")};
}

}  // namespace

void link_augment_subcommands(Command& link) {
    link.subcommand(link_add_command());
    link.subcommand(link_list_command());
    link.subcommand(link_update_command());
    link.subcommand(link_delete_command());
}

// A new verb needs its name here, a builder in link_augment_subcommands and a branch in
// link_from_arg_matches; without the branch it would end in the throw there.
bool link_has_subcommand(std::string_view name) {
    return name == "add" || name == "list" || name == "update" || name == "delete";
}

Link link_from_arg_matches(ArgMatches& matches) {
    auto [name, verb] = required_subcommand(matches);
    if (name == "add") {
        return link_add_args_from_arg_matches(verb);
    }
    if (name == "list") {
        return link_list_args_from_arg_matches(verb);
    }
    if (name == "update") {
        return link_update_args_from_arg_matches(verb);
    }
    if (name == "delete") {
        return link_delete_args_from_arg_matches(verb);
    }
    // This call has to throw, because no Link is left to return once the four names have failed to
    // match.
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
