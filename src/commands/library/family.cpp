// The `library` family: files, web pages, notes and other artifacts.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/named_subcommands.h"
#include "commands/library/args.h"

namespace tolv {
namespace {

constexpr std::string_view library_aliases[] = {"s", "lib", "l", "sources"};

// The run of a verb declared by name only whose handler is not built yet.
template <class Args>
constexpr auto not_built = cli::read_then_not_built<Args, cli::read_no_arguments<Args>>;

const cli::Verb verbs[] = {
    {"list", "", nullptr, not_built<cli::LibraryListArgs>},
    {"add", "", nullptr, not_built<cli::LibraryAddArgs>},
    {"save-attachment", "", nullptr, not_built<cli::LibrarySaveAttachmentArgs>},
    {"show", "", nullptr, not_built<cli::LibraryShowArgs>},
    {"read", "", nullptr, not_built<cli::LibraryReadArgs>},
    {"search", "", nullptr, not_built<cli::LibrarySearchArgs>},
    {"delete", "", nullptr, not_built<cli::LibraryDeleteArgs>},
    {"move", "", nullptr, not_built<cli::LibraryMoveArgs>},
    {"extract", "", nullptr, not_built<cli::LibraryExtractArgs>},
    {"search-chunks", "", nullptr, not_built<cli::LibrarySearchChunksArgs>},
    {"analyze", "", nullptr, not_built<cli::LibraryAnalyzeArgs>},
};

// `library` alone lists the first 20 artifacts with no filter and no Space of its own, as `list`
// would; the listing's handler is not built yet.
[[noreturn]] void list_not_built(const cli::LibraryListArgs&, Context& context) {
    context.not_built("library list");
}

void declare(cli::Command& command) {
    command.group("Library", {});
    cli::declare_verbs(command, verbs);
}

void run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        cli::LibraryListArgs defaults;
        defaults.limit = 20;
        list_not_built(defaults, context);
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family library_family;
const cli::Family library_family{"library", library_aliases, "Library \u2014 files, web pages, notes, and other artifacts (alias: s, lib, l)", "", cli::SubcommandNeed::Optional, declare, cli::Road::Client, run};

}  // namespace tolv
