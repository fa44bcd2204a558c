#include "core/config/cli_config.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/config/config_dir.h"
#include "core/context_messages.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

struct FileText {
    bool missing = false;
    std::optional<std::string> text;  // set when the file was read
    std::string failure;              // the operating system's message when it could not be read
};

// config.json is a few hundred bytes; a file far larger than any real one is not read.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// Read without blocking and only when it is a regular file: a FIFO in its place would hang every
// command, a link to /dev/zero would read until memory runs out.
FileText read_text(const std::filesystem::path& path) {
    FileText result;
    try {
        result.text = read_regular_file(path.string(), kMaxConfigBytes);
    } catch (const FileError& error) {
        result.missing = error.code() == ENOENT;
        result.failure = error.root_cause();
    }
    return result;
}

// The document in `text`, or none when it is not UTF-8 or not one JSON value (nested deeper than the
// bound counts as not JSON). A byte-order mark is not white space for JSON, although the parser would
// skip it.
std::optional<Json> parse_document(const std::string& text) {
    if (!is_valid_utf8(text) || text.rfind("\xEF\xBB\xBF", 0) == 0) {
        return std::nullopt;
    }
    return try_parse_outside_json(text);
}

Error not_an_object(const std::filesystem::path& path) {
    return Error(path.string() + " does not hold a JSON object; not overwriting it");
}

// The object config.json holds, or none when there is no such file. A file that is there but cannot
// be read, or whose text is not a JSON object, may hold a key the user wants changed or removed: it
// is never taken for an empty document, and the caller fails naming it.
std::optional<Json> load_document(const std::filesystem::path& path) {
    FileText file = read_text(path);
    if (!file.text) {
        if (file.missing) {
            return std::nullopt;
        }
        throw Error(file.failure).context("reading " + path.string());
    }
    auto document = parse_document(*file.text);
    if (!document || !document->is_object()) {
        throw not_an_object(path);
    }
    return document;
}

std::filesystem::path require_path(const Env& env) {
    auto path = cli_config_path(env);
    if (!path) {
        throw Error("cannot resolve CLI config path");
    }
    return *path;
}

void write_document(const std::filesystem::path& path, const Json& document, const ProcessProbe& running) {
    std::string text;
    try {
        text = document.dump(2);
    } catch (const nlohmann::json::exception& error) {
        throw Error(error.what());
    }
    // A config.json kept elsewhere behind a link is replaced where the link leads, in that folder.
    const std::string target = replacement_target(DiskFileSystem(), path.string());
    // The system's message alone ("No space left on device") names no file: the file is named as a
    // failed read of it is.
    with_context([&] { return context::writing_file(path.string()); },
                 [&] {
                     create_private_dir(path.parent_path().string());
                     replace_file_atomically(target, text, running);
                 });
}

// Removes `key` the way an insertion-ordered map's swap-remove does: the last entry takes its place.
void swap_remove(std::vector<std::pair<std::string, Json>>& entries, const std::string& key) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == key) {
            if (i + 1 != entries.size()) {
                entries[i] = std::move(entries.back());
            }
            entries.pop_back();
            return;
        }
    }
}

}  // namespace

Json read_cli_config(const Env& env) {
    auto path = cli_config_path(env);
    if (!path) {
        return nullptr;
    }
    FileText file = read_text(*path);
    if (!file.text) {
        return nullptr;
    }
    auto document = parse_document(*file.text);
    return document ? std::move(*document) : Json(nullptr);
}

std::filesystem::path update_cli_config(const Env& env, const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const ProcessProbe& running) {
    const std::filesystem::path path = require_path(env);
    Json document = load_document(path).value_or(Json::object());
    for (const auto& [key, value] : pairs) {
        document[key] = value;
    }
    write_document(path, document, running);
    return path;
}

std::filesystem::path remove_cli_config_keys(const Env& env, const std::vector<std::string>& keys,
                                             const ProcessProbe& running) {
    const std::filesystem::path path = require_path(env);
    auto existing = load_document(path);
    if (!existing) {
        return path;
    }
    std::vector<std::pair<std::string, Json>> entries;
    for (auto& [key, value] : existing->items()) {
        entries.emplace_back(key, value);
    }
    for (const auto& key : keys) {
        swap_remove(entries, key);
    }
    Json document = Json::object();
    for (auto& [key, value] : entries) {
        document[key] = std::move(value);
    }
    write_document(path, document, running);
    return path;
}

void check_cli_config_writable(const Env& env) {
    (void)load_document(require_path(env));
}

}  // namespace tolv
