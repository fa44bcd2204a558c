// `threads import`: one conversation from a Markdown or JSON file, from JSON messages typed on the
// command line or from Markdown on standard input, sent in one POST /threads/import with the thread's
// provenance; a chat-export file goes to the bulk import instead.
#include <nlohmann/json.hpp>

#include "commands/threads/message_json.h"
#include "commands/threads/thread_wire.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "command_kit/list_items.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "sync/bulk_import.h"
#include "command_kit/provenance.h"

namespace tolv {
namespace {

// Refusal text for a file that parsed as JSON but has none of the accepted shapes. A file that
// does not parse is refused with the parser's own message instead.
constexpr std::string_view kUnrecognizedJson =
    "Unrecognized JSON: expected an array of {role,content} messages, an object with a 'messages' array, or a "
    "recognized bulk export (Claude conversations.json, DeepSeek, Raycast).";

// Gives a refusal both a machine-readable code and a text. It never returns, and callers lean on
// that: the --messages branch dereferences its document right after the check that ends here.
[[noreturn]] void refuse_import(Context& context, std::string_view code, const std::string& message) {
    Json object = Json::object();
    object["error"] = code;
    object["message"] = message;
    context.refuse_with(object, message);
}

// Reads the whole stream before anything is sent. Input over the cap or not valid UTF-8 is thrown
// as an Error, while blank input is left for the caller to refuse.
std::string read_stdin(Context& context) {
    std::optional<std::string> read = read_stream_capped(context.in(), kWholeInputCap);
    if (!read) {
        throw Error("reading stdin: the input is larger than 1 GiB");
    }
    std::string text = std::move(*read);
    if (!is_valid_utf8(text)) {
        throw Error("stream did not contain valid UTF-8");
    }
    return text;
}

// A ".json" file read and parsed once: the export check and the conversation both take it.
struct JsonFile {
    // Empty exactly when parsing failed, and only then does failure hold a text.
    std::optional<Json> document;
    std::string failure;  // the parser's message when it is no JSON
};

// Keeps a parse failure in the result instead of throwing it. The export check can then treat the
// file as no export, and add_file_conversation reports the kept message later as invalid_json.
JsonFile read_json_file(const std::string& file, Context& context) {
    JsonFile read;
    // Stays outside the try block, so an error in reading the file is not mistaken for invalid
    // JSON.
    const std::string text = read_utf8_file(context.fs(), file);
    try {
        read.document = parse_outside_json(text);
    } catch (const Error& error) {
        read.failure = error.messages().front();
    }
    return read;
}

// The conversation of a file: Markdown for the server to parse unless the extension is "json"; then
// a message list, or an object holding one (its title used when --title is not given).
void add_file_conversation(Json& body, std::optional<std::string>& markdown, const std::string& file,
                           std::optional<JsonFile> json_file, const cli::ThreadImportArgs& args, Context& context) {
    // The caller's own existence check only decides whether to look for a bulk export. A missing
    // file passes through it and is refused here, with its path in the JSON form.
    if (!context.fs().info_following(file).exists()) {
        Json object = Json::object();
        object["error"] = "file_not_found";
        object["path"] = file;
        context.refuse_with(object, "File not found: " + file);
    }
    // The comparison is on the lower-cased extension, so "Chat.JSON" is parsed as JSON too.
    if (lower_file_extension(file) != "json") {
        markdown = read_utf8_file(context.fs(), file);
        // The body holds the key with an empty text; the Markdown itself travels in the out
        // parameter and is given to post_json_with_text under the same key.
        body["markdown_content"] = "";
        return;
    }
    // The caller skips its early read when --messages is given beside --file, yet the file still
    // wins there, so the document can be unread at this point.
    if (!json_file) {
        json_file = read_json_file(file, context);
    }
    if (!json_file->document) {
        Json object = Json::object();
        object["error"] = "invalid_json";
        object["message"] = json_file->failure;
        context.refuse_with(object, "Invalid JSON: " + json_file->failure);
    }
    Json& document = *json_file->document;
    // An array must pass is_message_list as a whole. One that does not falls through to the
    // refusal at the end.
    if (document.is_array() && is_message_list(json_array_elements(document))) {
        // The texts are moved out of the document, which this function owns through its by-value
        // parameter and does not need again.
        body["messages"] = json_array_from(take_import_messages(document));
        return;
    }
    if (document.is_object()) {
        // An object's list is not tested with is_message_list; unusable elements are just dropped.
        // For example, {"messages":[{"role":"user","content":"hi"},{"role":"user"}]} sends one
        // message.
        const auto messages = document.find("messages");
        if (messages != document.end() && messages->is_array()) {
            if (!args.title) {
                if (const auto title = json_member_text(document, "title")) {
                    body["title"] = std::string(*title);
                }
            }
            body["messages"] = json_array_from(take_import_messages(*messages));
            return;
        }
    }
    refuse_import(context, "invalid_json", std::string(kUnrecognizedJson));
}

// One conversation's entry in the reply, with defaults standing in for fields the server left out.
struct ImportResult {
    bool success = false;  // only the JSON true
    // Kept apart from zero: print_import hides a success that reports 0 added, but lists one that
    // does not report the number at all.
    std::optional<std::int64_t> messages_added;
    std::string thread_id;
    std::string title;
    std::int64_t message_count = 0;
    std::string error;
};

// The three counts are the server's own and are not computed from results, so the two can
// disagree. The exit status follows failed_count.
struct ImportReply {
    std::vector<ImportResult> results;
    std::int64_t imported_count = 0;
    std::int64_t skipped_count = 0;
    std::int64_t failed_count = 0;
};

// Tolerant decoding: a missing count reads as 0, so a reply without failed_count ends in success.
// The raw reply stays untouched because --json prints it whole.
ImportReply read_import_reply(const Json& reply) {
    ImportReply decoded;
    for (const Json& result : json_optional_array(reply, "results")) {
        ImportResult one;
        const Json* success = json_member(result, "success");
        // The type is tested before get<bool>, which throws on a value that is not a boolean. A
        // success of 1 or "true" therefore counts as false.
        one.success = success != nullptr && success->is_boolean() && success->get<bool>();
        one.messages_added = json_member_i64(result, "messages_added");
        one.thread_id = json_str_or_empty(result, "thread_id");
        one.title = json_str_or_empty(result, "title");
        one.message_count = json_member_i64(result, "message_count").value_or(0);
        one.error = std::string(json_member_text(result, "error").value_or("Unknown error"));
        decoded.results.push_back(std::move(one));
    }
    decoded.imported_count = json_member_i64(reply, "imported_count").value_or(0);
    decoded.skipped_count = json_member_i64(reply, "skipped_count").value_or(0);
    decoded.failed_count = json_member_i64(reply, "failed_count").value_or(0);
    return decoded;
}

void print_import(Context& context, const ImportReply& reply) {
    // The count gates the listing: with an imported_count of 0 no result is printed as imported,
    // whatever its success says.
    if (reply.imported_count > 0) {
        for (const auto& result : reply.results) {
            // A conversation the server already held whole added nothing: not listed.
            if (!result.success || (result.messages_added && *result.messages_added <= 0)) {
                continue;
            }
            context.out() << "Imported: " << result.thread_id << " \u2014 " << result.title << " ("
                          << result.message_count << " messages)\n";
        }
    }
    if (reply.skipped_count > 0) {
        context.out() << "Already up to date: " << reply.skipped_count << " conversation(s).\n";
    }
    // Failures are printed only when the server counts some, the same condition that makes
    // threads_import exit with 1. From here on the lines go to the error stream.
    if (reply.failed_count <= 0) {
        return;
    }
    bool listed = false;
    for (const auto& result : reply.results) {
        if (!result.success) {
            context.err() << "Failed: " << result.error << '\n';
            listed = true;
        }
    }
    // A failure the reply counts without naming is still said: the command exits 1 for it.
    if (!listed) {
        context.err() << "Failed: " << reply.failed_count << " conversation(s).\n";
    }
}

}  // namespace

// Looks for a bulk export first, then builds one request body from the options and the single
// input chosen. The export path returns before the body, the provenance and the space are worked
// out, since the bulk import takes the raw space arguments itself.
void threads_import(const cli::ThreadImportArgs& args, Context& context) {
    std::optional<JsonFile> json_file;
    if (!args.stdin && !args.messages && args.file && context.fs().info_following(*args.file).exists()) {
        const auto extension = lower_file_extension(*args.file);
        if (extension == "json") {
            json_file = read_json_file(*args.file, context);
        }
        // A JSON file is judged by the document already parsed, and one that failed to parse is
        // simply no export. For other extensions the kind is detected from the file.
        const bool is_export = extension == "json"
                                   ? json_file->document && is_bulk_export_document(*json_file->document)
                                   : detect_bulk_export_kind(*args.file, context.fs()).has_value();
        if (is_export) {
            // The bulk import is given the path, not the document, so the parsed copy is released
            // first instead of being held in memory during the import.
            json_file.reset();
            import_bulk_conversations(*args.file, args.space, args.space_id, context);
            return;
        }
    }
    Json metadata = agent_provenance_metadata(args.agent_id, args.source, args.host_agent_id, context.env());
    Json body = Json::object();
    if (args.thread_id) {
        body["thread_id"] = *args.thread_id;
    }
    if (args.title) {
        body["title"] = *args.title;
    }
    if (args.source) {
        body["source"] = *args.source;
    }
    // Runs before standard input is read or the conversation checked, so a failure here comes
    // first. With no space resolved the key is left out of the body.
    if (auto space_id = resolve_space(args.space, args.space_id, context.client())) {
        body["space_id"] = std::move(*space_id);
    }
    if (args.expected_message_count) {
        body["expected_message_count"] = *args.expected_message_count;
    }
    if (args.idempotency_key) {
        body["idempotency_key"] = *args.idempotency_key;
    }

    // Markdown is sent as it is read, never held escaped a second time.
    std::optional<std::string> markdown;
    // The order of these branches sets the precedence: standard input over a file, a file over
    // --messages.
    if (args.stdin) {
        markdown = read_stdin(context);
        if (is_blank(*markdown)) {
            refuse_import(context, "empty_stdin", "No content received from stdin");
        }
        body["markdown_content"] = "";
    } else if (args.file) {
        add_file_conversation(body, markdown, *args.file, std::move(json_file), args, context);
    } else if (args.messages) {
        // Must be an array here; the object form with a "messages" key is accepted only from a
        // file. Elements without a string role and content are dropped, not refused.
        const auto document = try_parse_outside_json(*args.messages);
        if (!document || !document->is_array()) {
            refuse_import(context, "invalid_messages", "Must be a JSON array of {role,content} objects");
        }
        body["messages"] = collect_import_messages(json_array_elements(*document));
    } else {
        refuse_import(context, "missing_input", "Provide --file, --messages, or --stdin");
    }
    body["metadata"] = std::move(metadata);

    // Whether markdown is set picks the call: set by standard input or a non-JSON file, empty when
    // the body already holds the messages.
    const Json reply =
        markdown ? context.client().post_json_with_text("/threads/import", body, "markdown_content", *markdown,
                                                        timeouts::kWorkSeconds, ReplyRead::Result)
                 : context.client().post_json("/threads/import", body, timeouts::kWorkSeconds, ReplyRead::Result);
    // Decoded in JSON mode as well, because the exit status below needs failed_count. Output comes
    // before the throw, so a partial failure still shows its results.
    const ImportReply decoded = read_import_reply(reply);
    if (context.json()) {
        context.print_json(reply);
    } else {
        print_import(context, decoded);
    }
    // A conversation the server could not import is a failed command, in both modes alike.
    if (decoded.failed_count > 0) {
        throw Exit{1};
    }
}

}  // namespace tolv
