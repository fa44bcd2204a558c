// The `threads` family: its verbs in help order, each with its declaration, reader and handler.
#include "cli/family.h"

#include "commands/threads/threads.h"
#include "core/context.h"

namespace tolv {
namespace {

// The same rows feed declare_verbs_of and run_verb_of below, so what is declared and what is run
// cannot drift apart: adding a verb here does both. The table is used as a template argument,
// which is why it has to stay a namespace-scope object with static storage rather than a local
// one.
const cli::Verb threads_verbs[] = {
    {"list", "List recent threads", cli::handler<threads_list>},
    {"search", "Full-text search threads", cli::handler<threads_search>},
    {"show", "Show one thread + messages", cli::handler<threads_show>},
    {"save", "Save a local agent session as a thread (--from <host>)", cli::handler<threads_save>},
    {"sync", "Preview or import historical local agent sessions (--from <host>)", cli::handler<threads_sync>},
    {"capture", "Durably enqueue automatic session capture and return immediately", cli::handler<threads_capture>},
    // Started only by `threads capture` as a detached child, so no help lists it.
    {"capture-worker", "Internal worker that drains one automatic-capture queue", cli::handler<threads_capture_worker>,
     true},
    {"import", "Import a thread from a file, JSON messages, or stdin", cli::handler<threads_import>},
    {"create", "Create a new thread from content, messages JSON, or file", cli::handler<threads_create>},
    {"append", "Append messages to an existing thread", cli::handler<threads_append>},
    {"delete", "Delete a thread (optionally cascade extracted memories)", cli::handler<threads_delete>},
    {"move", "Move threads to another space", cli::handler<threads_move>},
    {"triage", "Check if a conversation is worth distilling into memories", cli::handler<threads_triage>},
    {"distill", "Distill a thread into structured memories", cli::handler<threads_distill>},
};

// Handed to hidden_aliases and not mentioned in the about text. Further short words for the family
// go in this array.
constexpr std::string_view aliases[] = {"t"};

}  // namespace

// A const object at namespace scope has internal linkage by default. Declaring it extern first
// gives the definition below external linkage, so other source files can link to it; without this
// line their reference would stay unresolved.
extern const cli::Family threads_family;
const cli::Family threads_family{
    .name = "threads",
    .hidden_aliases = aliases,
    .about = "Thread operations (list/search/show)",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<threads_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<threads_verbs>,
};

}  // namespace tolv
