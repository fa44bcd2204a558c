// Chat exports: files in which a chat application exports many conversations at once (an archive, a
// web page or a JSON document). The server recognises the format and splits the export; the client
// tells an export from a single conversation, uploads the file, starts the import job and follows it.
// `threads import` and the store-wide `import` command both use these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class Context;
class FileSystem;

enum class BulkExportKind {
    Archive,  // .zip, .htm or .html, recognised by the extension alone
    Json,     // a .json document that is not one conversation
};

// The extension of the path's last component (the text after its last "."; none for a name without
// one or whose only "." comes first, and for a name that is not UTF-8), ASCII letters lower-cased.
std::optional<std::string> lower_file_extension(std::string_view path);

// What kind of export the file is, or none: a ".json" file is read and parsed (any failure gives
// none), and one holding a message list or an object with a "messages" array is one conversation.
std::optional<BulkExportKind> detect_bulk_export_kind(const std::string& path, const FileSystem& fs);

// Whether a ".json" file's value is an export rather than one conversation (a message list, or an
// object with a "messages" array).
bool is_bulk_export_document(const Json& document);

// The names the chat applications give their export archives (ASCII case ignored).
bool is_known_export_archive_name(std::string_view name);

// Whether the file is a chat export: ".htm" and ".html" files, ".json" files that `detect_bulk_export_kind`
// finds to be one, and ".zip" files with a known export archive name. Never fails.
bool is_bulk_export_path(const std::string& path, const FileSystem& fs);

// Uploads the export, starts importing every conversation the server found into the command's Space
// (resolved from `space` / `space_id` after the upload), follows the job until it ends and reports.
// The file is streamed from disk, never held in memory whole. A job that ends in "error", an export
// the server cannot parse and a job still running after the last status check end with exit code 1.
void import_bulk_conversations(const std::string& path, const std::optional<std::string>& space,
                               const std::optional<std::string>& space_id, Context& context);

}  // namespace tolv
