/*
 * Decides whether a path names a chat export, going from the cheapest evidence to the dearest. The
 * lower-cased extension picks the branch: web pages are accepted on it alone, zip archives also
 * need a known name in is_bulk_export_path, and JSON files are read and parsed to look at their
 * shape. detect_bulk_export_kind asks no name of a zip, so the two entry points can differ on the
 * same archive.
 */
#include "sync/export_detection.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/common/paths.h"

namespace tolv {

std::optional<std::string> lower_file_extension(std::string_view path) {
    const auto name = sessions::file_name_of(path);
    if (!name) {
        return std::nullopt;
    }
    const auto dot = name->find_last_of('.');
    // A leading dot marks a hidden name, not an extension: ".zip" gives none, while "a.tar.gz"
    // gives "gz". A trailing dot, as in "chat.", gives an empty string that matches no branch in
    // the callers.
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string_view extension = name->substr(dot + 1);
    if (!is_valid_utf8(extension)) {
        return std::nullopt;
    }
    return ascii_lower(extension);
}

std::optional<BulkExportKind> detect_bulk_export_kind(const std::string& path, const FileSystem& fs) {
    const auto extension = lower_file_extension(path);
    if (!extension) {
        return std::nullopt;
    }
    if (*extension == "zip" || *extension == "htm" || *extension == "html") {
        return BulkExportKind::Archive;
    }
    if (*extension != "json") {
        return std::nullopt;
    }
    std::optional<Json> document;
    try {
        document = try_parse_outside_json(read_utf8_file(fs, path));
    } catch (const Error&) {
        return std::nullopt;
    }
    // A failed read, caught above, and an unparsable text both end as none.
    if (!document || !is_bulk_export_document(*document)) {
        return std::nullopt;
    }
    return BulkExportKind::Json;
}

bool is_message_list(std::span<const Json> values) {
    // Without this test the loop would pass vacuously; as it stands, a file holding [] is not a
    // message list and so counts as an export.
    if (values.empty()) {
        return false;
    }
    for (const Json& value : values) {
        if (!json_member_text(value, "role") || !json_member_text(value, "content")) {
            return false;
        }
    }
    return true;
}

bool is_bulk_export_document(const Json& document) {
    if (const Json* messages = json_member(document, "messages"); messages != nullptr && messages->is_array()) {
        return false;
    }
    // Everything else is an export, even a scalar or an object whose "messages" is not an array.
    // An array with one element lacking a text role or content is one too.
    return !(document.is_array() && is_message_list(json_array_elements(document)));
}

bool is_known_export_archive_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    const auto starts = [&](std::string_view prefix) { return lower.starts_with(prefix); };
    // "Data-1-batch-2.ZIP" passes the first test once lower-cased. The other alternatives do not
    // look at the extension, so is_bulk_export_path checks for zip before calling.
    return (starts("data-") && lower.find("-batch-") != std::string::npos && lower.ends_with(".zip")) ||
           starts("takeout") || starts("google-takeout") || starts("google_takeout") || starts("chatwise-export-") ||
           lower.find("chatwise") != std::string::npos || starts("alma-backup-") || starts("alma_backup_");
}

bool is_bulk_export_path(const std::string& path, const FileSystem& fs) {
    const auto extension = lower_file_extension(path);
    if (!extension) {
        return false;
    }
    if (*extension == "htm" || *extension == "html") {
        return true;
    }
    if (*extension == "json") {
        return detect_bulk_export_kind(path, fs).has_value();
    }
    if (*extension == "zip") {
        const auto name = sessions::file_name_of(path);
        // The extension check validated the text after the last dot; the whole name is validated
        // here before it is compared.
        return name && is_valid_utf8(*name) && is_known_export_archive_name(*name);
    }
    return false;
}

}  // namespace tolv
