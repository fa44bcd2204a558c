#include "commands/import/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void import_augment(Command& command) {
    command.group("ImportArgs", with_exclusion_ids({"path", "mode"}));
    command.arg(Arg::positional("path").value_name("PATH").required().help(
        "Path to a Vantorel Orvane backup folder or .zip created by `tolv export`. For ChatGPT, Claude, Google "
        "Takeout, DeepSeek, Alma, Raycast, or other conversation exports, use `tolv t import --file <path>`"));
    command.arg(Arg::option("mode")
                    .long_name("mode")
                    .value_name("MODE")
                    .choices({"merge", "skip", "overwrite"})
                    .default_value("merge")
                    .help("Merge mode for existing records"));
    add_exclusion_flags(command);
}

ImportArgs import_from_arg_matches(const ArgMatches& matches) {
    ImportArgs args;
    args.path = required_text(matches, "path");
    args.mode = required_text(matches, "mode");
    read_exclusion_flags(matches, args);
    return args;
}

}  // namespace tolv::cli
