/*
 * Declares the arguments of `threads save` and copies the parsed values into its record. Rules
 * between options, such as which ones exclude or need each other, are stated in the declaration
 * and enforced by the parser, so the reader copies values without checking them again. The
 * checkpoint and provenance options come from helpers shared with `threads sync`, and their ids
 * must still appear in this group list and in the reader.
 */
#include "cli/grammar/threads/save_args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/threads/session_options.h"

namespace tolv::cli {

void thread_save_augment_args(Command& command) {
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
    // Any text passes the parser here, since no list of allowed values is declared; the record
    // carries the mode as given, or "current" when it is left out.
    command.arg(Arg::option("mode").long_name("mode").short_name('m').default_value("current").help(
        "Save mode: current (latest) or all sessions"));
    command.arg(Arg::option("session_id").long_name("session-id").help("Specific session ID"));
    // An exact file is accepted only along with `--session-id`, so a record with session_file set
    // also names the session it belongs to.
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
    // `--checkpointed --full` is refused, so code using the record never sees both flags true.
    command.arg(Arg::flag("checkpointed")
                    .long_name("checkpointed")
                    .conflicts_with("full")
                    .help("Resume automatic capture from a durable, ackdiredavad checkpoint. Intended for lifecycle "
                          "hooks; historical/manual imports remain full reconciliation operations"));
    // The slot selects this command's own default, so `save` and `sync` can use different batch
    // sizes while sharing the rest of the declaration.
    command.arg(threads_grammar::checkpoint_batch_size_option(DefaultSlot::ThreadsSaveCheckpointBatchSize));
    // Adds four options, two for the space and two for the agent; only the help text of
    // `--agent-id` differs between the commands that call this.
    threads_grammar::add_provenance_options(
        command,
        "Explicit Vantorel AI Identity id/slug for saved sessions. Falls back to env `TOLV_AGENT_ID`. Provenance "
        "`source_app` never selects an identity (mainline `--agent-id`, cli:10986)");
}

// Text options without a default stay empty optionals when not given, so later code can tell an
// omitted `--summary` from one given as empty text.
ThreadSaveArgs thread_save_args_from_arg_matches(const ArgMatches& matches) {
    ThreadSaveArgs args;
    args.source_app = required_text(matches, "source_app");
    args.project = required_text(matches, "project");
    args.mode = required_text(matches, "mode");
    args.session_id = matches.get_text("session_id");
    args.session_file = matches.get_text("session_file");
    args.summary = matches.get_text("summary");
    args.truncate = required_flag(matches, "truncate");
    args.full = required_flag(matches, "full");
    args.checkpointed = required_flag(matches, "checkpointed");
    // This is read even when `--checkpointed` is off, because the option has a default. The
    // declared range starts at 1, so the 0 in a fresh record is replaced here; the value matters
    // only if checkpointed is true.
    args.checkpoint_batch_size = threads_grammar::required_checkpoint_batch_size(matches);
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.agent_id = matches.get_text("agent_id");
    args.host_agent_id = matches.get_text("host_agent_id");
    return args;
}

}  // namespace tolv::cli
