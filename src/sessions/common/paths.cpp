/*
 * Works on paths mostly as plain text, asking the file system only for file types, existence and
 * canonical forms. Text is normalised or turned into match keys first, and the project test then
 * compares two paths by intersecting the keys of their variants. Candidate lists are built through
 * the push functions, which drop a path that equals one already held. The file-name tests all
 * start from the last real component of a path. Returned views point into the caller's text, so
 * that text must outlive them.
 */
#include "sessions/common/paths.h"

#include <algorithm>

#include "core/env.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

// Folds only `text`; `lower` must already be in lower case or nothing with a letter in it will
// match.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + ('a' - 'A')) : a) == b;
           });
}

void push_db_candidate(const FileSystem& fs, std::string path, std::string_view file_name,
                       std::vector<std::string>& candidates) {
    // Whatever is not reported as a folder keeps its path unchanged, so a database file may be
    // named directly.
    if (fs.info_following(path).type == FileType::Directory) {
        path = join_path(path, file_name);
    }
    push_unique_path(std::move(path), candidates);
}

// Case counts. The name comes from `file_name_of`, so a trailing "/" or "/." on the path does not
// matter.
bool file_name_is(std::string_view path, std::string_view name) {
    const auto file_name = file_name_of(path);
    return file_name && *file_name == name;
}

bool extension_is(std::string_view path, std::string_view extension) {
    const auto file_name = file_name_of(path);
    if (!file_name) {
        return false;
    }
    const auto found = extension_of(*file_name);
    return found && *found == extension;
}

}  // namespace

std::string normalize_path(std::string_view text) {
    if (text.empty()) {
        return ".";
    }
    const bool absolute = text.front() == '/';
    std::vector<std::string_view> stack;
    std::size_t start = 0;
    // `start` may equal the size: a text ending in "/" then yields one last empty piece, which is
    // dropped. The step to `end + 1` after the final piece ends the loop.
    while (start <= text.size()) {
        const std::size_t slash = text.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
        const std::string_view piece = text.substr(start, end - start);
        if (piece.empty() || piece == ".") {
            // nothing
        } else if (piece == "..") {
            // A kept ".." must not be removed by the next one. "a/../../b" pushes a, pops it,
            // keeps "..", then adds b, giving "../b"; "/../b" gives "/b" because nothing lies
            // above the root.
            if (!stack.empty() && stack.back() != "..") {
                stack.pop_back();
            } else if (!absolute) {
                stack.push_back(piece);
            }
        } else {
            stack.push_back(piece);
        }
        start = end + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) {
            joined.push_back('/');
        }
        joined.append(stack[i]);
    }
    if (absolute) {
        return "/" + joined;
    }
    return joined.empty() ? "." : joined;
}

// Backslashes must be turned before normalising, which splits at "/" only. "C:\Work\..\Src"
// becomes "C:/Src" and then "c:/src", while "/Work" keeps its capital.
std::string path_match_key(std::string_view text) {
    std::string slashed(text);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string key = normalize_path(slashed);
    // Looks at the normalised text, so a drive path written after "./" is lower-cased too.
    if (key.size() >= 2 && static_cast<unsigned char>(key[0]) < 0x80 && key[1] == ':') {
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + ('a' - 'A'));
            }
        }
    }
    return key;
}

// A text made only of separators trims to nothing, the search then finds none, and the empty view
// is returned.
std::string_view last_path_component(std::string_view text) {
    const std::string_view trimmed = trim_end_chars(text, '/', '\\');
    const std::size_t separator = trimmed.find_last_of("/\\");
    return separator == std::string_view::npos ? trimmed : trimmed.substr(separator + 1);
}

std::string_view trim_end_chars(std::string_view text, char first, char second) {
    while (!text.empty() && (text.back() == first || text.back() == second)) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trim_start_char(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) {
        text.remove_prefix(1);
    }
    return text;
}

std::string dash_path_separators(std::string_view text) {
    std::string dashed(text);
    for (char& c : dashed) {
        if (is_path_separator(c)) {
            c = '-';
        }
    }
    return dashed;
}

