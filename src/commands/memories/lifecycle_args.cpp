// The verbs of `memories` that end, mark or move memories: delete, archive, forget, deprecate,
// supersede, move, and the review of weak unit types.
#include "commands/memories/args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {
namespace {

Arg reason_option(std::string help) {
    return Arg::option("reason").long_name("reason").help(std::move(help));
}

}  // namespace

void declare_memories_delete(Command& del) {
    del.group("MemDeleteArgs", {"id", "force", "dry_run", "space", "space_id"});
    del.arg(Arg::positional("id").one_or_more().append().required().help("Memory id(s) to delete"));
    del.arg(Arg::flag("force").long_name("force").short_name('f').help("Skip the confirmation prompt"));
    del.arg(Arg::flag("dry_run").long_name("dry-run").help("Preview what would be deleted without making changes"));
    add_space_options(del, space_resolved_help);
}

MemDeleteArgs read_memories_delete(const ArgMatches& matches) {
    MemDeleteArgs args;
    args.id = matches.get_texts("id");
    args.force = required_flag(matches, "force");
    args.dry_run = required_flag(matches, "dry_run");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_archive(Command& archive) {
    archive.group("MemArchiveArgs", {"id", "reason", "space", "space_id"});
    archive.arg(Arg::positional("id").required().help("Memory id"));
    archive.arg(reason_option("Why this memory should be archived"));
    add_space_options(archive, space_resolved_help);
}

MemArchiveArgs read_memories_archive(const ArgMatches& matches) {
    MemArchiveArgs args;
    args.id = required_text(matches, "id");
    args.reason = matches.get_text("reason");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_forget(Command& forget) {
    forget.group("MemForgetArgs", {"id", "reason", "space_id", "force", "space"});
    forget.arg(Arg::positional("id").required().help("Memory id"));
    forget.arg(reason_option("Why this memory should be forgotten"));
    forget.arg(space_id_option());
    forget.arg(Arg::flag("force").long_name("force").short_name('f').help(
        "Required: forgetting hides from recall AND explicit by-id reads"));
    forget.arg(space_option(space_resolved_help));
}

MemForgetArgs read_memories_forget(const ArgMatches& matches) {
    MemForgetArgs args;
    args.id = required_text(matches, "id");
    args.reason = matches.get_text("reason");
    args.space_id = matches.get_text("space_id");
    args.force = required_flag(matches, "force");
    args.space = matches.get_text("space");
    return args;
}

void declare_memories_deprecate(Command& deprecate) {
    deprecate.group("MemDeprecateArgs", {"id", "reason", "replacement_memory_id", "space", "space_id"});
    deprecate.arg(Arg::positional("id").required());
    deprecate.arg(reason_option("Why this memory is no longer current"));
    deprecate.arg(Arg::option("replacement_memory_id")
                      .long_name("replacement")
                      .help("Newer memory that should replace this one"));
    add_space_options(deprecate);
}

MemDeprecateArgs read_memories_deprecate(const ArgMatches& matches) {
    MemDeprecateArgs args;
    args.id = required_text(matches, "id");
    args.reason = matches.get_text("reason");
    args.replacement_memory_id = matches.get_text("replacement_memory_id");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_supersede(Command& supersede) {
    supersede.group("MemSupersedeArgs", {"old_id", "new_id", "reason", "space", "space_id"});
    supersede.arg(Arg::positional("old_id").required());
    supersede.arg(Arg::positional("new_id").required());
    supersede.arg(reason_option("Why the newer memory replaces the older one"));
    add_space_options(supersede);
}

MemSupersedeArgs read_memories_supersede(const ArgMatches& matches) {
    MemSupersedeArgs args;
    args.old_id = required_text(matches, "old_id");
    args.new_id = required_text(matches, "new_id");
    args.reason = matches.get_text("reason");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_move(Command& move) {
    move.group("MemMoveArgs", {"id", "target_space", "target_space_id", "all_in_space", "all_in_space_id",
                               "exclude_memory_ids", "force", "dry_run", "space", "space_id"});
    move.arg(Arg::positional("id").one_or_more().append().help("Memory ID(s) to move"));
    add_bulk_move_options(move, "memory", "exclude_memory_ids");
}

MemMoveArgs read_memories_move(const ArgMatches& matches) {
    MemMoveArgs args;
    args.id = matches.get_texts("id");
    args.target_space = matches.get_text("target_space");
    args.target_space_id = matches.get_text("target_space_id");
    args.all_in_space = matches.get_text("all_in_space");
    args.all_in_space_id = matches.get_text("all_in_space_id");
    args.exclude_memory_ids = matches.get_texts("exclude_memory_ids");
    args.force = required_flag(matches, "force");
    args.dry_run = required_flag(matches, "dry_run");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_reclassify(Command& reclassify) {
    reclassify.group("MemReclassifyArgs", {"apply", "limit", "scan_limit", "full_scan", "min_confidence", "unit_types",
                                           "target_unit_types", "wait", "wait_timeout", "space", "space_id"});
    reclassify.arg(Arg::flag("apply").long_name("apply").help(
        "Apply high-confidence metadata-only type fixes. Default is dry-run"));
    reclassify.arg(Arg::option("limit")
                       .long_name("limit")
                       .u32()
                       .default_value("50")
                       .help("Maximum candidate memories to review (default: 50)"));
    reclassify.arg(Arg::option("scan_limit")
                       .long_name("scan-limit")
                       .u32()
                       .default_value("250")
                       .help("Maximum weakly typed memories to scan (default: 250)"));
    reclassify.arg(Arg::flag("full_scan")
                       .long_name("full-scan")
                       .help("Use the maximum bounded scan window (limit=500, scan-limit=5000)"));
    reclassify.arg(Arg::option("min_confidence")
                       .long_name("min-confidence")
                       .f64()
                       .default_value("0.78")
                       .help("Minimum classifier confidence before apply (default: 0.78)"));
    reclassify.arg(Arg::option("unit_types")
                       .long_name("unit-type")
                       .append()
                       .help("Current unit_type to scan (repeatable). Defaults to fact, decision, learning"));
    reclassify.arg(Arg::option("target_unit_types")
                       .long_name("target-type")
                       .append()
                       .help("Classifier target unit_type to preview/apply (repeatable)"));
    reclassify.arg(
        Arg::flag("wait").long_name("wait").help("Wait for the background review result and print its Feed summary"));
    reclassify.arg(Arg::option("wait_timeout")
                       .long_name("wait-timeout")
                       .f64()
                       .default_value("120")
                       .help("Seconds to wait for --wait before returning (default: 120)"));
    add_space_options(reclassify);
}

MemReclassifyArgs read_memories_reclassify(const ArgMatches& matches) {
    MemReclassifyArgs args;
    args.apply = required_flag(matches, "apply");
    args.limit = required_u32(matches, "limit");
    args.scan_limit = required_u32(matches, "scan_limit");
    args.full_scan = required_flag(matches, "full_scan");
    args.min_confidence = required_float(matches, "min_confidence");
    args.unit_types = matches.get_texts("unit_types");
    args.target_unit_types = matches.get_texts("target_unit_types");
    args.wait = required_flag(matches, "wait");
    args.wait_timeout = required_float(matches, "wait_timeout");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
