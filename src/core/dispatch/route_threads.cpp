/*
 * Maps each thread subcommand to its handler. The client, JSON flag and streams are read from the
 * context first, then the alternative held in the parsed command selects the lambda and provides
 * the arguments. The capture worker differs from its siblings in that it is not given the JSON
 * flag.
 */
#include "commands/threads/threads.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_threads(cli::Commands& command, DispatchContext& context) {
    // Fetched before the subcommand is looked at, so every thread verb, the capture worker
    // included, depends on the run's client being available.
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    // Overload resolution goes by the exact argument type, so the order of the lambdas does not
    // matter.
    std::visit(Overloaded{
                   [&](const cli::ThreadListArgs& a) { threads_list(a, c, j, io); },
                   [&](const cli::ThreadSearchArgs& a) { threads_search(a, c, j, io); },
                   [&](const cli::ThreadShowArgs& a) { threads_show(a, c, j, io); },
                   [&](const cli::ThreadSaveArgs& a) { threads_save(a, c, j, io); },
                   [&](const cli::ThreadSyncArgs& a) { threads_sync(a, c, j, io); },
                   [&](const cli::ThreadCaptureArgs& a) { threads_capture(a, c, j, io); },
                   // The worker runs detached and prints nothing a caller reads.
                   [&](const cli::ThreadCaptureWorkerArgs& a) { threads_capture_worker(a, c, io); },
                   [&](const cli::ThreadImportArgs& a) { threads_import(a, c, j, io); },
                   [&](const cli::ThreadCreateArgs& a) { threads_create(a, c, j, io); },
                   [&](const cli::ThreadAppendArgs& a) { threads_append(a, c, j, io); },
                   [&](const cli::ThreadDeleteArgs& a) { threads_delete(a, c, j, io); },
                   [&](const cli::ThreadMoveArgs& a) { threads_move(a, c, j, io); },
                   [&](const cli::ThreadTriageArgs& a) { threads_triage(a, c, j, io); },
                   [&](const cli::ThreadDistillArgs& a) { threads_distill(a, c, j, io); },
               },
               std::get<cli::Threads>(command).command);
}

}  // namespace tolv