namespace {

// `end` moves onto the separator just found, so the next call searches only what lies before it.
// The piece with no separator before it is the last one and sets `finished`: "/a" gives "a", then
// "", then none.
std::optional<std::string_view> rsplit_raw_next(RSplitPath& split) {
    if (split.finished) {
        return std::nullopt;
    }
    const std::string_view before = split.text.substr(0, split.end);
    const std::size_t separator = before.find_last_of("/\\");
    if (separator == std::string_view::npos) {
        split.finished = true;
        return before;
    }
    const std::string_view piece = before.substr(separator + 1);
    split.end = separator;
    return piece;
}

}  // namespace

// With `allow_trailing_empty` cleared by the caller, the first call passes over one empty piece at
// the end, so "a/b/" starts with "b" and an empty text gives nothing at all.
std::optional<std::string_view> rsplit_path_next(RSplitPath& split) {
    if (split.finished) {
        return std::nullopt;
    }
    if (!split.allow_trailing_empty) {
        // Set back at once so that only the first piece can be skipped: "a//" still gives one ""
        // before "a".
        split.allow_trailing_empty = true;
        const auto piece = rsplit_raw_next(split);
        if (piece && !piece->empty()) {
            return piece;
        }
    }
    return rsplit_raw_next(split);
}

// An empty `rest` leaves the base with a closing slash: "a" and "" give "a/". Only a leading "/"
// makes `rest` absolute, so a drive path is appended like any other text.
std::string join_path(std::string_view base, std::string_view rest) {
    if (!rest.empty() && rest.front() == '/') {
        return std::string(rest);
    }
    if (base.empty()) {
        return std::string(rest);
    }
    std::string joined(base);
    if (joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(rest);
    return joined;
}

std::vector<std::string> path_component_strings(std::string_view path) {
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/') {
        components.emplace_back("/");
    }
    // False once the root was added, so "./a" keeps its "." but "/./a" gives "/" and "a".
    bool first = components.empty();
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view piece = path.substr(start, end - start);
        if (!piece.empty()) {
            if (piece != "." || first) {
                components.emplace_back(piece);
            }
            first = false;
        }
        start = end + 1;
    }
    return components;
}

// Compares whole components, so "/ab" is not below "/a". "/a/b/c" against "/a" has 4 components
// against 2 and gives the one at index 2, "b".
std::optional<std::string> first_component_below(std::string_view path, std::string_view base) {
    const auto below = path_component_strings(path);
    const auto above = path_component_strings(base);
    // The size test must come first: it rules out equal paths and keeps `std::equal` from reading
    // past the end of `below`.
    if (below.size() <= above.size() || !std::equal(above.begin(), above.end(), below.begin())) {
        return std::nullopt;
    }
    return below[above.size()];
}

std::optional<std::string> parent_path(std::string_view path) {
    const std::string_view trimmed = trim_end_chars(path, '/', '/');
    if (trimmed.empty()) {
        return std::nullopt;
    }
    const std::size_t slash = trimmed.find_last_of('/');
    if (slash == std::string_view::npos) {
        return std::string();
    }
    // Trimmed again for doubled slashes: "a//b" gives "a". For "/a" nothing is left before the
    // slash, which means the parent is the root.
    const std::string_view parent = trim_end_chars(trimmed.substr(0, slash), '/', '/');
    return parent.empty() ? std::string("/") : std::string(parent);
}

std::optional<std::string_view> file_name_of(std::string_view path) {
    std::string_view rest = path;
    while (!rest.empty()) {
        rest = trim_end_chars(rest, '/', '/');
        const std::size_t slash = rest.find_last_of('/');
        const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        // A "." after a slash names the folder before it, so the search goes on from there:
        // "a/b/." gives "b". For "/." nothing remains and the loop ends without a name.
        if (last == "." && slash != std::string_view::npos) {
            rest = rest.substr(0, slash);
            continue;
        }
        if (last.empty() || last == "." || last == "..") {
            return std::nullopt;
        }
        return last;
    }
    return std::nullopt;
}

// "a.tar.gz" gives "gz", ".json" gives none, and "a." gives an extension that is present but
// empty.
std::optional<std::string_view> extension_of(std::string_view file_name) {
    const std::size_t dot = file_name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return file_name.substr(dot + 1);
}

bool is_plain_path_component(std::string_view text) {
    // The length is written out because a view made from the literal alone would stop at the NUL
    // and leave it out of the set.
    constexpr std::string_view kSeparators("/\\\0", 3);
    return !text.empty() && text != "." && text != ".." && text.find_first_of(kSeparators) == std::string_view::npos;
}

