/*
 * Adds the arguments of `import` to a parser command through one `Fields` object: a required path,
 * a mode limited to three words with "merge" as the default, and the flags that
 * `add_exclusion_flags` declares.
 */
#include "commands/import/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void import_augment(Command& command) {
    Fields<ImportArgs> f{command};
    f.positional(&ImportArgs::path, "path")
        .required()
        .help(
            "Path to a Vantorel Orvane backup folder or .zip created by `tolv export`. For ChatGPT, Claude, Google "
            "Takeout, DeepSeek, Alma, Raycast, or other conversation exports, use `tolv t import --file <path>`");
    f.option(&ImportArgs::mode, "mode")
        .choices({"merge", "skip", "overwrite"})
        .default_value("merge")
        .help("Merge mode for existing records");
    add_exclusion_flags(f);
}

}  // namespace tolv::cli
