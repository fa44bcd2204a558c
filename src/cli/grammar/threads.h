// Grammar of `threads`: declarations and the reader of its record.
#pragma once

#include <variant>

#include "cli/grammar/threads/browse_args.h"
#include "cli/grammar/threads/capture_args.h"
#include "cli/grammar/threads/distill_args.h"
#include "cli/grammar/threads/message_args.h"
#include "cli/grammar/threads/placement_args.h"
#include "cli/grammar/threads/save_args.h"
#include "cli/grammar/threads/sync_args.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// One alternative per subcommand, in declaration (and help) order.
using ThreadsCommand =
    std::variant<ThreadListArgs, ThreadSearchArgs, ThreadShowArgs, ThreadSaveArgs, ThreadSyncArgs, ThreadCaptureArgs,
                 ThreadCaptureWorkerArgs, ThreadImportArgs, ThreadCreateArgs, ThreadAppendArgs, ThreadDeleteArgs,
                 ThreadMoveArgs, ThreadTriageArgs, ThreadDistillArgs>;

struct Threads {
    ThreadsCommand command;
    bool operator==(const Threads&) const = default;
};

// Appends the fourteen subcommands (list, search, show, save, sync, capture, the hidden
// capture-worker, import, create, append, delete, move, triage, distill) with their arguments.
void threads_augment_subcommands(Command& command);

// Adds the family's argument group, arguments and subcommands to its top-level command.
void threads_augment(Command& command);
// Reads the family's record out of its matches; raises ReadError (cli/grammar/reading.h).
Threads threads_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
