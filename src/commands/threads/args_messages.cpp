/*
 * Holds both halves of the command line for importing, creating and appending threads: the declare
 * functions register arguments on a Command, and the read functions later copy the matches into a
 * plain record. The halves meet only through the id strings, so an argument's id must be the same
 * in its group, its declaration and its read call. Arguments that are required or have a default
 * are read with the required_ helpers, the others as optionals. Conflicts between message sources
 * are not settled here.
 */
#include "commands/threads/args_messages.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// Each of file, messages and stdin can supply the conversation, and none is marked as required, so
// the choice among them is left to the code that receives the record.
void declare_thread_import(Command& command) {
    // The group lists the ids of all arguments declared below, including the two that
    // add_space_options registers. Adding or renaming an argument means changing this list too.
    command.group("ThreadImportArgs", {"file", "messages", "title", "thread_id", "source", "stdin", "space", "space_id",
                                       "agent_id", "host_agent_id", "expected_message_count", "idempotency_key"});
    command.arg(Arg::option("file").long_name("file").short_name('f').help("Markdown or JSON file to import"));
    command.arg(Arg::option("messages")
                    .long_name("messages")
                    .short_name('m')
                    .help("Inline JSON messages: `[{\"role\":\"user\",\"content\":\"...\"},...]`"));
    command.arg(Arg::option("title").long_name("title").short_name('t').help("Thread title"));
    // Typed as `--id` but kept under "thread_id", which is the name that read_thread_import asks
    // for.
    command.arg(Arg::option("thread_id").long_name("id").help("Thread ID (auto-generated if omitted)"));
    command.arg(Arg::option("source").long_name("source").short_name('s').help("Source tag (e.g. chatgpt, cursor)"));
    command.arg(Arg::flag("stdin").long_name("stdin").help("Read conversation markdown from stdin"));
    add_space_options(command, space_resolved_help);
    command.arg(Arg::option("agent_id")
                    .long_name("agent-id")
                    .help("Explicit Vantorel AI Identity id/slug for imported threads. Falls back to env "
                          "`TOLV_AGENT_ID` (mainline "
                          "`--agent-id`, cli:10826)"));
    // Hidden from the help only: it parses like the others and is read into the record.
    command.arg(Arg::option("host_agent_id")
                    .long_name("host-agent-id")
                    .hidden()
                    .help("Advanced external/host-local agent alias. Hidden from normal help. Falls back to env "
                          "`TOLV_HOST_AGENT_ID` (cli:10830, argparse.SUPPRESS)"));
    // The i64 mark matches the get_int call that reads it back; the text arguments use get_text.
    command.arg(Arg::option("expected_message_count")
                    .long_name("expected-message-count")
                    .i64()
                    .help("Expected server message count before appending this imported suffix"));
    // A retried suffix import is only safe when the server can also check where the suffix starts.
    command.arg(Arg::option("idempotency_key")
                    .long_name("idempotency-key")
                    .requires_arg("expected_message_count")
                    .help("Stable key for retrying a checkpointed suffix import"));
}

// Unlike an import, a title is required here. The content, messages and file sources are all
// optional at this level, and giving none of them is not refused by the parser.
void declare_thread_create(Command& command) {
    command.group("ThreadCreateArgs",
                  {"thread_id", "title", "content", "messages", "file", "source", "space", "space_id"});
    command.arg(Arg::option("thread_id").long_name("id").help("Optional thread ID (otherwise generated)"));
    command.arg(Arg::option("title").long_name("title").short_name('t').required().help("Thread title"));
    command.arg(
        Arg::option("content").long_name("content").short_name('c').help("Text content (creates 1 user message)"));
    command.arg(Arg::option("messages")
                    .long_name("messages")
                    .short_name('m')
                    .help("JSON: [{\"role\":\"user|assistant\",\"content\":\"...\"},...]"));
    command.arg(Arg::option("file").long_name("file").short_name('f').help("Import from file"));
    // The default means a source is present even when none is typed, which is why the reader can
    // take it with required_text, while the import has no default and keeps an optional.
    command.arg(Arg::option("source").long_name("source").short_name('s').default_value("cli").help(
        "Source tag (default: cli)"));
    add_space_options(command);
}

