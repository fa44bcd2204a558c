/*
 * Declares the `library` subcommands from one table of names and reads the chosen one back through
 * that same table.
 */
#include "cli/grammar/library.h"

#include "cli/grammar/named_subcommands.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Same order as the alternatives of LibraryCommand. A new subcommand needs an entry in both, at
// the same position.
constexpr SubcommandNames<11> names{"list",   "add",  "save-attachment", "show",          "read",   "search",
                                    "delete", "move", "extract",         "search-chunks", "analyze"};

}  // namespace

void library_augment(Command& command) {
    command.group("Library", {});
    declare_named_subcommands(command, names);
}

bool library_has_subcommand(std::string_view name) {
    return names_contain(names, name);
}

Library library_from_arg_matches(ArgMatches& matches) {
    Library library;
    const std::string* name = matches.subcommand_name();
    // The null test must come first, since the name is dereferenced next. No name leaves `command`
    // empty, which stands for the default listing.
    if (name == nullptr || !library_has_subcommand(*name)) {
        return library;
    }
    auto [chosen, sub_matches] = required_subcommand(matches);
    library.command = variant_for_name<LibraryCommand>(names, chosen);
    return library;
}

}  // namespace tolv::cli
