/*
 * Translates between project paths and the flattened folder names that hold their transcripts.
 * Encoding is pure text work, but decoding asks the disk, since a "-" may stand for a path
 * separator or for another character. claude_project_path_from_file picks the folder name out of a
 * transcript path, decodes it and keeps the answer in the thread's innermost ClaudeProjectDirMemo
 * when one is alive. Memos are chained through a thread-local pointer, so they must be destroyed
 * on the thread that made them, newest first.
 */
#include "sessions/claude_code/project_dirs.h"

#include <algorithm>
#include <vector>

#include "core/env.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "sessions/common/file_search.h"
#include "sessions/common/paths.h"

namespace tolv::sessions {
namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_drive_letter_path(std::string_view path) {
    return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
}

}  // namespace

std::string claude_projects_dir(const Env& env) {
    return join_path(env_path_or_default(env, "CLAUDE_CONFIG_DIR", join_path(user_home_dir(env), ".claude")),
                     "projects");
}

std::string cursor_projects_dir(const Env& env) {
    return join_path(join_path(user_home_dir(env), ".cursor"), "projects");
}

std::string encode_project_dir_name(std::string_view component, std::string_view mode) {
    if (mode == "all_as_hyphen") {
        std::string encoded;
        for (std::size_t pos = 0; pos < component.size();) {
            // A character of several bytes is one character: one "-"; so is each byte that begins no
            // well-formed sequence, so the letters after a broken one are kept.
            const Utf8Step step = decode_utf8_at(component, pos);
            const char c = component[pos];
            // The length test matters because component[pos] is just the first byte of a longer
            // character. "my_app2" becomes "my-app2".
            const bool keep = step.valid && step.length == 1 && (is_ascii_letter(c) || (c >= '0' && c <= '9'));
            encoded.push_back(keep ? c : '-');
            pos += step.length;
        }
        return encoded;
    }
    // A component that is just "." has nothing after the dot and is kept as it is.
    if (mode == "hidden_only" && component.size() > 1 && component.front() == '.') {
        return "-" + std::string(component.substr(1));
    }
    return std::string(component);
}

std::string encode_claude_project_path(std::string_view project_path, std::string_view mode) {
    // Each separator gives its own "-" here, with no runs merged: "C:\my_app" becomes "C--my-app".
    if (is_drive_letter_path(project_path)) {
        std::string encoded(project_path);
        for (char& c : encoded) {
            if (c == '.' || c == '/' || c == ':' || c == '\\' || c == '_') {
                c = '-';
            }
        }
        return encoded;
    }
    std::string slashed(project_path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string encoded;
    std::size_t start = 0;
    // Empty pieces from leading, doubled or trailing slashes are skipped. With "hidden_only",
    // "/home//.config" gives "-home" and then "--config", so "-home--config".
    while (start <= slashed.size()) {
        const std::size_t slash = slashed.find('/', start);
        const std::size_t end = slash == std::string::npos ? slashed.size() : slash;
        if (end > start) {
            encoded += "-" + encode_project_dir_name(std::string_view(slashed).substr(start, end - start), mode);
        }
        start = end + 1;
    }
    return encoded.empty() ? "-" : encoded;
}

std::optional<std::string> decode_claude_project_dir(const FileSystem& fs, std::string_view name) {
    if (name.empty() || name.front() != '-') {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(1);
    std::string plain = "/" + std::string(rest);
    std::replace(plain.begin(), plain.end(), '-', '/');
    if (fs.info_following(plain).exists()) {
        return plain;
    }
    // Empty pieces are kept: "--" is how a hidden folder's "." was written (".config" as "-config").
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = rest.find('-', start);
        if (dash == std::string_view::npos) {
            pieces.emplace_back(rest.substr(start));
            break;
        }
        pieces.emplace_back(rest.substr(start, dash - start));
        start = dash + 1;
    }
    SearchStateSet visited;
    if (auto found = search_encoded_project_path(fs, "/", pieces, visited)) {
        return found;
    }
    // Neither reading was found on disk, so this result may name a folder that does not exist.
    return plain;
}

std::optional<std::string> claude_project_path_from_file(const FileSystem& fs, std::string_view transcript_path) {
    const std::vector<std::string> components = path_component_strings(transcript_path);
    // Searching from the end keeps a "projects" folder higher in the path from being taken for the
    // root. A match at rbegin is the final component, with no folder name after it.
    const auto last = std::find(components.rbegin(), components.rend(), "projects");
    if (last == components.rend() || last == components.rbegin()) {
        return std::nullopt;
    }
    const std::string& name = *(last - 1);
    ClaudeProjectDirMemo* memo = ClaudeProjectDirMemo::current();
    if (memo == nullptr) {
        return decode_claude_project_dir(fs, name);
    }
    // A name that decoded to nothing is stored too, so a hit may hold nullopt.
    if (const auto found = memo->decoded.find(name); found != memo->decoded.end()) {
        return found->second;
    }
    return memo->decoded.emplace(name, decode_claude_project_dir(fs, name)).first->second;
}

namespace {

thread_local ClaudeProjectDirMemo* innermost_memo = nullptr;

}  // namespace

// Remembers the memo it covers, so that destruction can make that one current again.
ClaudeProjectDirMemo::ClaudeProjectDirMemo() : m_outer(innermost_memo) {
    innermost_memo = this;
}

ClaudeProjectDirMemo::~ClaudeProjectDirMemo() {
    innermost_memo = m_outer;
}

ClaudeProjectDirMemo* ClaudeProjectDirMemo::current() {
    return innermost_memo;
}

}  // namespace tolv::sessions
