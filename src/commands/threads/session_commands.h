// What `threads save`, `threads sync` and `threads capture` share around the push: the checks of the
// application name and the project path (each a refusal printed by the command itself), the project
// path as typed made absolute, and the file texts of a session's line.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

class Context;
class Env;
class FileSystem;

enum class SessionCommand { Save, Sync };

// The canonical application name of `source_app`. An unsupported one is refused (exit code 1):
// "Invalid Client: '{source_app}' is not supported. Must be one of: {list}" on stderr, or with --json
// the invalid_client object (save: {error, message}; sync: {status "error", error, message}).
std::string checked_session_client(Context& context, std::string_view source_app, SessionCommand command);

// A `--project` value as an absolute path text: "~" and "~/..." expand `HOME` (unset: empty), a
// relative path joins `fs`'s working folder, and a trailing "/." (with the separators before it) is
// dropped. Nothing else is normalised: ".." stays.
std::string normalize_project_path(std::string_view project, const Env& env, const FileSystem& fs);

// Refuses a path whose metadata cannot be read (links followed): "Path Not Found: {path}" on stderr,
// or with --json {"error": "path_not_found", "path": path}; exit code 1.
void require_existing_path(Context& context, const std::string& path);

// The last component of `path` as text (bytes that are not UTF-8 replaced).
std::string path_file_text(const std::string& path);
// The whole path as text.
std::string path_text(const std::string& path);

}  // namespace tolv
