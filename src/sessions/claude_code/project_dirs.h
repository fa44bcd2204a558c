// Where Claude Code keeps the transcripts of each project: projects/{encoded project path} under its
// configuration folder, the project's absolute path flattened into one folder name. Also the place of
// Cursor's per-project folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolv {
class Env;
class FileSystem;
}  // namespace tolv

namespace tolv::sessions {

// CLAUDE_CONFIG_DIR (trimmed, "~" expanded) when set and not blank, else {home}/.claude; then
// "projects". The disk is not consulted.
std::string claude_projects_dir(const Env& env);
// {home}/.cursor/projects.
std::string cursor_projects_dir(const Env& env);

// One path component: "all_as_hyphen" turns every character but ASCII letters and digits into "-";
// "hidden_only" turns a leading "." of a longer component into "-"; any other mode keeps it.
std::string encode_project_dir_name(std::string_view component, std::string_view mode);

// The folder name of a project path: a drive path ("C:...") has ".", "/", ":", "\" and "_" turned
// into "-" whatever the mode; any other path is "-" followed by its non-empty components, each
// encoded by `encode_project_dir_name`, joined with "-".
std::string encode_claude_project_path(std::string_view project_path, std::string_view mode);

// The project path a folder name stands for: the plain reading ("-" as "/") when it exists, else the
// folder that `search_encoded_project_path` finds from "/", else the plain reading. None for a name
// that does not begin with "-".
std::optional<std::string> decode_claude_project_dir(const FileSystem& fs, std::string_view name);

// The decoded project of the component after the last "projects" component of a transcript path;
// while a `ClaudeProjectDirMemo` lives on this thread, each folder name is decoded once.
std::optional<std::string> claude_project_path_from_file(const FileSystem& fs, std::string_view transcript_path);

// Folder names and the project paths they decoded to, for as long as it lives on the thread that made
// it: a run that reads many transcripts (a listing, then each session) walks the disk once per folder
// rather than once per transcript, and a later run sees the disk as it is then.
class ClaudeProjectDirMemo {
public:
    ClaudeProjectDirMemo();
    ClaudeProjectDirMemo(const ClaudeProjectDirMemo&) = delete;
    ClaudeProjectDirMemo& operator=(const ClaudeProjectDirMemo&) = delete;
    ~ClaudeProjectDirMemo();

    // The memo of the innermost one alive on this thread, if any.
    static ClaudeProjectDirMemo* current();
    std::unordered_map<std::string, std::optional<std::string>> decoded;

private:
    ClaudeProjectDirMemo* m_outer;
};

}  // namespace tolv::sessions
