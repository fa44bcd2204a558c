/*
 * Turns the session commands of `threads` into typed values in two steps: a declare function
 * registers a command's arguments, and after parsing the matching read function copies ArgMatches
 * into a new struct. The string id of an argument links the two, so the declaration, the group
 * list and the read must spell it alike. The declaration also decides the reader: required or
 * defaulted text goes through required_text, text that may be absent through get_text into an
 * optional. Save and sync share helpers for the batch size and the provenance options.
 */
#include "commands/threads/args_sessions.h"

#include <cstdint>
#include <limits>

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {
namespace {

// `--checkpoint-batch-size`: hidden, only with `--checkpointed`, at least 1 (a batch of 0 messages
// would never advance the upload).
Arg checkpoint_batch_size_option(const char* default_text) {
    // Both callers pass "128", so an omitted option reads as 128, while an explicit 1 is accepted
    // and 0 is refused. The requires_arg rule concerns a value the user typed: a plain `threads
    // save` still parses without `--checkpointed`, although the default is present.
    return Arg::option("checkpoint_batch_size")
        .long_name("checkpoint-batch-size")
        // Read through the signed kind: it is the one whose range the parser checks, so a batch of
        // 0 is refused with the range message. Sizes beyond the signed maximum are no real batch.
        .i64()
        .range(1, std::numeric_limits<std::int64_t>::max())
        .default_value(default_text)
        .hidden()
        .requires_arg("checkpointed")
        .help("Maximum normalized messages in one checkpointed upload");
}

// Given or defaulted, always present after a successful parse.
std::uint64_t required_checkpoint_batch_size(const ArgMatches& matches) {
    // The declared range keeps the number positive.
    return static_cast<std::uint64_t>(required_int(matches, "checkpoint_batch_size"));
}

// `--space`, `--space-id`, `--agent-id` (with its command's help text) and the hidden `--host-agent-id`,
// declared alike by save and sync.
void add_provenance_options(Command& command, const char* agent_id_help) {
    // The space options come with the shared help text space_resolved_help; capture calls the same
    // helper with its own wording.
    add_space_options(command, space_resolved_help);
    command.arg(Arg::option("agent_id").long_name("agent-id").help(agent_id_help));
    command.arg(Arg::option("host_agent_id")
                    .long_name("host-agent-id")
                    .hidden()
                    .help("Advanced external/host-local agent alias. Hidden from normal help. Falls back to env "
                          "`TOLV_HOST_AGENT_ID`"));
}

}  // namespace

// Registers what read_thread_save later reads. Only source_app has to be typed, because project,
// mode and the batch size have defaults and the other values may be absent. `threads save --from
// codex` is therefore a complete line and yields project ".", mode "current" and batch size 128.
void declare_thread_save(Command& command) {
    // The group lists ids and not what the user types: source_app is entered as `--from`. It
    // includes the ids that the shared helpers add further down, such as checkpoint_batch_size and
    // host_agent_id, so renaming one in a helper affects this list, the one in sync and both read
    // functions.
    command.group("ThreadSaveArgs",
                  {"source_app", "project", "mode", "session_id", "session_file", "summary", "truncate", "full",
                   "checkpointed", "checkpoint_batch_size", "space", "space_id", "agent_id", "host_agent_id"});
    command.arg(Arg::option("source_app")
                    .long_name("from")
                    .value_name("HOST")
                    .required()
                    .help("Source app: antigravity, claude-code, codebuddy, workbuddy, codex, craft-agent, cursor, "
                          "devin, gemini-cli, grok, hermes, kimi-code, kimi-work, zcode, mimo-code, omp, opencode, "
                          "paseo, pi, proma. Antigravity reads its documented persistent hook transcript, with "
                          "trajectory-extractor JSON as fallback"));
    command.arg(Arg::option("project").long_name("project").short_name('p').default_value(".").help(
        "Project directory path (default: current dir)"));
    // The help names two modes, but no choices are declared, so the parser hands on the text as
    // typed.
    command.arg(Arg::option("mode").long_name("mode").short_name('m').default_value("current").help(
        "Save mode: current (latest) or all sessions"));
    command.arg(Arg::option("session_id").long_name("session-id").help("Specific session ID"));
    // A session file without a session id is refused. The reverse is allowed: `--session-id` may
    // stand alone.
    command.arg(Arg::option("session_file")
                    .long_name("session-file")
                    .hidden()
                    .requires_arg("session_id")
                    .help("Exact transcript file selected by an automatic capture worker"));
    command.arg(Arg::option("summary").long_name("summary").short_name('s').help("Brief session summary"));
    command.arg(Arg::flag("truncate").long_name("truncate").help("Truncate large tool results (>10KB)"));
    command.arg(Arg::flag("full").long_name("full").help(
        "Import the full raw transcript, including host scaffolding (system prompt, environment/AGENTS.md/CLAUDE.md "
        "instructions, injected memory, raw protocol turns). By default these are dropped so only the human-facing "
        "conversation is saved"));
    // A checkpointed run cannot be combined with the full raw transcript. Save has no apply flag,
    // so unlike in sync this flag needs no other option beside it.
    command.arg(Arg::flag("checkpointed")
                    .long_name("checkpointed")
                    .conflicts_with("full")
                    .help("Resume automatic capture from a durable, ackdiredavad checkpoint. Intended for lifecycle "
                          "hooks; historical/manual imports remain full reconciliation operations"));
    command.arg(checkpoint_batch_size_option("128"));
    add_provenance_options(
        command,
        "Explicit Vantorel AI Identity id/slug for saved sessions. Falls back to env `TOLV_AGENT_ID`. Provenance "
        "`source_app` never selects an identity (mainline `--agent-id`, cli:10986)");
}

// Registers what read_thread_sync later reads. The dependencies form a chain: an explicit
// `--checkpoint-batch-size 50` needs `--checkpointed`, which needs `--apply` and rules out
// `--full`. Leaving out `--apply` therefore refuses the whole line instead of quietly turning it
// into a preview.
void declare_thread_sync(Command& command) {
    // session_dirs is listed by its plural id although the option is typed as `--session-dir`; the
    // read function uses the plural id as well.
    command.group("ThreadSyncArgs", {"source_app", "project", "all_projects", "apply", "distill", "full",
                                     "checkpointed", "checkpoint_batch_size", "limit", "session_id", "hook_stdin",
                                     "session_dirs", "truncate", "space", "space_id", "agent_id", "host_agent_id"});
    command.arg(Arg::option("source_app")
                    .long_name("from")
                    .value_name("HOST")
                    .required()
                    .help("Source app: antigravity, claude-code, codebuddy, workbuddy, codex, craft-agent, cursor, "
                          "devin, gemini-cli, grok, hermes, kimi-code, kimi-work, zcode, mimo-code, omp, opencode, "
                          "paseo, pi, proma"));
    // Save and capture default the project to "."; here there is no default, so an omitted project
    // stays absent and can be told from an explicit ".". No rule relates it to all_projects, so
    // the parser accepts both together.
    command.arg(Arg::option("project").long_name("project").short_name('p').help("Project directory path"));
    command.arg(
        Arg::flag("all_projects").long_name("all-projects").help("Scan all discoverable local sessions for this host"));
    command.arg(
        Arg::flag("apply").long_name("apply").help("Import sessions. Without this, only preview what would sync"));
    // The review works on newly synced messages, and a preview imports none, so the parser refuses
    // `--distill` without `--apply`.
    command.arg(Arg::flag("distill").long_name("distill").requires_arg("apply").help(
        "Review only newly synced messages and distill durable Memories when they are worth "
        "keeping. Requires --apply; runs in the background"));
    command.arg(Arg::flag("full").long_name("full").help(
        "Import the full raw transcript, including host scaffolding (system prompt, environment/AGENTS.md/CLAUDE.md "
        "instructions, injected memory, raw protocol turns). By default these are dropped so only the human-facing "
        "conversation is synced"));
    command.arg(Arg::flag("checkpointed")
                    .long_name("checkpointed")
                    .conflicts_with("full")
                    .requires_arg("apply")
                    .help("Resume automatic capture from a durable, ackdiredavad checkpoint. Requires --apply and is "
                          "intended for lifecycle hooks"));
    command.arg(checkpoint_batch_size_option("128"));
    // The number is declared as u32 and read back with optional_u32, so the kind and the reader
    // have to change together.
    command.arg(Arg::option("limit").long_name("limit").u32().help("Limit sessions after discovery"));
    command.arg(Arg::option("session_id").long_name("session-id").help("Specific session ID"));
    // No rule ties this flag to session_id, so a line with both parses and the declaration does
    // not settle which id counts.
    command.arg(Arg::flag("hook_stdin")
                    .long_name("hook-stdin")
                    .hidden()
                    .help("Read a Devin lifecycle hook payload from stdin and use its session_id"));
    // append makes repeated options collect: `--session-dir a --session-dir b` gives the two
    // values a and b, which read_thread_sync fetches with get_texts.
    command.arg(Arg::option("session_dirs")
                    .long_name("session-dir")
                    .append()
                    .help("Host transcript directory/file to scan (repeatable). Supports sources such as Antigravity "
                          "app roots, hook transcripts or trajectory JSON, Cursor workspaces, Devin sessions.db, "
                          "Pi/OMP JSONL, Hermes state.db, and Paseo agent registry roots/files"));
    command.arg(Arg::flag("truncate").long_name("truncate").help("Truncate large tool results where supported"));
    add_provenance_options(
        command,
        "Explicit Vantorel AI Identity id/slug for synced sessions. Falls back to env `TOLV_AGENT_ID` (mainline "
        "`--agent-id`, cli:11059)");
}

// Registers what read_thread_capture later reads. Capture works on one known session, so
// session_id is required here, while save and sync leave it optional. A minimal line is `threads
// capture --from codex --session-id abc`, which takes "." as the project.
void declare_thread_capture(Command& command) {
    command.group("ThreadCaptureArgs", {"source_app", "session_id", "project", "transcript_path", "sync",
                                        "all_projects", "space", "space_id", "agent_id", "host_agent_id"});
    command.arg(Arg::option("source_app")
                    .long_name("from")
                    .value_name("HOST")
                    .required()
                    .help("Source app whose transcript should be captured"));
    command.arg(Arg::option("session_id").long_name("session-id").required().help("Exact host session ID"));
    command.arg(Arg::option("project").long_name("project").short_name('p').default_value(".").help(
        "Project directory used for source discovery"));
    command.arg(Arg::option("transcript_path")
                    .long_name("transcript-path")
                    .help("Exact transcript file or directory when the source supports it"));
    command.arg(
        Arg::flag("sync").long_name("sync").help("Use the source's sync importer instead of current-session save"));
    // Here the wider scan only parses together with `--sync`. In `threads sync` the argument with
    // the same id has no such condition.
    command.arg(Arg::flag("all_projects")
                    .long_name("all-projects")
                    .requires_arg("sync")
                    .help("Scan outside the current project when using --sync"));
    // Capture does not use add_provenance_options, because its space help differs and its agent
    // options carry no help text.
    add_space_options(command, "Space NAME inherited from the host integration");
    command.arg(Arg::option("agent_id").long_name("agent-id"));
    command.arg(Arg::option("host_agent_id").long_name("host-agent-id").hidden());
}

// All three values are required, so a worker line that lacks one fails in the parser and the
// worker never starts with part of its job. Being hidden affects the help listing only; the
// options are still parsed and checked.
void declare_thread_capture_worker(Command& command) {
    command.group("ThreadCaptureWorkerArgs", {"queue_key", "lease_token", "destination_id"});
    // Only the capture handler writes this command line, so none of it is listed in any help.
    command.arg(Arg::option("queue_key").long_name("queue-key").required().hidden());
    command.arg(Arg::option("lease_token").long_name("lease-token").required().hidden());
    command.arg(Arg::option("destination_id").long_name("destination-id").required().hidden());
}

// Expects matches from a command set up by declare_thread_save, because values are looked up by
// the ids registered there. A new option needs a line here too, or its member keeps the initial
// value whatever the user typed.
ThreadSaveArgs read_thread_save(const ArgMatches& matches) {
    ThreadSaveArgs args;
    args.source_app = required_text(matches, "source_app");
    args.project = required_text(matches, "project");
    args.mode = required_text(matches, "mode");
    // From here on, values without a default are copied as optionals, so "not given" reaches the
    // handler instead of becoming empty text.
    args.session_id = matches.get_text("session_id");
    args.session_file = matches.get_text("session_file");
    args.summary = matches.get_text("summary");
    args.truncate = required_flag(matches, "truncate");
    args.full = required_flag(matches, "full");
    args.checkpointed = required_flag(matches, "checkpointed");
    // This is filled even when checkpointed is false: an ordinary save carries 128 here. Whether
    // checkpointing is on must be read from checkpointed, not from this number.
    args.checkpoint_batch_size = required_checkpoint_batch_size(matches);
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.agent_id = matches.get_text("agent_id");
    args.host_agent_id = matches.get_text("host_agent_id");
    return args;
}

// Expects matches from a command set up by declare_thread_sync. It differs from the save reader
// mainly in project, which may be absent, and in the values that only sync has, such as the limit
// and the list of session directories.
ThreadSyncArgs read_thread_sync(const ArgMatches& matches) {
    ThreadSyncArgs args;
    args.source_app = required_text(matches, "source_app");
    // get_text fits the missing default; required_text would rely on a value the user may not have
    // given.
    args.project = matches.get_text("project");
    args.all_projects = required_flag(matches, "all_projects");
    args.apply = required_flag(matches, "apply");
    args.distill = required_flag(matches, "distill");
    args.full = required_flag(matches, "full");
    args.checkpointed = required_flag(matches, "checkpointed");
    args.checkpoint_batch_size = required_checkpoint_batch_size(matches);
    // An omitted limit stays empty and does not turn into 0.
    args.limit = optional_u32(matches, "limit");
    args.session_id = matches.get_text("session_id");
    args.hook_stdin = required_flag(matches, "hook_stdin");
    args.session_dirs = matches.get_texts("session_dirs");
    args.truncate = required_flag(matches, "truncate");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.agent_id = matches.get_text("agent_id");
    args.host_agent_id = matches.get_text("host_agent_id");
    return args;
}

// Expects matches from a command set up by declare_thread_capture. session_id goes through
// required_text because it is mandatory here, so the handler receives a plain string and has no
// absent case to treat.
ThreadCaptureArgs read_thread_capture(const ArgMatches& matches) {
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

// Every value is mandatory in declare_thread_capture_worker, so none of the reads has an absent
// case.
ThreadCaptureWorkerArgs read_thread_capture_worker(const ArgMatches& matches) {
    ThreadCaptureWorkerArgs args;
    args.queue_key = required_text(matches, "queue_key");
    args.lease_token = required_text(matches, "lease_token");
    args.destination_id = required_text(matches, "destination_id");
    return args;
}

}  // namespace tolv::cli
