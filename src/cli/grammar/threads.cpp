/*
 * Drives the `threads` family from one table whose rows hold a subcommand's name, help text,
 * visibility, declaring function and reader. Declaration walks the table to build the subcommands,
 * and after parsing the reader walks it again to find the row whose name was chosen. Because both
 * passes use the same rows, a subcommand cannot be declared without also having a reader.
 */
#include "cli/grammar/threads.h"

#include <array>
#include <string_view>

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Rows are filled by position, so the order of these fields must match the order of values in the
// table.
struct ThreadsSubcommand {
    std::string_view name;
    std::string_view about;
    bool hidden;
    void (*augment)(Command&);
    ThreadsCommand (*read)(const ArgMatches&);
};

// Reader is a template argument rather than a captured value, so each instantiation is a plain
// function and fits the `read` pointer of a row, although the readers return different record
// types.
template <class Record, Record (*Reader)(const ArgMatches&)>
ThreadsCommand read_with(const ArgMatches& matches) {
    // The alternative is picked by type, which compiles only while Record occurs exactly once in
    // the variant.
    return ThreadsCommand{std::in_place_type<Record>, Reader(matches)};
}

// The size is fixed: an extra row fails to compile, but a missing one would leave a last entry
// with null function pointers, which both loops would call or compare. Change the count together
// with the rows.
const std::array<ThreadsSubcommand, 14> subcommands{{
    {"list", "List recent threads", false, thread_list_augment_args,
     read_with<ThreadListArgs, thread_list_args_from_arg_matches>},
    {"search", "Full-text search threads", false, thread_search_augment_args,
     read_with<ThreadSearchArgs, thread_search_args_from_arg_matches>},
    {"show", "Show one thread + messages", false, thread_show_augment_args,
     read_with<ThreadShowArgs, thread_show_args_from_arg_matches>},
    {"save", "Save a local agent session as a thread (--from <host>)", false, thread_save_augment_args,
     read_with<ThreadSaveArgs, thread_save_args_from_arg_matches>},
    {"sync", "Preview or import historical local agent sessions (--from <host>)", false, thread_sync_augment_args,
     read_with<ThreadSyncArgs, thread_sync_args_from_arg_matches>},
    {"capture", "Durably enqueue automatic session capture and return immediately", false, thread_capture_augment_args,
     read_with<ThreadCaptureArgs, thread_capture_args_from_arg_matches>},
    // Started only by `threads capture` as a detached child, so no help lists it.
    {"capture-worker", "Internal worker that drains one automatic-capture queue", true,
     thread_capture_worker_augment_args,
     read_with<ThreadCaptureWorkerArgs, thread_capture_worker_args_from_arg_matches>},
    {"import", "Import a thread from a file, JSON messages, or stdin", false, thread_import_augment_args,
     read_with<ThreadImportArgs, thread_import_args_from_arg_matches>},
    {"create", "Create a new thread from content, messages JSON, or file", false, thread_create_augment_args,
     read_with<ThreadCreateArgs, thread_create_args_from_arg_matches>},
    {"append", "Append messages to an existing thread", false, thread_append_augment_args,
     read_with<ThreadAppendArgs, thread_append_args_from_arg_matches>},
    {"delete", "Delete a thread (optionally cascade extracted memories)", false, thread_delete_augment_args,
     read_with<ThreadDeleteArgs, thread_delete_args_from_arg_matches>},
    {"move", "Move threads to another space", false, thread_move_augment_args,
     read_with<ThreadMoveArgs, thread_move_args_from_arg_matches>},
    {"triage", "Check if a conversation is worth distilling into memories", false, thread_triage_augment_args,
     read_with<ThreadTriageArgs, thread_triage_args_from_arg_matches>},
    {"distill", "Distill a thread into structured memories", false, thread_distill_augment_args,
     read_with<ThreadDistillArgs, thread_distill_args_from_arg_matches>},
}};

}  // namespace

void threads_augment_subcommands(Command& command) {
    for (const auto& entry : subcommands) {
        Command subcommand{std::string(entry.name)};
        // The arguments are declared on the local command before it is moved into the parent
        // below; after that move it must not be used again.
        entry.augment(subcommand);
        subcommand.about(std::string(entry.about));
        if (entry.hidden) {
            subcommand.hidden();
        }
        command.subcommand(std::move(subcommand));
    }
}

void threads_augment(Command& command) {
    threads_augment_subcommands(command);
}

// Names are compared exactly and the first match wins. For `threads capture-worker` the seventh
// row matches and yields ThreadCaptureWorkerArgs; being hidden has no effect on reading.
Threads threads_from_arg_matches(ArgMatches& matches) {
    auto [name, sub_matches] = required_subcommand(matches);
    for (const auto& entry : subcommands) {
        if (entry.name == name) {
            return Threads{entry.read(sub_matches)};
        }
    }
    // Reached only if the parser accepted a name that has no row here.
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
