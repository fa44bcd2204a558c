/*
 * Builds a byte string from a path so that plain string equality and order stand for path equality
 * and order. Each component adds a kind digit, its text and a closing NUL. The equality test and
 * the seen set both go through this one key, so they agree on which paths are the same.
 */
#include "sessions/common/path_keys.h"

namespace tolv::sessions {
namespace {

// Component kinds, in path order.
constexpr char kPrefix = '0';
constexpr char kRoot = '1';
constexpr char kCurrent = '2';
constexpr char kParent = '3';
constexpr char kName = '4';

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void append_component(std::string& key, char kind, std::string_view text) {
    key.push_back(kind);
    key.append(text);
    // NUL sorts below all name bytes and kind digits, so "a" comes before "ab" and "a" before
    // "a/b".
    key.push_back('\0');
}

}  // namespace

// Purely lexical: "C:\a\.\b" and "c:/a/b/" both give prefix C, root, name a, name b.
std::string path_key(std::string_view path) {
    std::string key;
    bool leading = true;
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        const char letter = static_cast<char>(path[0] >= 'a' ? path[0] - ('a' - 'A') : path[0]);
        append_component(key, kPrefix, std::string_view(&letter, 1));
        path.remove_prefix(2);
        leading = false;
    }
    if (!path.empty() && is_separator(path.front())) {
        append_component(key, kRoot, "");
        leading = false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) {
            ++end;
        }
        const std::string_view piece = path.substr(start, end - start);
        if (piece == ".") {
            if (leading) {
                append_component(key, kCurrent, "");
            }
        } else if (piece == "..") {
            // Kept, not resolved: "a/../b" and "b" have different keys.
            append_component(key, kParent, "");
        } else if (!piece.empty()) {
            append_component(key, kName, piece);
        }
        if (!piece.empty()) {
            leading = false;
        }
        start = end + 1;
    }
    return key;
}

bool same_path(std::string_view a, std::string_view b) {
    return path_key(a) == path_key(b);
}

bool insert_seen_key(SeenPaths& seen, std::string_view path) {
    return !seen.insert(path_key(path)).second;
}

}  // namespace tolv::sessions
