// The `threads` family: the records of its verbs and the entry points of its handlers.
//
// A handler takes its verb's record and the run's Context, and is named in the verb table of
// `family.cpp` through `cli::read_and_run<Record, reader, handler>`:
//
//     void threads_list(const cli::ThreadListArgs& args, Context& context);
//
// A verb whose handler is not built yet runs `cli::read_then_not_built<Record, reader>` instead: its
// command line is read, then it ends with the not-built error. None of the handlers is built yet.
#pragma once

#include "commands/threads/args_browse.h"
#include "commands/threads/args_distill.h"
#include "commands/threads/args_messages.h"
#include "commands/threads/args_placement.h"
#include "commands/threads/args_sessions.h"
