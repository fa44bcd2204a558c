// Telling a chat export (a file in which a chat application exports many conversations at once: an
// archive, a web page or a JSON document) from a single conversation. It reads the file a user names,
// so it stands apart from the upload that follows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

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

// At least one element, and every element an object whose "role" and "content" are strings: one
// conversation rather than an export of many.
bool is_message_list(std::span<const Json> values);

// Whether a ".json" file's value is an export rather than one conversation (a message list, or an
// object with a "messages" array).
bool is_bulk_export_document(const Json& document);

// The names the chat applications give their export archives (ASCII case ignored).
bool is_known_export_archive_name(std::string_view name);

// Whether the file is a chat export: ".htm" and ".html" files, ".json" files that `detect_bulk_export_kind`
// finds to be one, and ".zip" files with a known export archive name. Never fails.
bool is_bulk_export_path(const std::string& path, const FileSystem& fs);

}  // namespace tolv
