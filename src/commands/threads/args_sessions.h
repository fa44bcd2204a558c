// Arguments of the `threads` commands that read agent applications' local sessions: `threads save`
// (one or every session), `threads sync` (preview or import the historical ones), `threads capture`
// (run from an agent's lifecycle hook) and the hidden `threads capture-worker` that the capture
// handler starts as a detached child.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// `--checkpoint-batch-size`: hidden, only with `--checkpointed`, at least 1 (a batch of 0 messages
// would never advance the upload).
inline Arg checkpoint_batch_size_option(const char* default_text) {
    // Builds an Arg that is not yet bound to a member, so save and sync can each attach it to
    // their own struct with f.arg. The key alone yields the long name `--checkpoint-batch-size`.
    return named_option("checkpoint_batch_size")
        // Read through the signed kind: it is the one whose range the parser checks, so a batch of
        // 0 is refused with the range message. Sizes beyond the signed maximum are no real batch.
        .i64()
        .range(1, std::numeric_limits<std::int64_t>::max())
        .default_value(default_text)
        .hidden()
        .requires_arg("checkpointed")
        .help("Maximum normalized messages in one checkpointed upload");
}

// `--space`, `--space-id`, `--agent-id` (with its command's help text) and the hidden `--host-agent-id`,
// declared alike by save and sync.
template <class R>
void add_provenance_options(Fields<R>& f, const char* agent_id_help) {
    // R is deduced from Fields<R>, so one body serves both structs. The member pointers below make
    // the compiler reject a struct that lacks agent_id or host_agent_id.
    add_space_options(f, space_resolved_help);
    f.option(&R::agent_id, "agent_id").help(agent_id_help);
    f.option(&R::host_agent_id, "host_agent_id")
        .hidden()
        .help(
            "Advanced external/host-local agent alias. Hidden from normal help. Falls back to env "
            "`TOLV_HOST_AGENT_ID`");
}

// The applications `--from` names, in the order both save and sync list them.
inline constexpr const char* kSourceApps =
    "Source app: antigravity, claude-code, codebuddy, workbuddy, codex, craft-agent, cursor, devin, gemini-cli, "
    "grok, hermes, kimi-code, kimi-work, zcode, mimo-code, omp, opencode, paseo, pi, proma";

// Holds one parsed `threads save` line. source_app, project and mode are plain strings because
// they are required or defaulted; the optional texts keep "not given" visible. The defaults "."
// and "current" come from declare, so a struct built directly in code has empty strings there.
struct ThreadSaveArgs {
    std::string source_app{};
    std::string project{};
    std::string mode{};
    std::optional<std::string> session_id{};
    std::optional<std::string> session_file{};
    std::optional<std::string> summary{};
    bool truncate = false;
    bool full = false;
    bool checkpointed = false;
    // The initial 0 lies outside the parser's range: a parse yields 128 or a typed value of at
    // least 1. Code that fills this struct itself has to set a positive size before asking for a
    // checkpointed run.
    std::uint64_t checkpoint_batch_size = 0;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    std::optional<std::string> capture_job{};
    bool operator==(const ThreadSaveArgs&) const = default;
    static void declare(auto& f) {
        // kSourceApps is a C string, and two C strings cannot be joined with +, so it is turned
        // into a std::string first. The constant has no final full stop, which lets this text go
        // on with ". Antigravity".
        f.option(&ThreadSaveArgs::source_app, "source_app")
            .long_name("from")
            .value_name("HOST")
            .required()
            .help(std::string(kSourceApps) +
                  ". Antigravity reads its documented persistent hook transcript, with trajectory-extractor JSON as "
                  "fallback");
        f.option(&ThreadSaveArgs::project, "project")
            .short_name('p')
            .default_value(".")
            .help("Project directory path (default: current dir)");
        // Any text parses, since no choices are declared. The default means that leaving out
        // `--mode` selects the latest session and not all of them.
        f.option(&ThreadSaveArgs::mode, "mode")
            .short_name('m')
            .default_value("current")
            .help("Save mode: current (latest) or all sessions");
        f.option(&ThreadSaveArgs::session_id, "session_id").help("Specific session ID");
        // The file only narrows down a session that is already named, so it is refused without
        // session_id.
        f.option(&ThreadSaveArgs::session_file, "session_file")
            .hidden()
            .requires_arg("session_id")
            .help("Exact transcript file selected by an automatic capture worker");
        f.option(&ThreadSaveArgs::summary, "summary").short_name('s').help("Brief session summary");
        f.flag(&ThreadSaveArgs::truncate, "truncate").help("Truncate large tool results (>10KB)");
        f.flag(&ThreadSaveArgs::full, "full")
            .help(
                "Import the full raw transcript, including host scaffolding (system prompt, "
                "environment/AGENTS.md/CLAUDE.md "
                "instructions, injected memory, raw protocol turns). By default these are dropped so only the "
                "human-facing "
                "conversation is saved");
        // conflicts_with and requires_arg name keys, not typed options, so renaming the key full
        // means changing this rule as well.
        f.flag(&ThreadSaveArgs::checkpointed, "checkpointed")
            .conflicts_with("full")
            .help(
                "Resume automatic capture from a durable, ackdiredavad checkpoint. Intended for lifecycle "
                "hooks; historical/manual imports remain full reconciliation operations");
        // f.arg attaches the ready-made Arg with its kind, range and default. The argument is read
        // as signed while the member is unsigned; the lower bound of 1 means no negative number
        // has to be converted.
        f.arg(&ThreadSaveArgs::checkpoint_batch_size, checkpoint_batch_size_option("128"));
        add_provenance_options(
            f,
            "Explicit Vantorel AI Identity id/slug for saved sessions. Falls back to env `TOLV_AGENT_ID`. Provenance "
            "`source_app` never selects an identity (mainline `--agent-id`, cli:10986)");
        // No rule ties this option to checkpointed or session_file, so the parser accepts it in
        // any combination with them.
        f.option(&ThreadSaveArgs::capture_job, "capture_job")
            .hidden()
            .help("Queued job file of the automatic capture worker, removed once this run did the job");
    }
};

