#include "commands/export/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void export_augment(Command& command) {
    command.group("ExportArgs", with_exclusion_ids({"path", "no_zip", "overwrite"}));
    command.arg(Arg::positional("path").value_name("PATH").required().help("Target export directory or .zip path"));
    command.arg(Arg::flag("no_zip").long_name("no-zip").help("Export as folder (no zip)"));
    command.arg(Arg::flag("overwrite").long_name("overwrite").help("Overwrite existing export path"));
    add_exclusion_flags(command);
}

ExportArgs export_from_arg_matches(const ArgMatches& matches) {
    ExportArgs args;
    args.path = required_text(matches, "path");
    args.no_zip = required_flag(matches, "no_zip");
    args.overwrite = required_flag(matches, "overwrite");
    read_exclusion_flags(matches, args);
    return args;
}

}  // namespace tolv::cli
