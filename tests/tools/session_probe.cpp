/*
 * Runs the session readers from a command line and prints what they return as JSON.
 * run_session_probe picks a subcommand by the first argument; its function checks the arguments,
 * joins the caller's file system and environment with a warning sink, calls a reader and turns the
 * result into JSON. The exit code is 0 for a result, 1 for a SessionError, which is printed as
 * JSON on out, and 2 for a bad command line or cursor file, told on err. The cursor that
 * codex-batch prints can be handed back through --cursor to read the next batch.
 */
#include "tools/session_probe.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/file_system.h"
#include "core/json/json_string_lists.h"
#include "core/output/json_output.h"
#include "sessions/claude_code/project_dirs.h"
#include "sessions/codex/codex.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"

namespace tolv::test {
namespace {

using sessions::DiscoveredSession;
using sessions::ImportedSession;
using sessions::SessionError;
using sessions::SessionResult;

// Only a text: read_options and the run functions do the checking, so a new option has to be added
// both there and here.
constexpr std::string_view kUsage =
    "usage: session_probe parse <client> <path> [--full] [--truncate] [--session-id ID] | "
    "list <client> <project> [--mode M] [--session-id ID] [--session-dir D]... | "
    "preview <client> <project> [--session-dir D]... | "
    "codex-batch <path> <batch size> [--cursor FILE]";

// What the readers passed over for a cap, on stderr as the commands tell it.
class ProbeWarnings final : public sessions::SkippedInput {
public:
    // Keeps a reference, so the stream must outlive this object.
    explicit ProbeWarnings(std::ostream& err) : m_err(err) {}
    // Warnings go to err, so out holds nothing but the JSON.
    void skipped(std::string_view warning) override { m_err << "Warning: " << warning << '\n'; }

private:
    std::ostream& m_err;
};

// An absent text becomes null, so the member itself still appears in the output.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// Hands `code` back unchanged, so a caller can print and return in one statement.
int print(std::ostream& out, const Json& value, int code) {
    // Names and texts come from the command line and other applications' files: invalid UTF-8 and
    // control characters must come out escaped, never raw and never as an exception.
    write_pretty_json(out, value);
    out << '\n';
    return code;
}

// Appends `text` with `indent` after each line break: the pretty form of a value nested that deep.
void append_indented(std::string& out, std::string_view text, std::string_view indent) {
    // The first line gets no indent, because it follows its member's name on the same line. With
    // an indent of two spaces, "{\n}" becomes "{\n  }".
    for (std::size_t from = 0;;) {
        const std::size_t line_end = text.find('\n', from);
        // The piece includes its line break. On the last line line_end is npos, which as a count
        // takes all that is left.
        out += text.substr(from, line_end == std::string_view::npos ? line_end : line_end + 1 - from);
        if (line_end == std::string_view::npos) {
            return;
        }
        out += indent;
        from = line_end + 1;
    }
}

int usage(ProbeIo& io) {
    io.err << kUsage << '\n';
    return 2;
}

// Options after the positional arguments: flags, and options with a value as "--name V" or
// "--name=V". Gives false for anything else.
struct ProbeOptions {
    bool full = false;
    bool truncate = false;
    // Empty when the option was not given, which differs from "--session-id=", an empty text. A
    // repeated option keeps its last value.
    std::optional<std::string> session_id;
    std::optional<std::string> mode;
    // Each --session-dir adds a folder, in the order given.
    std::vector<std::string> session_dirs;
};

// `parse` chooses the accepted set: --full, --truncate and --session-id when true; --session-id,
// --mode and --session-dir when false. On a false return `options` may be partly filled, so
// callers drop it.
bool read_options(const std::vector<std::string>& args, std::size_t from, bool parse, ProbeOptions& options) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags are compared whole, so "--full=1" does not match here and is refused below as
        // unknown.
        if (parse && arg == "--full") {
            options.full = true;
            continue;
        }
        if (parse && arg == "--truncate") {
            options.truncate = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Splits at the first equals sign only: "--session-id=a=b" gives the value "a=b", and
        // "--mode=" gives an empty one.
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const bool known = name == "--session-id" || (!parse && (name == "--mode" || name == "--session-dir"));
        if (!known) {
            return false;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return false;
            }
            // The next argument is the value whatever it looks like: in "--mode --session-id" the
            // mode is "--session-id". Moving `i` on keeps it from being read again as an option.
            value = args[++i];
        }
        if (name == "--session-id") {
            options.session_id = std::move(value);
        } else if (name == "--mode") {
            options.mode = std::move(value);
        } else {
            options.session_dirs.push_back(std::move(*value));
        }
    }
    return true;
}