// Messages, content and file may be typed together; threads_append then takes the file first, the
// messages next and the content last, and refuses when all three are missing.
void declare_thread_append(Command& command) {
    command.group("ThreadAppendArgs", {"id", "messages", "content", "role", "file", "format", "no_deduplicate",
                                       "idempotency_key", "expected_message_count"});
    command.arg(Arg::positional("id").required().help("Existing thread ID"));
    command.arg(Arg::option("messages").long_name("messages").short_name('m').help("JSON messages array"));
    command.arg(Arg::option("content").long_name("content").short_name('c').help("Single message content"));
    // The default fills the role even when `--content` is absent; threads_append uses it only for
    // the single message built from `--content`.
    command.arg(Arg::option("role")
                    .long_name("role")
                    .short_name('r')
                    .choices({"user", "assistant", "system"})
                    .default_value("user")
                    .help("Role for --content (default: user)"));
    command.arg(Arg::option("file").long_name("file").short_name('f').help("Append messages parsed from file"));
    // Filled with "auto" when not typed, and sent by threads_append only together with a file
    // path.
    command.arg(
        Arg::option("format").long_name("format").default_value("auto").help("File format for --file (default: auto)"));
    // The flag is negative so that filtering is the default: threads_append sends "deduplicate" as
    // true unless this is typed.
    command.arg(Arg::flag("no_deduplicate").long_name("no-deduplicate").help("Disable duplicate filtering"));
    // Can stand alone here, whereas the import accepts its key only along with an expected message
    // count.
    command.arg(Arg::option("idempotency_key")
                    .long_name("idempotency-key")
                    .help("Stable key to safely deduplicate retried append batches"));
    command.arg(Arg::option("expected_message_count")
                    .long_name("expected-message-count")
                    .i64()
                    .help("Expected message count before this checkpointed suffix is appended"));
}

// Copies by id and checks nothing: an option that was not typed arrives as an empty optional, so
// the caller can tell it from one that was.
ThreadImportArgs read_thread_import(const ArgMatches& matches) {
    ThreadImportArgs args;
    args.file = matches.get_text("file");
    args.messages = matches.get_text("messages");
    args.title = matches.get_text("title");
    args.thread_id = matches.get_text("thread_id");
    args.source = matches.get_text("source");
    // A flag has just two states, so it is read as a plain bool and not as an optional.
    args.stdin = required_flag(matches, "stdin");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.agent_id = matches.get_text("agent_id");
    args.host_agent_id = matches.get_text("host_agent_id");
    // Read as a number, to match the i64 declaration; a count of 0 is a real value and differs
    // from an empty optional.
    args.expected_message_count = matches.get_int("expected_message_count");
    args.idempotency_key = matches.get_text("idempotency_key");
    return args;
}

// Title and source are plain strings in the record because the declaration guarantees both, one by
// being required and the other by its default "cli". Dropping either guarantee would break the
// required_text calls here.
ThreadCreateArgs read_thread_create(const ArgMatches& matches) {
    ThreadCreateArgs args;
    args.thread_id = matches.get_text("thread_id");
    args.title = required_text(matches, "title");
    args.content = matches.get_text("content");
    args.messages = matches.get_text("messages");
    args.file = matches.get_text("file");
    args.source = required_text(matches, "source");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

// The id is required on the command line; role and format always have a value through their
// defaults, "user" and "auto".
ThreadAppendArgs read_thread_append(const ArgMatches& matches) {
    ThreadAppendArgs args;
    args.id = required_text(matches, "id");
    args.messages = matches.get_text("messages");
    args.content = matches.get_text("content");
    args.role = required_text(matches, "role");
    args.file = matches.get_text("file");
    args.format = required_text(matches, "format");
    // Stored in the negative sense, as typed; threads_append turns it round once, before it builds
    // the request.
    args.no_deduplicate = required_flag(matches, "no_deduplicate");
    args.idempotency_key = matches.get_text("idempotency_key");
    // Stays empty when not typed, and threads_append then leaves the member out of the request
    // instead of sending 0, which would state that the thread is empty.
    args.expected_message_count = matches.get_int("expected_message_count");
    return args;
}

}  // namespace tolv::cli
