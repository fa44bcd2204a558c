#include "commands/entities/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

Arg force_flag(std::string help) {
    return Arg::flag("force").short_name('f').long_name("force").help(std::move(help));
}

}  // namespace

void declare_entity_timestamp_repair(Command& repair) {
    repair.group("EntityTimestampRepairArgs", {"limit", "force"});
    repair.arg(Arg::option("limit")
                   .short_name('n')
                   .long_name("limit")
                   .value_name("LIMIT")
                   .u16()
                   .range(1, 200)
                   .default_value("50")
                   .help("Maximum proven timestamp-wrapper entities in this repair wave"));
    repair.arg(force_flag("Apply deletion of the exact ids returned by a fresh preview"));
}

EntityTimestampRepairArgs read_entity_timestamp_repair(const ArgMatches& matches) {
    // The declared range keeps the limit within 16 bits.
    return EntityTimestampRepairArgs{static_cast<std::uint16_t>(required_int(matches, "limit")),
                                     matches.get_flag("force")};
}

void declare_entity_delete(Command& del) {
    del.group("EntityDeleteArgs", {"id", "force"});
    del.arg(Arg::positional("id").value_name("ID").required().help("Entity id to delete"));
    del.arg(force_flag("Apply the deletion. Without this flag, only an impact preview is shown"));
}

EntityDeleteArgs read_entity_delete(const ArgMatches& matches) {
    return EntityDeleteArgs{required_text(matches, "id"), matches.get_flag("force")};
}

void declare_entity_merge(Command& merge) {
    merge.group("EntityMergeArgs", {"source_id", "target_id", "force"});
    merge.arg(Arg::positional("source_id").value_name("SOURCE_ID").required().help("Entity id that will be removed"));
    merge.arg(Arg::option("target_id")
                  .long_name("into")
                  .value_name("TARGET_ENTITY_ID")
                  .required()
                  .help("Entity id that will remain"));
    merge.arg(force_flag("Apply the merge. Without this flag, only an impact preview is shown"));
}

EntityMergeArgs read_entity_merge(const ArgMatches& matches) {
    return EntityMergeArgs{required_text(matches, "source_id"), required_text(matches, "target_id"),
                           matches.get_flag("force")};
}

}  // namespace tolv::cli