int run_parse(const std::vector<std::string>& args, ProbeIo& io) {
    ProbeOptions options;
    // args holds the subcommand, the client and the path, so options start at 3. The size is
    // tested first because the code below indexes up to args[2].
    if (args.size() < 3 || !read_options(args, 3, true, options)) {
        return usage(io);
    }
    ProbeWarnings warnings(io.err);
    // Holds a pointer to `warnings`, which therefore has to be declared first and live through the
    // call.
    const sessions::SessionIo files{io.fs, io.env, nullptr, &warnings};
    const sessions::ParseRequest request{args[2], options.truncate, options.session_id};
    auto result = sessions::import_session_file(files, args[1], request, options.full);
    if (auto* error = std::get_if<SessionError>(&result)) {
        return print(io.out, session_error_json(*error), 1);
    }
    // Writes the messages piece by piece instead of building a JSON tree of the whole session
    // first.
    write_session_json(io.out, std::get<ImportedSession>(result));
    return 0;
}

int run_list(const std::vector<std::string>& args, ProbeIo& io) {
    ProbeOptions options;
    if (args.size() < 3 || !read_options(args, 3, false, options)) {
        return usage(io);
    }
    ProbeWarnings warnings(io.err);
    const sessions::SessionIo files{io.fs, io.env, nullptr, &warnings};
    sessions::DiscoveryRequest request;
    request.project = args[2];
    // The whole listing unless a mode is asked for: the probe shows what was found.
    request.mode = options.mode.value_or("all");
    request.session_id = options.session_id;
    request.session_dirs = options.session_dirs;
    // The client and the mode are handed on as typed; nothing here checks them against a list.
    auto result = sessions::discover_sessions(files, args[1], request);
    if (auto* error = std::get_if<SessionError>(&result)) {
        return print(io.out, session_error_json(*error), 1);
    }
    return print(io.out, listing_json(std::get<std::vector<DiscoveredSession>>(result)), 0);
}

// What a sync preview does: the listing, then each session imported. One entry per session: its
// thread, title and message count, or its error.
int run_preview(const std::vector<std::string>& args, ProbeIo& io) {
    ProbeOptions options;
    // read_options accepts --mode and --session-id for list as well, so preview has to refuse them
    // itself.
    if (args.size() < 3 || !read_options(args, 3, false, options) || options.mode || options.session_id) {
        return usage(io);
    }
    const sessions::ClaudeProjectDirMemo memo;
    ProbeWarnings warnings(io.err);
    const sessions::SessionIo files{io.fs, io.env, nullptr, &warnings};
    sessions::DiscoveryRequest request;
    request.project = args[2];
    request.mode = "all";
    request.session_dirs = options.session_dirs;
    auto found = sessions::preview_sessions(files, args[1], request, {});
    // Only a failure of the listing as a whole ends with 1. A session that fails on its own
    // becomes an entry below, and the code stays 0.
    if (auto* error = std::get_if<SessionError>(&found)) {
        return print(io.out, session_error_json(*error), 1);
    }
    Json previews = Json::array();
    for (sessions::PreviewedSession& previewed : std::get<std::vector<sessions::PreviewedSession>>(found)) {
        Json line = Json::object();
        if (auto* error = std::get_if<SessionError>(&previewed.preview)) {
            line = session_error_json(*error);
        } else {
            sessions::SessionPreview& session = std::get<sessions::SessionPreview>(previewed.preview);
            // get_ref throws unless the value already is an object, which is why `line` starts as
            // one. Makes room for the three members set next.
            line.get_ref<Json::object_t&>().reserve(3);
            line["thread_id"] = std::move(session.thread_id);
            line["title"] = std::move(session.title);
            line["messages"] = session.message_count;
        }
        previews.push_back(std::move(line));
    }
    return print(io.out, previews, 0);
}

// The cursor in the checkpoint's field names.
Json cursor_json(const sessions::CodexIncrementalCursor& cursor) {
    // cursor_from_json reads these same names, so a member renamed or added here has to change
    // there too.
    Json json = Json::object();
    json["committed_offset"] = cursor.committed_offset;
    json["line_ordinal"] = cursor.line_ordinal;
    json["session_meta_digest"] = cursor.session_meta_digest;
    json["anchor_digest"] = cursor.anchor_digest;
    json["source_identity"] = cursor.source_identity;
    json["head_digest"] = cursor.head_digest;
    json["head_len"] = cursor.head_len;
    json["observed_file_len"] = cursor.observed_file_len;
    // The mode is stored by name; codex_response_items_mode turns the name back into the value on
    // reading.
    json["parser_mode"] = sessions::codex_parser_mode(cursor.response_items);
    json["title"] = cursor.title;
    return json;
}

