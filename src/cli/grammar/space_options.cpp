/*
 * Builds the options that pick a source or target Space, including those for bulk moves. Conflicts
 * and requirements are attached to the declarations, so the parser can enforce them before a
 * record is read.
 */
#include "cli/grammar/space_options.h"

namespace tolv::cli {

Arg space_option(std::string help) {
    Arg arg = named_option("space");
    if (!help.empty()) {
        arg.help(std::move(help));
    }
    return arg;
}

Arg space_id_option(std::string help) {
    Arg arg = named_option("space_id");
    if (!help.empty()) {
        arg.help(std::move(help));
    }
    return arg;
}

// Together with the conflict, this demands exactly one of `--to-space` and `--to-space-id`.
Arg target_space_option() {
    return Arg::option("target_space")
        .long_name("to-space")
        .required_unless_present("target_space_id")
        .conflicts_with("target_space_id")
        .help("Target Space name or alias");
}

Arg target_space_id_option() {
    return Arg::option("target_space_id")
        .long_name("to-space-id")
        .conflicts_with("target_space")
        .help("Exact target Space ID");
}

Arg all_in_space_option(const std::string& noun) {
    return named_option("all_in_space").help("Move every " + noun + " in this source space");
}

Arg all_in_space_id_option(const std::string& noun) {
    return named_option("all_in_space_id")
        .conflicts_with("all_in_space")
        .help("Move every " + noun + " in this exact source Space ID");
}

Arg exclude_option(const std::string& noun, std::string exclude_id) {
    std::string keep_help = noun + " ID to keep when using --all-in-space (repeatable)";
    // Capitalizes the first letter by ASCII arithmetic: 'm' (109) becomes 'M' (77), so "memory"
    // opens the help as "Memory". `noun` must therefore start with a lowercase ASCII letter.
    keep_help[0] = static_cast<char>(keep_help[0] - 'a' + 'A');
    return Arg::option(std::move(exclude_id)).long_name("exclude").append().help(std::move(keep_help));
}

}  // namespace tolv::cli