std::string user_home_dir(const Env& env) {
    // A home that is not valid text is still the home: its bytes name a real folder.
    if (auto home = env.get_raw("HOME")) {
        return *home;
    }
    if (auto profile = env.get_raw("USERPROFILE")) {
        return *profile;
    }
    return ".";
}

std::string expand_tilde(const Env& env, std::string_view text) {
    if (text == "~") {
        return user_home_dir(env);
    }
    if (text.starts_with("~/")) {
        // Both characters of "~/" are cut off; a rest that kept its slash would count as absolute
        // and replace the home folder. A form such as "~name" is not expanded.
        return join_path(user_home_dir(env), text.substr(2));
    }
    return std::string(text);
}

std::string env_path_or_default(const Env& env, std::string_view name, std::string default_path) {
    const auto value = env.get(name);
    if (!value) {
        return default_path;
    }
    // The view points into `value`, which lives until the function returns. The default is handed
    // back as given, without "~" expansion.
    const std::string_view trimmed = trim_white_space(*value);
    if (trimmed.empty()) {
        return default_path;
    }
    return expand_tilde(env, trimmed);
}

std::vector<std::string> strings_to_paths(const Env& env, const std::vector<std::string>& texts) {
    std::vector<std::string> paths;
    paths.reserve(texts.size());
    for (const std::string& text : texts) {
        paths.push_back(expand_tilde(env, text));
    }
    return paths;
}

bool names_all_projects(std::string_view project) {
    return project.empty() || project == "__all__" || project == "*";
}

// The given form comes first and the canonical one is added only when its text differs, so the
// list is never empty.
std::vector<std::string> project_path_variants(const FileSystem& fs, const Env& env, std::string_view text) {
    const std::string expanded = expand_tilde(env, text);
    std::vector<std::string> variants;
    push_unique_path_text(expanded, variants);
    if (const auto canonical = fs.real_path(expanded)) {
        push_unique_path_text(*canonical, variants);
    }
    // Loops over a copy, because pushing into `variants` may move its elements, and the added
    // counterparts must not be processed in turn.
    const std::vector<std::string> found = variants;
    for (const std::string& variant : found) {
        if (variant.starts_with("/private")) {
            push_unique_path_text(std::string_view(variant).substr(8), variants);
        } else if (variant.size() >= 5 && variant[4] == '/' &&
                   (variant.starts_with("/var") || variant.starts_with("/tmp") || variant.starts_with("/etc"))) {
            // The slash required at index 4 keeps longer names out: "/var/x" gives
            // "/private/var/x", but "/variable/x" gives nothing.
            push_unique_path_text("/private" + variant, variants);
        }
    }
    return variants;
}

void insert_normalized_paths(std::vector<std::string> texts, TextSet& set) {
    for (const std::string& text : texts) {
        set.insert(normalize_path(text));
    }
}

// A set filled here is meant for lookups by match key; one filled by `insert_normalized_paths`
// keeps the case of drive paths and would miss them.
void insert_path_match_keys(std::vector<std::string> texts, TextSet& set) {
    for (const std::string& text : texts) {
        set.insert(path_match_key(text));
    }
}

bool contains_any_path_match_key(std::vector<std::string> texts, const TextSet& set) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return set.contains(path_match_key(text)); });
}

// The select-all test comes before the empty-list test, so such a project gives true even when
// `empty_value` is false.
bool project_matches_any_path(const FileSystem& fs, const Env& env, std::string_view project,
                              const std::vector<std::string>& candidates, bool empty_value) {
    if (names_all_projects(project)) {
        return true;
    }
    if (candidates.empty()) {
        return empty_value;
    }
    TextSet keys;
    insert_path_match_keys(project_path_variants(fs, env, project), keys);
    // The project's keys are built once, while each candidate costs a canonical lookup until the
    // first match. Project "/tmp/x" matches candidate "/private/tmp/x" through its added variant,
    // even if neither folder exists.
    return std::any_of(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
        return contains_any_path_match_key(project_path_variants(fs, env, candidate), keys);
    });
}

void push_devin_db_candidate(const FileSystem& fs, std::string path, std::vector<std::string>& candidates) {
    push_db_candidate(fs, std::move(path), "sessions.db", candidates);
}

