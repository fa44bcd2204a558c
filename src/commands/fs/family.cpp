// The `fs` family: the store seen as files, for agents and scripts.
#include "cli/family.h"
#include "cli/grammar/named_subcommands.h"
#include "commands/fs/args.h"

namespace tolv {
namespace {

// The run of a verb declared by name only whose handler is not built yet.
template <class Args>
constexpr auto not_built = cli::read_then_not_built<Args, cli::read_no_arguments<Args>>;

const cli::Verb verbs[] = {
    {"capabilities", "", nullptr, not_built<cli::FsCapabilities>},
    {"ls", "", nullptr, not_built<cli::FsLsArgs>},
    {"cat", "", nullptr, not_built<cli::FsCatArgs>},
    {"stat", "", nullptr, not_built<cli::FsStatArgs>},
    {"find", "", nullptr, not_built<cli::FsFindArgs>},
    {"grep", "", nullptr, not_built<cli::FsGrepArgs>},
    {"recall", "", nullptr, not_built<cli::FsRecallArgs>},
    {"write", "", nullptr, not_built<cli::FsWriteArgs>},
    {"rm", "", nullptr, not_built<cli::FsRmArgs>},
};

void declare(cli::Command& command) {
    command.group("Fs", {});
    cli::declare_verbs(command, verbs);
}

void run(cli::ArgMatches& matches, Context& context) {
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family fs_family;
const cli::Family fs_family{"fs", {}, "Vantorel FS for agents and scripts (ls/cat/find/grep/recall/stat/capabilities)", "", cli::SubcommandNeed::Required, declare, cli::Road::Client, run};

}  // namespace tolv
