/*
 * Declares the three `entities` subcommands and reads the chosen one into the matching alternative
 * of EntitiesCommand. Each declaration takes its force flag from one helper, so `-f` and `--force`
 * are spelled alike throughout. The readers then find that flag under the same id, and leaving it
 * out gives false, the preview case.
 */
#include "cli/grammar/entities.h"

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Only the help text varies between callers; the id "force" is what entities_from_arg_matches
// looks up.
Arg force_flag(std::string help) {
    return Arg::flag("force").short_name('f').long_name("force").help(std::move(help));
}

Command repair_timestamps_declaration() {
    Command repair{"repair-timestamps"};
    repair.group("EntityTimestampRepairArgs", {"limit", "force"});
    // The bounds 1 and 200 keep the value well inside 16 bits. The default comes from the shared
    // table as the text "50", and EntityTimestampRepairArgs repeats that number as its own initial
    // value.
    repair.arg(Arg::option("limit")
                   .short_name('n')
                   .long_name("limit")
                   .value_name("LIMIT")
                   .u16()
                   .range(1, 200)
                   .default_value(default_text(DefaultSlot::EntitiesRepairTimestampsLimit))
                   .help("Maximum proven timestamp-wrapper entities in this repair wave"));
    repair.arg(force_flag("Apply deletion of the exact ids returned by a fresh preview"));
    repair.about("Preview or remove raw message timestamp wrappers from the graph");
    return repair;
}

Command delete_declaration() {
    Command del{"delete"};
    del.group("EntityDeleteArgs", {"id", "force"});
    del.arg(Arg::positional("id").value_name("ID").required().help("Entity id to delete"));
    del.arg(force_flag("Apply the deletion. Without this flag, only an impact preview is shown"));
    del.about("Preview or delete an entity while preserving its memories");
    return del;
}

Command merge_declaration() {
    Command merge{"merge"};
    merge.group("EntityMergeArgs", {"source_id", "target_id", "force"});
    merge.arg(Arg::positional("source_id").value_name("SOURCE_ID").required().help("Entity id that will be removed"));
    // The id and the typed name differ: the user writes `--into`, the reader asks for `target_id`.
    // It is an option although required, which makes the surviving entity explicit.
    merge.arg(Arg::option("target_id")
                  .long_name("into")
                  .value_name("TARGET_ENTITY_ID")
                  .required()
                  .help("Entity id that will remain"));
    merge.arg(force_flag("Apply the merge. Without this flag, only an impact preview is shown"));
    merge.about("Preview or merge one entity into another");
    return merge;
}

}  // namespace

void entities_augment(Command& command) {
    command.group("Entities", {});
    command.subcommand(repair_timestamps_declaration());
    command.subcommand(delete_declaration());
    command.subcommand(merge_declaration());
}

EntitiesCommand entities_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "repair-timestamps") {
        // The cast to uint16 loses nothing, because the declaration limits the value to 200.
        return EntitiesCommand{
            EntityTimestampRepairArgs{static_cast<std::uint16_t>(required_int(sub, "limit")), sub.get_flag("force")}};
    }
    if (name == "delete") {
        return EntitiesCommand{EntityDeleteArgs{required_text(sub, "id"), sub.get_flag("force")}};
    }
    if (name == "merge") {
        // The order follows the struct's fields: `merge a --into b` gives source "a", target "b"
        // and force false. Swapping the two texts would still compile and would remove the wrong
        // entity.
        return EntitiesCommand{
            EntityMergeArgs{required_text(sub, "source_id"), required_text(sub, "target_id"), sub.get_flag("force")}};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
