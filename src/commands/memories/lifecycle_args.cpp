// The verbs of `memories` that end, mark or move memories: delete, archive, forget, deprecate,
// supersede, move, and the review of weak unit types.
#include "cli/grammar/space_options.h"
#include "commands/memories/args.h"

namespace tolv::cli {
namespace {

// Gives archive, forget, deprecate and supersede the same option name with their own help. The
// result is not tied to a field yet; each caller binds it with `f.arg`.
Arg reason_option(std::string help) {
    return named_option("reason").help(std::move(help));
}

}  // namespace

// Nothing here makes the two flags exclusive, so both can arrive set in one command.
void declare_memories_delete(Fields<MemDeleteArgs>& f) {
    f.positional(&MemDeleteArgs::id, "id").one_or_more().required().help("Memory id(s) to delete");
    f.flag(&MemDeleteArgs::force, "force").short_name('f').help("Skip the confirmation prompt");
    f.flag(&MemDeleteArgs::dry_run, "dry_run").help("Preview what would be deleted without making changes");
    add_space_options(f, space_resolved_help);
}

void declare_memories_archive(Fields<MemArchiveArgs>& f) {
    f.positional(&MemArchiveArgs::id, "id").required().help("Memory id");
    f.arg(&MemArchiveArgs::reason, reason_option("Why this memory should be archived"));
    add_space_options(f, space_resolved_help);
}

// The Space options are declared one by one instead of with add_space_options, which lets the
// force flag stand between them.
void declare_memories_forget(Fields<MemForgetArgs>& f) {
    f.positional(&MemForgetArgs::id, "id").required().help("Memory id");
    f.arg(&MemForgetArgs::reason, reason_option("Why this memory should be forgotten"));
    f.arg(&MemForgetArgs::space_id, space_id_option());
    // The parser itself accepts a command without this flag; memories_forget then refuses it with
    // confirmation_required before it builds the request path.
    f.flag(&MemForgetArgs::force, "force")
        .short_name('f')
        .help("Required: forgetting hides from recall AND explicit by-id reads");
    f.arg(&MemForgetArgs::space, space_option(space_resolved_help));
}

void declare_memories_deprecate(Fields<MemDeprecateArgs>& f) {
    f.positional(&MemDeprecateArgs::id, "id").required();
    f.arg(&MemDeprecateArgs::reason, reason_option("Why this memory is no longer current"));
    // Typed as --replacement but sent as replacement_memory_id; when absent, the key is left out
    // of the body.
    f.option(&MemDeprecateArgs::replacement_memory_id, "replacement_memory_id")
        .long_name("replacement")
        .help("Newer memory that should replace this one");
    add_space_options(f);
}

// The order of the positionals carries the meaning: `supersede A B` posts to the path of A with B
// as newer_memory_id, so swapping these lines would mark the newer memory.
void declare_memories_supersede(Fields<MemSupersedeArgs>& f) {
    f.positional(&MemSupersedeArgs::old_id, "old_id").required();
    f.positional(&MemSupersedeArgs::new_id, "new_id").required();
    f.arg(&MemSupersedeArgs::reason, reason_option("Why the newer memory replaces the older one"));
    add_space_options(f);
}

// Unlike in delete, the ids are not marked required. The exclusions are bound to this struct's own
// field through the member pointer.
void declare_memories_move(Fields<MemMoveArgs>& f) {
    f.positional(&MemMoveArgs::id, "id").one_or_more().help("Memory ID(s) to move");
    add_bulk_move_options(f, "memory", "exclude_memory_ids", &MemMoveArgs::exclude_memory_ids);
}

// The defaults of limit, scan_limit, min_confidence and wait_timeout are repeated in their help
// texts, so a change to one must be made in both places.
void declare_memories_reclassify(Fields<MemReclassifyArgs>& f) {
    f.flag(&MemReclassifyArgs::apply, "apply")
        .help("Apply high-confidence metadata-only type fixes. Default is dry-run");
    f.option(&MemReclassifyArgs::limit, "limit")
        .default_value("50")
        .help("Maximum candidate memories to review (default: 50)");
    f.option(&MemReclassifyArgs::scan_limit, "scan_limit")
        .default_value("250")
        .help("Maximum weakly typed memories to scan (default: 250)");
    // Sets only its own field: with this flag alone, limit still parses as 50 and scan_limit as
    // 250, so the larger window is not applied by these declarations.
    f.flag(&MemReclassifyArgs::full_scan, "full_scan")
        .help("Use the maximum bounded scan window (limit=500, scan-limit=5000)");
    f.option(&MemReclassifyArgs::min_confidence, "min_confidence")
        .default_value("0.78")
        .help("Minimum classifier confidence before apply (default: 0.78)");
    // No default is declared, so the three types named in the help are not filled in here.
    f.option(&MemReclassifyArgs::unit_types, "unit_types")
        .long_name("unit-type")
        .help("Current unit_type to scan (repeatable). Defaults to fact, decision, learning");
    f.option(&MemReclassifyArgs::target_unit_types, "target_unit_types")
        .long_name("target-type")
        .help("Classifier target unit_type to preview/apply (repeatable)");
    f.flag(&MemReclassifyArgs::wait, "wait").help("Wait for the background review result and print its Feed summary");
    // Has a value even without the wait flag, since the two are declared independently.
    f.option(&MemReclassifyArgs::wait_timeout, "wait_timeout")
        .default_value("120")
        .help("Seconds to wait for --wait before returning (default: 120)");
    add_space_options(f);
}

}  // namespace tolv::cli
