/*
 * Hands each file-system style subcommand to its own handler with the run's client, the JSON flag
 * and the streams.
 */
#include "commands/fs/fs.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_fs(cli::Commands& command, DispatchContext& context) {
    // Taken by reference from the context, so the client must outlive the handler call; it does,
    // as the context belongs to `run_command`.
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    // `FsCapabilities` is matched by type alone, and its handler gets no arguments.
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
               std::get<cli::Fs>(command).command);
}

}  // namespace tolv
