/*
 * Declares the arguments of the three entity verbs, tying each record member to an argument id,
 * its option spelling and its help text. The shared `force_flag` gives the verbs the same
 * -f/--force, while each one supplies its own help.
 */
#include "commands/entities/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {
namespace {

Arg force_flag(std::string help) {
    return Arg::flag("force").short_name('f').long_name("force").help(std::move(help));
}

}  // namespace

// The parser's default is text and the range bounds what a user may type, so a limit of 0 or 201
// falls outside it.
void declare_entity_timestamp_repair(Fields<EntityTimestampRepairArgs>& f) {
    f.option(&EntityTimestampRepairArgs::limit, "limit")
        .short_name('n')
        .range(1, 200)
        .default_value("50")
        .help("Maximum proven timestamp-wrapper entities in this repair wave");
    f.arg(&EntityTimestampRepairArgs::force, force_flag("Apply deletion of the exact ids returned by a fresh preview"));
}

void declare_entity_delete(Fields<EntityDeleteArgs>& f) {
    f.positional(&EntityDeleteArgs::id, "id").required().help("Entity id to delete");
    f.arg(&EntityDeleteArgs::force,
          force_flag("Apply the deletion. Without this flag, only an impact preview is shown"));
}

void declare_entity_merge(Fields<EntityMergeArgs>& f) {
    f.positional(&EntityMergeArgs::source_id, "source_id").required().help("Entity id that will be removed");
    // The id stays "target_id", but the user types `--into`.
    f.option(&EntityMergeArgs::target_id, "target_id")
        .long_name("into")
        .value_name("TARGET_ENTITY_ID")
        .required()
        .help("Entity id that will remain");
    f.arg(&EntityMergeArgs::force, force_flag("Apply the merge. Without this flag, only an impact preview is shown"));
}

}  // namespace tolv::cli
