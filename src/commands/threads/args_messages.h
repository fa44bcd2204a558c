// Arguments of `threads import`, `threads create` and `threads append`: the commands that put
// conversation messages into the store. Which input (file, messages, content, stdin) is used, and
// refusing none or several, is the handlers' decision, so nothing here relates those options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// Holds one parsed `threads import` line. Apart from the stdin flag the members are optional, so a
// handler can tell an option that was left out from one given as empty text. declare binds each
// member through a member pointer and a key spelled like the member; the long option name follows
// the key unless long_name replaces it.
struct ThreadImportArgs {
    std::optional<std::string> file{};
    std::optional<std::string> messages{};
    std::optional<std::string> title{};
    std::optional<std::string> thread_id{};
    std::optional<std::string> source{};
    bool stdin = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    std::optional<std::int64_t> expected_message_count{};
    std::optional<std::string> idempotency_key{};
    // Compares member by member, so a newly added member takes part without an edit here. An
    // absent option and one holding empty text compare unequal.
    bool operator==(const ThreadImportArgs&) const = default;
    static void declare(auto& f) {
        f.option(&ThreadImportArgs::file, "file").short_name('f').help("Markdown or JSON file to import");
        f.option(&ThreadImportArgs::messages, "messages")
            .short_name('m')
            .help("Inline JSON messages: `[{\"role\":\"user\",\"content\":\"...\"},...]`");
        f.option(&ThreadImportArgs::title, "title").short_name('t').help("Thread title");
        // The user types `--id`, but the key stays thread_id. Rules such as requires_arg refer to
        // keys, so they would have to name thread_id.
        f.option(&ThreadImportArgs::thread_id, "thread_id")
            .long_name("id")
            .help("Thread ID (auto-generated if omitted)");
        f.option(&ThreadImportArgs::source, "source").short_name('s').help("Source tag (e.g. chatgpt, cursor)");
        f.flag(&ThreadImportArgs::stdin, "stdin").help("Read conversation markdown from stdin");
        add_space_options(f, space_resolved_help);
        f.option(&ThreadImportArgs::agent_id, "agent_id")
            .help(
                "Explicit Vantorel AI Identity id/slug for imported threads. Falls back to env "
                "`TOLV_AGENT_ID` (mainline "
                "`--agent-id`, cli:10826)");
        f.option(&ThreadImportArgs::host_agent_id, "host_agent_id")
            .hidden()
            .help(
                "Advanced external/host-local agent alias. Hidden from normal help. Falls back to env "
                "`TOLV_HOST_AGENT_ID` (cli:10830, argparse.SUPPRESS)");
        // The dependency between this option and the next runs one way: `--expected-message-count
        // 40` parses alone, while an idempotency key without a count is refused.
        f.option(&ThreadImportArgs::expected_message_count, "expected_message_count")
            .help("Expected server message count before appending this imported suffix");
        // A retried suffix import is only safe when the server can also check where the suffix starts.
        f.option(&ThreadImportArgs::idempotency_key, "idempotency_key")
            .requires_arg("expected_message_count")
            .help("Stable key for retrying a checkpointed suffix import");
    }
};

// title and source are plain strings because a successful parse fills both: title is required and
// source has a default. A struct built directly in code starts with source empty, not "cli", since
// that default comes from the parser and not from the member initializer.
struct ThreadCreateArgs {
    std::optional<std::string> thread_id{};
    std::string title{};
    std::optional<std::string> content{};
    std::optional<std::string> messages{};
    std::optional<std::string> file{};
    std::string source{};
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadCreateArgs&) const = default;
    static void declare(auto& f) {
        f.option(&ThreadCreateArgs::thread_id, "thread_id")
            .long_name("id")
            .help("Optional thread ID (otherwise generated)");
        f.option(&ThreadCreateArgs::title, "title").short_name('t').required().help("Thread title");
        f.option(&ThreadCreateArgs::content, "content").short_name('c').help("Text content (creates 1 user message)");
        f.option(&ThreadCreateArgs::messages, "messages")
            .short_name('m')
            .help("JSON: [{\"role\":\"user|assistant\",\"content\":\"...\"},...]");
        f.option(&ThreadCreateArgs::file, "file").short_name('f').help("Import from file");
        // After parsing, an omitted `--source` and an explicit `--source cli` look the same.
        // Import declares no default, so there the two can be told apart.
        f.option(&ThreadCreateArgs::source, "source")
            .short_name('s')
            .default_value("cli")
            .help("Source tag (default: cli)");
        add_space_options(f);
    }
};

// The plain strings are the values a parse guarantees: id is required, role and format have
// defaults. The three inputs stay optional, so the handler can see which were given.
struct ThreadAppendArgs {
    std::string id{};
    std::optional<std::string> messages{};
    std::optional<std::string> content{};
    std::string role{};
    std::optional<std::string> file{};
    std::string format{};
    bool no_deduplicate = false;
    std::optional<std::string> idempotency_key{};
    std::optional<std::int64_t> expected_message_count{};
    bool operator==(const ThreadAppendArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ThreadAppendArgs::id, "id").required().help("Existing thread ID");
        f.option(&ThreadAppendArgs::messages, "messages").short_name('m').help("JSON messages array");
        f.option(&ThreadAppendArgs::content, "content").short_name('c').help("Single message content");
        // The choices make another role, such as "tool", fail while parsing. Because of the
        // default, role reads "user" even when `--content` was not given, so it is no sign of
        // which input was used.
        f.option(&ThreadAppendArgs::role, "role")
            .short_name('r')
            .choices({"user", "assistant", "system"})
            .default_value("user")
            .help("Role for --content (default: user)");
        f.option(&ThreadAppendArgs::file, "file").short_name('f').help("Append messages parsed from file");
        // No choices are declared, so unlike role this text reaches the handler as typed.
        f.option(&ThreadAppendArgs::format, "format")
            .default_value("auto")
            .help("File format for --file (default: auto)");
        // An absent flag leaves the member false, which keeps duplicate filtering on.
        f.flag(&ThreadAppendArgs::no_deduplicate, "no_deduplicate").help("Disable duplicate filtering");
        // Import ties its key to expected_message_count; here the two are independent, and either
        // one parses without the other.
        f.option(&ThreadAppendArgs::idempotency_key, "idempotency_key")
            .help("Stable key to safely deduplicate retried append batches");
        f.option(&ThreadAppendArgs::expected_message_count, "expected_message_count")
            .help("Expected message count before this checkpointed suffix is appended");
    }
};

}  // namespace tolv::cli
