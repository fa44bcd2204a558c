// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/threads.h"
#include "commands/threads/threads.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view threads_aliases[] = {"t"};

void threads_run(cli::ArgMatches& matches, Context& context) {
    const cli::Threads record = cli::threads_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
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
               record.command);
}

}  // namespace

extern const cli::Family threads_family;
const cli::Family threads_family{"threads", threads_aliases, "Thread operations (list/search/show)", "", cli::SubcommandNeed::Required, cli::threads_augment, cli::Road::Client, threads_run};

}  // namespace tolv