// Holds one parsed `threads sync` line. With apply false the run is a preview, and the parser then
// refuses distill and checkpointed, so a parsed value never has either of them set without apply.
// A struct built in code gets no such check.
struct ThreadSyncArgs {
    std::string source_app{};
    std::optional<std::string> project{};
    bool all_projects = false;
    bool apply = false;
    bool distill = false;
    bool full = false;
    bool checkpointed = false;
    std::uint64_t checkpoint_batch_size = 0;
    // Empty means that no limit was given, which is different from a limit of 0.
    std::optional<std::uint32_t> limit{};
    std::optional<std::string> session_id{};
    bool hook_stdin = false;
    std::vector<std::string> session_dirs{};  // one element per --session-dir, never split
    bool truncate = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    std::optional<std::string> capture_job{};
    bool operator==(const ThreadSyncArgs&) const = default;
    static void declare(auto& f) {
        f.option(&ThreadSyncArgs::source_app, "source_app")
            .long_name("from")
            .value_name("HOST")
            .required()
            .help(kSourceApps);
        // With no default declared, an omitted project leaves the optional empty, whereas save
        // would show ".".
        f.option(&ThreadSyncArgs::project, "project").short_name('p').help("Project directory path");
        f.flag(&ThreadSyncArgs::all_projects, "all_projects")
            .help("Scan all discoverable local sessions for this host");
        f.flag(&ThreadSyncArgs::apply, "apply").help("Import sessions. Without this, only preview what would sync");
        // This rule keeps the flag from being accepted and then having no imported messages to
        // work on.
        f.flag(&ThreadSyncArgs::distill, "distill")
            .requires_arg("apply")
            .help(
                "Review only newly synced messages and distill durable Memories when they are worth "
                "keeping. Requires --apply; runs in the background");
        f.flag(&ThreadSyncArgs::full, "full")
            .help(
                "Import the full raw transcript, including host scaffolding (system prompt, "
                "environment/AGENTS.md/CLAUDE.md "
                "instructions, injected memory, raw protocol turns). By default these are dropped so only the "
                "human-facing "
                "conversation is synced");
        // Both rules apply at once: `--checkpointed` alone is refused for lack of apply, and
        // `--checkpointed --apply --full` is refused for the conflict.
        f.flag(&ThreadSyncArgs::checkpointed, "checkpointed")
            .conflicts_with("full")
            .requires_arg("apply")
            .help(
                "Resume automatic capture from a durable, ackdiredavad checkpoint. Requires --apply and is "
                "intended for lifecycle hooks");
        // The default is filled in for previews and plain imports too, so a size of 128 says
        // nothing about whether checkpointed was given.
        f.arg(&ThreadSyncArgs::checkpoint_batch_size, checkpoint_batch_size_option("128"));
        f.option(&ThreadSyncArgs::limit, "limit").help("Limit sessions after discovery");
        f.option(&ThreadSyncArgs::session_id, "session_id").help("Specific session ID");
        // The flag only records that the payload should be read; session_id stays as the command
        // line left it, and reading stdin is up to the handler.
        f.flag(&ThreadSyncArgs::hook_stdin, "hook_stdin")
            .hidden()
            .help("Read a Devin lifecycle hook payload from stdin and use its session_id");
        // The member is plural because it collects values, while each use on the command line
        // names one path, hence the separate long name.
        f.option(&ThreadSyncArgs::session_dirs, "session_dirs")
            .long_name("session-dir")
            .help(
                "Host transcript directory/file to scan (repeatable). Supports sources such as Antigravity "
                "app roots, hook transcripts or trajectory JSON, Cursor workspaces, Devin sessions.db, "
                "Pi/OMP JSONL, Hermes state.db, and Paseo agent registry roots/files");
        f.flag(&ThreadSyncArgs::truncate, "truncate").help("Truncate large tool results where supported");
        add_provenance_options(
            f,
            "Explicit Vantorel AI Identity id/slug for synced sessions. Falls back to env `TOLV_AGENT_ID` (mainline "
            "`--agent-id`, cli:11059)");
        f.option(&ThreadSyncArgs::capture_job, "capture_job")
            .hidden()
            .help("Queued job file of the automatic capture worker, removed once this run did the job");
    }
};

