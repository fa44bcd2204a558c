// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/fs.h"
#include "commands/fs/fs.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void fs_run(cli::ArgMatches& matches, Context& context) {
    const cli::Fs record = cli::fs_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    std::visit(Overloaded{
                   [&](const cli::FsCapabilities&) { fs_capabilities(c, j, io); },
                   [&](const cli::FsLsArgs& a) { fs_ls(a, c, j, io); },
                   [&](const cli::FsCatArgs& a) { fs_cat(a, c, j, io); },
                   [&](const cli::FsStatArgs& a) { fs_stat(a, c, j, io); },
                   [&](const cli::FsFindArgs& a) { fs_find(a, c, j, io); },
                   [&](const cli::FsGrepArgs& a) { fs_grep(a, c, j, io); },
                   [&](const cli::FsRecallArgs& a) { fs_recall(a, c, j, io); },
                   [&](const cli::FsWriteArgs& a) { fs_write(a, c, j, io); },
                   [&](const cli::FsRmArgs& a) { fs_rm(a, c, j, io); },
               },
               record.command);
}

}  // namespace

extern const cli::Family fs_family;
const cli::Family fs_family{"fs", {}, "Vantorel FS for agents and scripts (ls/cat/find/grep/recall/stat/capabilities)", "", cli::SubcommandNeed::Required, cli::fs_augment, cli::Road::Client, fs_run};

}  // namespace tolv
