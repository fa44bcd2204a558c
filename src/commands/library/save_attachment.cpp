// `library save-attachment`: one attachment's local file uploaded with the reference that ties it to
// its thread message.
#include "commands/library/save_attachment.h"

#include <nlohmann/json.hpp>

#include "commands/library/args.h"
#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/api/api_client.h"
#include "core/http/query_pairs.h"
#include "core/context.h"
#include "core/context_messages.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/json_output.h"
#include "core/space/resolve_space.h"
#include "sessions/common/paths.h"

namespace tolv {

// Appends to out without clearing it, so the caller has to pass an empty string to get the object
// alone.
void write_attachment_ref_json(const AttachmentRef& reference, std::string& out) {
    Json object = Json::object();
    object["provider"] = reference.provider;
    object["thread_id"] = reference.thread_id;
    object["message_id"] = reference.message_id;
    object["attachment_id"] = reference.attachment_id;
    // An indent of -1 keeps the JSON on one line, and non-ASCII text stays unescaped. Invalid
    // UTF-8 in an id is replaced; the default handler would throw instead.
    out += object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string context::reading_attachment_file(std::string_view path) {
    return "reading attachment file " + display_path(path);
}

// The file is read while it is sent; a read error, at the start or on the way, carries the context of
// reading the attachment.
void library_save_attachment(const cli::LibrarySaveAttachmentArgs& args, Context& context) {
    // Comes before the client is used, so a path that is no regular file ends the command with no
    // request made.
    if (context.fs().info_following(args.path).type != FileType::Regular) {
        throw Error("attachment path is not a readable file: " + args.path);
    }
    // Serves as the upload's file name, the source of its MIME type and the name printed when the
    // reply gives none. The fallback "attachment" has no known extension and is sent as
    // application/octet-stream.
    const std::string name(sessions::file_name_of(args.path).value_or("attachment"));
    const auto reading = [&] { return context::reading_attachment_file(args.path); };
    // Covers errors from setting up the part; those raised during the upload are caught further
    // down and get the same text.
    MultipartFile file = with_context(
        reading, [&] { return streamed_file_part(context.fs(), args.path, "file", name, mime_type_for_file_name(name)); });
    QueryPairs fields;
    fields.emplace_back("attachment_reference", "");
    // Writes straight into the empty value just added, so it must run before another pair becomes
    // fields.back().
    write_attachment_ref_json({args.provider, args.thread_id, args.message_id, args.attachment_id},
                              fields.back().second);
    const ApiClient& client = context.client();
    http::append_optional_pair(fields, "space_id", resolve_space(args.space, args.space_id, client));
    Json reply;
    try {
        reply = client.post_multipart("/sources/ingest/file", file, fields, timeouts::kIngestSeconds, ReplyRead::Result);
    } catch (FileError& error) {
        error.context(reading());
        throw;
    }
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     // Each part has its own fallback: for "a.pdf", a reply with none of the three
                     // members prints "Saved attachment: a.pdf () - saved".
                     out << "Saved attachment: " << json_member_text(reply, "filename").value_or(name) << " ("
                         << json_member_text(reply, "source_id").value_or("") << ") - "
                         << json_member_text(reply, "message").value_or("saved") << '\n';
                 });
}

}  // namespace tolv