// Holds one parsed `threads capture` line. source_app and session_id are always typed by the
// caller and project falls back to ".", so these three need no absent case. sync chooses the
// import path, and all_projects can only be true in a parsed value when sync is true.
struct ThreadCaptureArgs {
    std::string source_app{};
    std::string session_id{};
    std::string project{};
    std::optional<std::string> transcript_path{};
    bool sync = false;
    bool all_projects = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    bool operator==(const ThreadCaptureArgs&) const = default;
    static void declare(auto& f) {
        f.option(&ThreadCaptureArgs::source_app, "source_app")
            .long_name("from")
            .value_name("HOST")
            .required()
            .help("Source app whose transcript should be captured");
        f.option(&ThreadCaptureArgs::session_id, "session_id")
            .long_name("session-id")
            .required()
            .help("Exact host session ID");
        f.option(&ThreadCaptureArgs::project, "project")
            .long_name("project")
            .short_name('p')
            .default_value(".")
            .help("Project directory used for source discovery");
        f.option(&ThreadCaptureArgs::transcript_path, "transcript_path")
            .long_name("transcript-path")
            .help("Exact transcript file or directory when the source supports it");
        f.flag(&ThreadCaptureArgs::sync, "sync")
            .long_name("sync")
            .help("Use the source's sync importer instead of current-session save");
        // Current-session save looks at one project, so the parser refuses the wider scan unless
        // `--sync` selects the other importer.
        f.flag(&ThreadCaptureArgs::all_projects, "all_projects")
            .long_name("all-projects")
            .requires_arg("sync")
            .help("Scan outside the current project when using --sync");
        add_space_options(f, "Space NAME inherited from the host integration");
        // Neither agent option has help text, and only host_agent_id is hidden.
        f.option(&ThreadCaptureArgs::agent_id, "agent_id");
        f.option(&ThreadCaptureArgs::host_agent_id, "host_agent_id").hidden();
    }
};

// Holds the three values the capture handler passes to its detached child. They are plain strings
// because each is required; an empty member in a struct built directly in code therefore means it
// was not set, not that the parser allowed it to be left out.
struct ThreadCaptureWorkerArgs {
    std::string queue_key{};
    std::string lease_token{};
    std::string destination_id{};
    bool operator==(const ThreadCaptureWorkerArgs&) const = default;
    static void declare(auto& f) {
        // Only the capture handler writes this command line, so none of it is listed in any help.
        f.option(&ThreadCaptureWorkerArgs::queue_key, "queue_key").required().hidden();
        // Required and hidden go together here: a line typed by hand without the token fails to
        // parse, and the help does not mention the option.
        f.option(&ThreadCaptureWorkerArgs::lease_token, "lease_token").required().hidden();
        f.option(&ThreadCaptureWorkerArgs::destination_id, "destination_id")
            .long_name("destination-id")
            .required()
            .hidden();
    }
};

}  // namespace tolv::cli
