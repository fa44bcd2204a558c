/*
 * Declares and reads the arguments of `threads capture` and of its background worker. Each command
 * has a declaring function that runs before parsing and a reader that runs on the matches
 * afterwards. The two are tied together only by the id strings, so an id renamed in one must be
 * renamed in the other and in the group list.
 */
#include "cli/grammar/threads/capture_args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void thread_capture_augment_args(Command& command) {
    command.group("ThreadCaptureArgs", {"source_app", "session_id", "project", "transcript_path", "sync",
                                        "all_projects", "space", "space_id", "agent_id", "host_agent_id"});
    command.arg(Arg::option("source_app")
                    .long_name("from")
                    .value_name("HOST")
                    .required()
                    .help("Source app whose transcript should be captured"));
    command.arg(Arg::option("session_id").long_name("session-id").required().help("Exact host session ID"));
    // The default keeps this option present even when it is not given, which is why the reader can
    // take it with required_text and the record needs no optional.
    command.arg(Arg::option("project").long_name("project").short_name('p').default_value(".").help(
        "Project directory used for source discovery"));
    command.arg(Arg::option("transcript_path")
                    .long_name("transcript-path")
                    .help("Exact transcript file or directory when the source supports it"));
    command.arg(
        Arg::flag("sync").long_name("sync").help("Use the source's sync importer instead of current-session save"));
    // `--all-projects` without `--sync` is refused by the parser, so a record with all_projects
    // set also has sync set.
    command.arg(Arg::flag("all_projects")
                    .long_name("all-projects")
                    .requires_arg("sync")
                    .help("Scan outside the current project when using --sync"));
    // Adds the space and space_id options that the group above names and the reader below takes;
    // they are not declared in this function itself.
    add_space_options(command, "Space NAME inherited from the host integration");
    command.arg(Arg::option("agent_id").long_name("agent-id"));
    command.arg(Arg::option("host_agent_id").long_name("host-agent-id").hidden());
}

void thread_capture_worker_augment_args(Command& command) {
    command.group("ThreadCaptureWorkerArgs", {"queue_key", "lease_token", "destination_id"});
    // Only the capture handler writes this command line, so none of it is listed in any help.
    command.arg(Arg::option("queue_key").long_name("queue-key").required().hidden());
    // All three worker options are required, so a worker command line lacking one fails in
    // parsing, before any record is built.
    command.arg(Arg::option("lease_token").long_name("lease-token").required().hidden());
    command.arg(Arg::option("destination_id").long_name("destination-id").required().hidden());
}

// required_text is used for options that are required or defaulted, while get_text leaves an
// optional empty when the user gave nothing. Moving a field between the two kinds means changing
// its declaration as well.
ThreadCaptureArgs thread_capture_args_from_arg_matches(const ArgMatches& matches) {
    ThreadCaptureArgs args;
    args.source_app = required_text(matches, "source_app");
    args.session_id = required_text(matches, "session_id");
    args.project = required_text(matches, "project");
    args.transcript_path = matches.get_text("transcript_path");
    args.sync = required_flag(matches, "sync");
    args.all_projects = required_flag(matches, "all_projects");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.agent_id = matches.get_text("agent_id");
    args.host_agent_id = matches.get_text("host_agent_id");
    return args;
}

ThreadCaptureWorkerArgs thread_capture_worker_args_from_arg_matches(const ArgMatches& matches) {
    ThreadCaptureWorkerArgs args;
    args.queue_key = required_text(matches, "queue_key");
    args.lease_token = required_text(matches, "lease_token");
    args.destination_id = required_text(matches, "destination_id");
    return args;
}

}  // namespace tolv::cli
