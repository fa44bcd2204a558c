// What `threads save`, `threads sync` and `threads capture` share around the push: the session
// readers' view of the run, the checks of the application name and the project path (each a refusal
// printed by the command itself), paths as typed made absolute, the project path in one spelling, and
// the file texts of a session's line.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "sessions/session_io.h"

namespace tolv {

class Context;
class Env;
class FileSystem;

enum class SessionCommand { Save, Sync };

// What the session readers read through: the run's files and environment, and stderr, where each piece
// of input a reader passed over for a cap is told once as "Warning: {what}", however often its file is
// read (a sync lists the sessions, then reads each). With --json, stdout is left as it was.
class SessionReading final : public sessions::SkippedInput {
public:
    explicit SessionReading(Context& context);
    SessionReading(const SessionReading&) = delete;
    SessionReading& operator=(const SessionReading&) = delete;

    const sessions::SessionIo& io() const { return m_io; }
    void skipped(std::string_view warning) override;

private:
    Context& m_context;
    sessions::SessionIo m_io;
    std::set<std::string, std::less<>> m_told;
};

// The canonical application name of `source_app`. An unsupported one is refused (exit code 1):
// "Invalid Client: '{source_app}' is not supported. Must be one of: {list}" on stderr, or with --json
// the invalid_client object (save: {error, message}; sync: {status "error", error, message}).
std::string checked_session_client(Context& context, std::string_view source_app, SessionCommand command);

// A path typed on the command line as an absolute path text: "~" and "~/..." expand `HOME` (unset:
// empty), a relative path joins `fs`'s working folder, and a trailing "/." (with the separators before
// it) is dropped. Nothing else changes: a file to open keeps its ".." steps, since through a link they
// may lead elsewhere than their lexical reading.
std::string absolute_path_text(std::string_view typed, const Env& env, const FileSystem& fs);

// A `--project` value in the one spelling every importer compares and hashes, however it was typed:
// `absolute_path_text`, then lexically normal (no "." or ".." steps, no repeated or trailing "/", "/"
// itself kept). Links are not resolved: a session may have recorded the folder through one.
std::string normalize_project_path(std::string_view project, const Env& env, const FileSystem& fs);

// Refuses a path whose metadata cannot be read (links followed): "Path Not Found: {path}" on stderr,
// or with --json {"error": "path_not_found", "path": path}; exit code 1.
void require_existing_path(Context& context, const std::string& path);

// The last component of `path` as text (bytes that are not UTF-8 replaced).
std::string path_file_text(const std::string& path);
// The whole path as text.
std::string path_text(const std::string& path);

}  // namespace tolv
