/*
 * Declares and reads the five `memories` subcommands that retire memories or replace them. Each
 * has an augment function that registers argument ids and a reader that fetches the same ids into
 * its record, so the pairs must change together. The flags and optional texts are only recorded
 * here, and acting on them is left to the handlers.
 */
#include "cli/grammar/memories/lifecycle.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {
namespace {

// Keeps the id and the long name the same for the four subcommands that take a reason, while each
// supplies its own help text. `delete` takes none.
Arg reason_option(std::string help) {
    return Arg::option("reason").long_name("reason").help(std::move(help));
}

}  // namespace

void mem_delete_augment(Command& del) {
    // The group names its members by argument id, including the two Space ids that
    // add_space_options supplies further down. An argument added or renamed here belongs in this
    // list too.
    del.group("MemDeleteArgs", {"id", "force", "dry_run", "space", "space_id"});
    // The only one of the five that accepts several ids: `memories delete a b` fills the record
    // with {"a", "b"}.
    del.arg(Arg::positional("id").one_or_more().append().required().help("Memory id(s) to delete"));
    del.arg(Arg::flag("force").long_name("force").short_name('f').help("Skip the confirmation prompt"));
    del.arg(Arg::flag("dry_run").long_name("dry-run").help("Preview what would be deleted without making changes"));
    add_space_options(del, space_resolved_help);
}

void mem_archive_augment(Command& archive) {
    archive.group("MemArchiveArgs", {"id", "reason", "space", "space_id"});
    archive.arg(Arg::positional("id").required().help("Memory id"));
    archive.arg(reason_option("Why this memory should be archived"));
    add_space_options(archive, space_resolved_help);
}

void mem_forget_augment(Command& forget) {
    forget.group("MemForgetArgs", {"id", "reason", "space_id", "force", "space"});
    forget.arg(Arg::positional("id").required().help("Memory id"));
    forget.arg(reason_option("Why this memory should be forgotten"));
    // The two Space options are added one by one because `--force` stands between them in this
    // subcommand's order. The add_space_options call used by the others adds the pair together.
    forget.arg(space_id_option());
    // Parsing succeeds without the flag even though the help calls it required. The reader then
    // records false, and the refusal comes from the handler. In `delete` the same `-f` means
    // something else, namely skipping the prompt.
    forget.arg(Arg::flag("force").long_name("force").short_name('f').help(
        "Required: forgetting hides from recall AND explicit by-id reads"));
    forget.arg(space_option(space_resolved_help));
}

void mem_deprecate_augment(Command& deprecate) {
    deprecate.group("MemDeprecateArgs", {"id", "reason", "replacement_memory_id", "space", "space_id"});
    deprecate.arg(Arg::positional("id").required());
    deprecate.arg(reason_option("Why this memory is no longer current"));
    // Optional, so a memory can be deprecated with no successor. The typed name is the shorter
    // `--replacement`.
    deprecate.arg(Arg::option("replacement_memory_id")
                      .long_name("replacement")
                      .help("Newer memory that should replace this one"));
    add_space_options(deprecate);
}

void mem_supersede_augment(Command& supersede) {
    supersede.group("MemSupersedeArgs", {"old_id", "new_id", "reason", "space", "space_id"});
    // Position alone tells the two ids apart, so the old one must be declared before the new one:
    // `supersede a b` replaces a with b.
    supersede.arg(Arg::positional("old_id").required());
    supersede.arg(Arg::positional("new_id").required());
    supersede.arg(reason_option("Why the newer memory replaces the older one"));
    add_space_options(supersede);
}

MemDeleteArgs mem_delete_args_from_arg_matches(const ArgMatches& matches) {
    MemDeleteArgs args;
    // Read as a list, whereas the other four readers take required texts for their ids.
    args.id = matches.get_texts("id");
    args.force = required_flag(matches, "force");
    args.dry_run = required_flag(matches, "dry_run");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

MemArchiveArgs mem_archive_args_from_arg_matches(const ArgMatches& matches) {
    MemArchiveArgs args;
    args.id = required_text(matches, "id");
    args.reason = matches.get_text("reason");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

MemForgetArgs mem_forget_args_from_arg_matches(const ArgMatches& matches) {
    MemForgetArgs args;
    args.id = required_text(matches, "id");
    args.reason = matches.get_text("reason");
    args.space_id = matches.get_text("space_id");
    // An absent flag gives false rather than an error.
    args.force = required_flag(matches, "force");
    args.space = matches.get_text("space");
    return args;
}

MemDeprecateArgs mem_deprecate_args_from_arg_matches(const ArgMatches& matches) {
    MemDeprecateArgs args;
    args.id = required_text(matches, "id");
    args.reason = matches.get_text("reason");
    // Empty when `--replacement` was not given.
    args.replacement_memory_id = matches.get_text("replacement_memory_id");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

MemSupersedeArgs mem_supersede_args_from_arg_matches(const ArgMatches& matches) {
    MemSupersedeArgs args;
    // Both ids are declared as required. Nothing here compares them, so the same id given twice
    // still produces a record.
    args.old_id = required_text(matches, "old_id");
    args.new_id = required_text(matches, "new_id");
    args.reason = matches.get_text("reason");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