void push_hermes_db_candidate(const FileSystem& fs, std::string path, std::vector<std::string>& candidates) {
    push_db_candidate(fs, std::move(path), "state.db", candidates);
}

void push_canonical_candidate(const FileSystem& fs, std::string path, std::vector<std::string>& candidates) {
    if (path.empty()) {
        return;
    }
    // The lookup finishes before `value_or` runs, and the path is moved from only when there is no
    // canonical form.
    push_unique_path(fs.real_path(path).value_or(std::move(path)), candidates);
}

// Equality is by `path_key`, but the text is stored as written: after "C:\a", pushing "c:/a/"
// changes nothing. Every held path is keyed again on each call, which suits short lists.
void push_unique_path(std::string path, std::vector<std::string>& paths) {
    const std::string key = path_key(path);
    if (std::none_of(paths.begin(), paths.end(), [&](const std::string& held) { return path_key(held) == key; })) {
        paths.push_back(std::move(path));
    }
}

void push_existing_path(const FileSystem& fs, std::string path, std::vector<std::string>& paths) {
    if (fs.info_following(path).exists()) {
        push_unique_path(std::move(path), paths);
    }
}

// Compares normalised texts exactly, unlike `push_unique_path`: "C:/a" and "c:/a" both stay, and
// the match key folds them later.
void push_unique_path_text(std::string_view path, std::vector<std::string>& texts) {
    std::string normalized = normalize_path(path);
    if (std::find(texts.begin(), texts.end(), normalized) == texts.end()) {
        texts.push_back(std::move(normalized));
    }
}

// "a--b" gives "a", "", "b", and an empty text gives a single empty piece, so a list always holds
// at least one piece.
void push_unique_dash_segments(std::string_view text, std::vector<std::vector<std::string>>& lists) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = text.find('-', start);
        if (dash == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, dash - start));
        start = dash + 1;
    }
    if (std::find(lists.begin(), lists.end(), pieces) == lists.end()) {
        lists.push_back(std::move(pieces));
    }
}

// The name is tested on the path as given, before links are resolved, so the file appended may
// bear another name.
void collect_session_jsonl_file(const FileSystem& fs, SeenPaths& seen, std::string path,
                                std::vector<std::string>& files) {
    if (fs.info_following(path).type != FileType::Regular || !file_name_is(path, "session.jsonl")) {
        return;
    }
    // Must be resolved before the seen test, so that two links to one file add it only once.
    std::string canonical = fs.real_path(path).value_or(std::move(path));
    // False means the key was new; the call has also recorded it, so a later equal path is
    // skipped.
    if (!insert_seen_key(seen, canonical)) {
        files.push_back(std::move(canonical));
    }
}

// Exact case here, unlike `is_json_export_file`: "a.JSONL" does not count.
bool has_jsonl_extension(std::string_view path) {
    return extension_is(path, "jsonl");
}

bool has_json_extension(std::string_view path) {
    return extension_is(path, "json");
}

// "Data.JSON" passes and "Manifest.json" does not; ".json" alone fails because it has no
// extension.
bool is_json_export_file(std::string_view path) {
    const auto file_name = file_name_of(path);
    if (!file_name || equals_ignoring_ascii_case(*file_name, "manifest.json")) {
        return false;
    }
    const auto extension = extension_of(*file_name);
    return extension && equals_ignoring_ascii_case(*extension, "json");
}

bool is_wire_jsonl_file(std::string_view path) {
    return file_name_is(path, "wire.jsonl");
}

bool is_state_json_file(std::string_view path) {
    return file_name_is(path, "state.json");
}

bool is_session_jsonl_file(std::string_view path) {
    return file_name_is(path, "session.jsonl");
}

bool is_transcript_jsonl_file(std::string_view path) {
    return file_name_is(path, "transcript.jsonl");
}

// The middle part may be empty, so "rollout-.jsonl" counts. Case matters in both the start and the
// ending.
bool is_rollout_jsonl_file(std::string_view path) {
    const auto file_name = file_name_of(path);
    // A name that is not valid text is never taken for a rollout, whatever bytes it starts and ends with.
    return file_name && is_valid_utf8(*file_name) && file_name->starts_with("rollout-") &&
           (file_name->ends_with(".jsonl") || file_name->ends_with(".jsonl.zst"));
}

}  // namespace tolv::sessions
