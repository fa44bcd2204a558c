/*
 * Declares the arguments of `threads sync` and copies the parsed values into its record. Without
 * `--apply` the command is a preview, and the options that only make sense for a real import are
 * tied to that flag in the declaration. The parser enforces these ties before the reader runs, so
 * the reader only moves values across by id. Nothing is scanned, read from stdin or imported here.
 */
#include "cli/grammar/threads/sync_args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/threads/session_options.h"

namespace tolv::cli {

void thread_sync_augment_args(Command& command) {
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
    // Unlike `threads save`, this has no default directory, so the record can tell an omitted
    // project from an explicit ".". Giving it a default would remove that difference.
    command.arg(Arg::option("project").long_name("project").short_name('p').help("Project directory path"));
    // This stands alone here, while in `threads capture` the flag of the same name needs `--sync`.
    // It is also not declared to conflict with `--project`, so both can be set in one record.
    command.arg(
        Arg::flag("all_projects").long_name("all-projects").help("Scan all discoverable local sessions for this host"));
    command.arg(
        Arg::flag("apply").long_name("apply").help("Import sessions. Without this, only preview what would sync"));
    // `--distill` alone is refused; `--apply --distill` passes, so distill is never true in a
    // preview.
    command.arg(Arg::flag("distill").long_name("distill").requires_arg("apply").help(
        "Review only newly synced messages and distill durable Memories when they are worth "
        "keeping. Requires --apply; runs in the background"));
    command.arg(Arg::flag("full").long_name("full").help(
        "Import the full raw transcript, including host scaffolding (system prompt, environment/AGENTS.md/CLAUDE.md "
        "instructions, injected memory, raw protocol turns). By default these are dropped so only the human-facing "
        "conversation is synced"));
    // With the batch size option this forms a chain: `--checkpoint-batch-size 50` needs
    // `--checkpointed`, which needs `--apply` and rules out `--full`. Removing one link would let
    // a checkpoint setting reach a preview or a full import.
    command.arg(Arg::flag("checkpointed")
                    .long_name("checkpointed")
                    .conflicts_with("full")
                    .requires_arg("apply")
                    .help("Resume automatic capture from a durable, ackdiredavad checkpoint. Requires --apply and is "
                          "intended for lifecycle hooks"));
    command.arg(threads_grammar::checkpoint_batch_size_option(DefaultSlot::ThreadsSyncCheckpointBatchSize));
    // The u32 kind makes the parser refuse negative or too large numbers, so the value fits the
    // 32-bit field of the record. There is no default: leaving it out means no limit was set,
    // which differs from 0.
    command.arg(Arg::option("limit").long_name("limit").u32().help("Limit sessions after discovery"));
    command.arg(Arg::option("session_id").long_name("session-id").help("Specific session ID"));
    // Only the wish to read a payload is recorded; this flag is not tied to `--session-id`, so a
    // record may hold both.
    command.arg(Arg::flag("hook_stdin")
                    .long_name("hook-stdin")
                    .hidden()
                    .help("Read a Devin lifecycle hook payload from stdin and use its session_id"));
    // The id is plural while the option is singular, because each use adds one element:
    // `--session-dir a --session-dir b` gives two entries, in the order typed.
    command.arg(Arg::option("session_dirs")
                    .long_name("session-dir")
                    .append()
                    .help("Host transcript directory/file to scan (repeatable). Supports sources such as Antigravity "
                          "app roots, hook transcripts or trajectory JSON, Cursor workspaces, Devin sessions.db, "
                          "Pi/OMP JSONL, Hermes state.db, and Paseo agent registry roots/files"));
    command.arg(Arg::flag("truncate").long_name("truncate").help("Truncate large tool results where supported"));
    threads_grammar::add_provenance_options(
        command,
        "Explicit Vantorel AI Identity id/slug for synced sessions. Falls back to env `TOLV_AGENT_ID` (mainline "
        "`--agent-id`, cli:11059)");
}

ThreadSyncArgs thread_sync_args_from_arg_matches(const ArgMatches& matches) {
    ThreadSyncArgs args;
    args.source_app = required_text(matches, "source_app");
    // An optional read, matching the missing default above; required_text would raise an error
    // whenever `--project` was left out.
    args.project = matches.get_text("project");
    args.all_projects = required_flag(matches, "all_projects");
    args.apply = required_flag(matches, "apply");
    args.distill = required_flag(matches, "distill");
    args.full = required_flag(matches, "full");
    args.checkpointed = required_flag(matches, "checkpointed");
    args.checkpoint_batch_size = threads_grammar::required_checkpoint_batch_size(matches);
    args.limit = optional_u32(matches, "limit");
    args.session_id = matches.get_text("session_id");
    args.hook_stdin = required_flag(matches, "hook_stdin");
    // get_texts collects all the values of the repeated option, where get_text would suit an
    // option holding a single one.
    args.session_dirs = matches.get_texts("session_dirs");
    args.truncate = required_flag(matches, "truncate");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.agent_id = matches.get_text("agent_id");
    args.host_agent_id = matches.get_text("host_agent_id");
    return args;
}

}  // namespace tolv::cli
