// The `threads` family: its verbs in help order, each with its declaration, reader and handler.
#include "cli/family.h"

#include "commands/threads/threads.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

const cli::Verb verbs[] = {
    {"list", "List recent threads", cli::declare_thread_list, read_and_run<threads_list>},
    {"search", "Full-text search threads", cli::declare_thread_search, read_and_run<threads_search>},
    {"show", "Show one thread + messages", cli::declare_thread_show, read_and_run<threads_show>},
    {"save", "Save a local agent session as a thread (--from <host>)", cli::declare_thread_save,
     read_and_run<threads_save>},
    {"sync", "Preview or import historical local agent sessions (--from <host>)", cli::declare_thread_sync,
     read_and_run<threads_sync>},
    {"capture", "Durably enqueue automatic session capture and return immediately", cli::declare_thread_capture,
     read_and_run<threads_capture>},
    // Started only by `threads capture` as a detached child, so no help lists it.
    {"capture-worker", "Internal worker that drains one automatic-capture queue", cli::declare_thread_capture_worker,
     read_and_run<threads_capture_worker>, true},
    {"import", "Import a thread from a file, JSON messages, or stdin", cli::declare_thread_import,
     read_and_run<threads_import>},
    {"create", "Create a new thread from content, messages JSON, or file", cli::declare_thread_create,
     read_and_run<threads_create>},
    {"append", "Append messages to an existing thread", cli::declare_thread_append, read_and_run<threads_append>},
    {"delete", "Delete a thread (optionally cascade extracted memories)", cli::declare_thread_delete,
     read_and_run<threads_delete>},
    {"move", "Move threads to another space", cli::declare_thread_move, read_and_run<threads_move>},
    {"triage", "Check if a conversation is worth distilling into memories", cli::declare_thread_triage,
     read_and_run<threads_triage>},
    {"distill", "Distill a thread into structured memories", cli::declare_thread_distill,
     read_and_run<threads_distill>},
};

constexpr std::string_view aliases[] = {"t"};

}  // namespace

extern const cli::Family threads_family;
const cli::Family threads_family{
    .name = "threads",
    .hidden_aliases = aliases,
    .about = "Thread operations (list/search/show)",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<verbs>,
};

}  // namespace tolv
