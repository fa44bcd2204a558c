// The `threads` family: the records of its verbs and the entry points of its handlers.
//
// A handler takes its verb's record and the run's Context, and is named in the verb table of
// `family.cpp` through `cli::handler<handler>`, which declares the record's arguments and fills the
// record from them.
#pragma once

#include "commands/threads/args_browse.h"
#include "commands/threads/args_distill.h"
#include "commands/threads/args_messages.h"
#include "commands/threads/args_placement.h"
#include "commands/threads/args_sessions.h"

#include <span>
#include <string>

#include "core/output/json_output.h"

namespace tolv {

class Context;

void threads_list(const cli::ThreadListArgs& args, Context& context);
void threads_search(const cli::ThreadSearchArgs& args, Context& context);
void threads_show(const cli::ThreadShowArgs& args, Context& context);
void threads_create(const cli::ThreadCreateArgs& args, Context& context);
void threads_append(const cli::ThreadAppendArgs& args, Context& context);
void threads_delete(const cli::ThreadDeleteArgs& args, Context& context);
void threads_move(const cli::ThreadMoveArgs& args, Context& context);
void threads_import(const cli::ThreadImportArgs& args, Context& context);
void threads_save(const cli::ThreadSaveArgs& args, Context& context);
void threads_sync(const cli::ThreadSyncArgs& args, Context& context);
void threads_capture(const cli::ThreadCaptureArgs& args, Context& context);
void threads_capture_worker(const cli::ThreadCaptureWorkerArgs& args, Context& context);
void threads_triage(const cli::ThreadTriageArgs& args, Context& context);
void threads_distill(const cli::ThreadDistillArgs& args, Context& context);

// The conversation text that triage and distillation send: "{role}: {content}" per message (role
// "unknown" and content empty when they are not strings), with a blank line between messages.
std::string thread_transcript_text(std::span<const Json> messages);

}  // namespace tolv