// Gives nothing when the value is no object, a member is missing or of an unusable type, or the
// mode's name is unknown. Members it does not know are ignored.
std::optional<sessions::CodexIncrementalCursor> cursor_from_json(const Json& json) {
    try {
        sessions::CodexIncrementalCursor cursor;
        cursor.committed_offset = json.at("committed_offset").get<std::uint64_t>();
        cursor.line_ordinal = json.at("line_ordinal").get<std::uint64_t>();
        cursor.session_meta_digest = json.at("session_meta_digest").get<std::string>();
        cursor.anchor_digest = json.at("anchor_digest").get<std::string>();
        cursor.source_identity = json.at("source_identity").get<std::string>();
        cursor.head_digest = json.at("head_digest").get<std::string>();
        cursor.head_len = json.at("head_len").get<std::uint64_t>();
        cursor.observed_file_len = json.at("observed_file_len").get<std::uint64_t>();
        cursor.title = json.at("title").get<std::string>();
        const auto mode = sessions::codex_response_items_mode(json.at("parser_mode").get<std::string>());
        if (!mode) {
            return std::nullopt;
        }
        cursor.response_items = *mode;
        return cursor;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// One batch of the incremental Codex reader: its messages, where it ended and the cursor to go on.
int run_codex_batch(const std::vector<std::string>& args, ProbeIo& io) {
    std::uint64_t batch_size = 0;
    // Takes exactly three arguments, or five with --cursor as the fourth. It does not go through
    // read_options, so "--cursor=FILE" is refused.
    if (args.size() != 3 && !(args.size() == 5 && args[3] == "--cursor")) {
        return usage(io);
    }
    try {
        // stoull throws both on text that does not begin with a number and on one too large;
        // either ends in the usage text.
        batch_size = std::stoull(args[2]);
    } catch (const std::exception&) {
        return usage(io);
    }
    std::optional<sessions::CodexIncrementalCursor> cursor;
    if (args.size() == 5) {
        try {
            // A file that cannot be read and text that is not JSON both throw, leaving `cursor`
            // empty just as a rejected object does, so one test below covers all three.
            cursor = cursor_from_json(Json::parse(io.fs.read_all(args[4], 1 << 20)));
        } catch (const std::exception&) {
        }
        // Stops here because an empty cursor passed on would look the same as no --cursor at all.
        if (!cursor) {
            io.err << "not a cursor: " << args[4] << '\n';
            return 2;
        }
    }
    ProbeWarnings warnings(io.err);
    auto result = sessions::read_codex_incremental({io.fs, io.env, nullptr, &warnings}, args[1], cursor, batch_size);
    if (auto* error = std::get_if<SessionError>(&result)) {
        return print(io.out, session_error_json(*error), 1);
    }
    // Refers into `result`, which must stay alive until the JSON is built.
    const auto& batch = std::get<sessions::CodexIncrementalBatch>(result);
    Json json = Json::object();
    json["session"] = session_json(batch.session);
    json["reset_reason"] = optional_text(batch.reset_reason);
    json["reached_end"] = batch.reached_end;
    json["skipped_lines"] = batch.skipped_lines;
    // Save this member alone as the file for --cursor: the whole output has no "committed_offset"
    // at its top level and would be rejected.
    json["cursor"] = cursor_json(batch.cursor());
    return print(io.out, json, 0);
}

}  // namespace

Json session_json(const ImportedSession& session) {
    Json json = Json::object();
    json["thread_id"] = session.thread_id;
    json["title"] = session.title;
    json["source"] = session.source;
    json["project"] = optional_text(session.project);
    json["workspace"] = optional_text(session.workspace);
    // Converts all messages at once through their own JSON conversion, whose form
    // write_session_json spells out by hand.
    json["messages"] = Json(session.messages);
    json["metadata"] = session.metadata.get();
    return json;
}

// Prints the session with an empty message array, cuts that text at the array and writes the
// messages into the gap. The names and indents below must follow the messages' JSON conversion,
// since the fallback prints through that.
void write_session_json(std::ostream& out, const ImportedSession& session) {
    // An empty session gives the same members as session_json, with "messages" as []; the
    // assignments below then replace the other values.
    Json frame = session_json(ImportedSession{});
    frame["thread_id"] = session.thread_id;
    frame["title"] = session.title;
    frame["source"] = session.source;
    frame["project"] = optional_text(session.project);
    frame["workspace"] = optional_text(session.workspace);
    frame["metadata"] = session.metadata.get();
    std::ostringstream framed;
    write_pretty_json(framed, frame);
    // A line break inside a text is escaped, so the member's own line is the only match.
    constexpr std::string_view kMessages = "\n  \"messages\": []";
    const std::string text = framed.str();
    // A "messages" member nested in the metadata is indented deeper than two spaces, so it does
    // not match.
    const std::size_t split = text.find(kMessages);
    // With no messages the frame's [] is already right. The same path serves if the array's line
    // is not found.
    if (session.messages.empty() || split == std::string::npos) {
        print(out, session_json(session), 0);
        return;
    }
    // Keeps all but the closing bracket: the marker is 17 characters long, so 16 of them stay and
    // the chunk ends in "[".
    std::string chunk = text.substr(0, split + kMessages.size() - 1);
    for (std::size_t i = 0; i < session.messages.size(); ++i) {
        const sessions::ImportedMessage& message = session.messages[i];
        chunk += i == 0 ? "\n    {\n      \"role\": " : ",\n    {\n      \"role\": ";
        append_json_string(chunk, message.role);
        chunk += ",\n      \"content\": ";
        append_json_string(chunk, message.content);
        chunk += ",\n      \"timestamp\": ";
        // The timestamp is written even when absent, as null, while "metadata" and "_scaffold"
        // appear only when there is something to tell.
        if (message.timestamp) {
            append_json_string(chunk, *message.timestamp);
        } else {
            chunk += "null";
        }
        if (message.has_metadata()) {
            std::ostringstream metadata;
            write_pretty_json(metadata, message.metadata_json());
            chunk += ",\n      \"metadata\": ";
            // The metadata was printed as if at the top level, so its later lines move in by six
            // spaces, the depth of a message's members.
            append_indented(chunk, metadata.str(), "      ");
        }
        if (message.scaffold) {
            chunk += ",\n      \"_scaffold\": true";
        }
        chunk += "\n    }";
        // Writes out once 65536 bytes have gathered, so memory does not grow with the whole
        // session. The test comes after a complete message, so a chunk can be larger than that.
        if (chunk.size() >= (64u << 10)) {
            out << chunk;
            chunk.clear();
        }
    }
    chunk += "\n  ]";
    // Goes on after the frame's "[]", adding the members that follow the messages and the closing
    // brace.
    chunk.append(text, split + kMessages.size(), std::string::npos);
    out << chunk << '\n';
}

// Entries keep the order of the listing, and an empty listing gives [].
Json listing_json(const std::vector<DiscoveredSession>& listing) {
    Json entries = Json::array();
    for (const DiscoveredSession& entry : listing) {
        Json json = Json::object();
        json["path"] = entry.path;
        json["session_id"] = entry.session_id;
        json["project_name"] = optional_text(entry.project_name);
        json["project_path"] = optional_text(entry.project_path);
        json["updated_at"] = entry.updated_at;
        json["user_message_count"] = entry.user_message_count;
        json["assistant_message_count"] = entry.assistant_message_count;
        json["file_modified_at"] = entry.file_modified_at;
        entries.push_back(std::move(json));
    }
    return entries;
}

// Serves both for a command that fails and for a single failed session in a preview, so the two
// look alike.
Json session_error_json(const SessionError& error) {
    Json json = Json::object();
    json["message"] = error.message;
    json["hint"] = optional_text(error.hint);
    json["skipped"] = error.skipped;
    json["not_found"] = error.not_found;
    return json;
}

// `args` starts at the subcommand, without a program name. The empty case has to come before
// args[0] is read, and an unknown subcommand ends in the usage text.
int run_session_probe(const std::vector<std::string>& args, ProbeIo& io) {
    if (args.empty()) {
        return usage(io);
    }
    if (args[0] == "parse") {
        return run_parse(args, io);
    }
    if (args[0] == "list") {
        return run_list(args, io);
    }
    if (args[0] == "preview") {
        return run_preview(args, io);
    }
    if (args[0] == "codex-batch") {
        return run_codex_batch(args, io);
    }
    return usage(io);
}

}  // namespace tolv::test
