// Path texts as other applications wrote them (POSIX or Windows form, whatever system the importer
// runs on) and the paths of the files the importers open: lexical normalisation, comparison keys,
// components, "~" expansion, candidate lists, file-name tests and the test whether a session belongs
// to the project the user asked for. Paths of this process are UTF-8 texts split at "/" only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sessions/common/path_keys.h"

namespace tolv {
class Env;
class FileSystem;
}  // namespace tolv

namespace tolv::sessions {

using TextSet = std::unordered_set<std::string>;

// --- Lexical operations on path texts -------------------------------------------------------------

// Split at "/" only; empty and "." pieces dropped; ".." removes the previous kept piece unless that is
// itself "..", is dropped at the root of an absolute text and kept in a relative one. "" and an empty
// relative result give ".".
std::string normalize_path(std::string_view text);
// Backslashes as "/", normalised; lower-cased ASCII when the second character is ":" (a drive path).
std::string path_match_key(std::string_view text);
// The text after the last "/" or "\" once trailing ones are removed; "" for "", "/", "\\".
std::string_view last_path_component(std::string_view text);
std::string_view trim_end_chars(std::string_view text, char first, char second);
std::string_view trim_start_char(std::string_view text, char c);
// Every "/" and "\" as "-".
std::string dash_path_separators(std::string_view text);

// A backward split of a text at "/" and "\", piece by piece from the end.
struct RSplitPath {
    std::string_view text;
    std::size_t end = 0;
    bool finished = false;
    bool allow_trailing_empty = true;

    explicit RSplitPath(std::string_view whole) : text(whole), end(whole.size()) {}
};
std::optional<std::string_view> rsplit_path_next(RSplitPath& split);

// --- Paths of this system ------------------------------------------------------------------------

// Joins like a path library: an absolute `rest` replaces `base`; an empty `base` gives `rest`.
std::string join_path(std::string_view base, std::string_view rest);
// The texts of a path's components: "/" for the root, "." only when the path begins with it, "..",
// names. Repeated and trailing separators add nothing.
std::vector<std::string> path_component_strings(std::string_view path);
// The first component of `path` below `base` when `base` is a component-wise prefix of it.
std::optional<std::string> first_component_below(std::string_view path, std::string_view base);
// The path without its last component ("" for a lone name); none for a root or an empty path.
std::optional<std::string> parent_path(std::string_view path);
// The last component unless that is ".." (none for a root or an empty path).
std::optional<std::string_view> file_name_of(std::string_view path);
// The part of a file name after its last "." (none when the only "." begins the name).
std::optional<std::string_view> extension_of(std::string_view file_name);
// Whether a text read from another application's files may name one entry of a folder: not empty,
// no "/", "\" or NUL, not "." or ".." (so it can neither climb out nor reach deeper).
bool is_plain_path_component(std::string_view text);

// HOME when set (even empty or not valid text: its bytes as they are), else USERPROFILE likewise,
// else ".".
std::string user_home_dir(const Env& env);
// "~" is the home folder, "~/rest" the home folder joined with rest; any other text is unchanged.
std::string expand_tilde(const Env& env, std::string_view text);
// The variable's trimmed value with "~" expanded when it is set, valid text and not blank; else the
// default.
std::string env_path_or_default(const Env& env, std::string_view name, std::string default_path);
std::vector<std::string> strings_to_paths(const Env& env, const std::vector<std::string>& texts);

// --- Projects ----------------------------------------------------------------------------------------

// "", "__all__" and "*" select every project.
bool names_all_projects(std::string_view project);
// The normalised forms of one project path: as given ("~" expanded), canonical (when it exists),
// then the "/private" counterparts of both (macOS links /tmp, /var and /etc there).
std::vector<std::string> project_path_variants(const FileSystem& fs, const Env& env, std::string_view text);
void insert_normalized_paths(std::vector<std::string> texts, TextSet& set);
void insert_path_match_keys(std::vector<std::string> texts, TextSet& set);
bool contains_any_path_match_key(std::vector<std::string> texts, const TextSet& set);
// Whether any candidate path names the project (through the variants and match keys of both);
// `empty_value` when there is no candidate; true for a project that selects every project.
bool project_matches_any_path(const FileSystem& fs, const Env& env, std::string_view project,
                              const std::vector<std::string>& candidates, bool empty_value);

// --- Candidate lists (no two equal paths; the first keeps its place) ------------------------------

// `path`/"sessions.db" when `path` is a folder, else `path`.
void push_devin_db_candidate(const FileSystem& fs, std::string path, std::vector<std::string>& candidates);
// `path`/"state.db" when `path` is a folder, else `path`.
void push_hermes_db_candidate(const FileSystem& fs, std::string path, std::vector<std::string>& candidates);
// The canonical form of a non-empty path (the path itself when that fails).
void push_canonical_candidate(const FileSystem& fs, std::string path, std::vector<std::string>& candidates);
// The path unless an equal path is listed already.
void push_unique_path(std::string path, std::vector<std::string>& paths);
// The path when a file or folder exists there.
void push_existing_path(const FileSystem& fs, std::string path, std::vector<std::string>& paths);
// `normalize_path` of the text unless the identical text is listed already.
void push_unique_path_text(std::string_view path, std::vector<std::string>& texts);
// The text split at every "-" (empty pieces kept) unless an equal piece list is listed already.
void push_unique_dash_segments(std::string_view text, std::vector<std::vector<std::string>>& lists);
// Appends the canonical form of `path` (the path itself when it has none) when `path` is a regular
// file named "session.jsonl" and that form was not seen yet.
void collect_session_jsonl_file(const FileSystem& fs, SeenPaths& seen, std::string path,
                                std::vector<std::string>& files);

// --- File-name tests for directory walks --------------------------------------------------------------

bool has_jsonl_extension(std::string_view path);
bool has_json_extension(std::string_view path);
// Extension "json" in any ASCII case, and not "manifest.json" in any ASCII case.
bool is_json_export_file(std::string_view path);
bool is_wire_jsonl_file(std::string_view path);
bool is_state_json_file(std::string_view path);
bool is_session_jsonl_file(std::string_view path);
bool is_transcript_jsonl_file(std::string_view path);
// "rollout-" followed by anything and ".jsonl" or ".jsonl.zst".
bool is_rollout_jsonl_file(std::string_view path);

}  // namespace tolv::sessions
