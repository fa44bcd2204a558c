/*
 * Keeps the sort orders and the lookup rules of several sets and indexes in one place, so callers
 * need not repeat how keys are built or compared. Where an order has both a general and an
 * insertion sort, the two share one comparator and so cannot drift apart. The set inserters report
 * whether the entry was new, which lets a caller test and mark in one step, while the functions
 * that return references create a missing entry on first use.
 */
#include "sessions/common/orderings.h"

#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "sessions/common/stable_sorts.h"

namespace tolv::sessions {
namespace {

// The stem as text: one that is not valid UTF-8 is the empty key, like a path without a stem.
std::string_view file_stem(std::string_view path) {
    const auto name = file_name_of(path);
    if (!name) {
        return {};
    }
    const std::size_t dot = name->find_last_of('.');
    // Only the last dot ends the stem, and a leading dot does not: "a.tar.gz" gives "a.tar" and
    // ".env" stays whole.
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? *name : name->substr(0, dot);
    return is_valid_utf8(stem) ? stem : std::string_view();
}

// Length decides before the bytes do, so "9.json" comes before "10.json", and "b.json" before
// "aa.json".
bool stem_before(const std::string& a, const std::string& b) {
    const std::string_view left = file_stem(a);
    const std::string_view right = file_stem(b);
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    return left < right;
}

// The comparison must stay strict: with >= two equal counts would each come before the other,
// which breaks the sort's contract.
bool longer_match_first(const DirMatch& a, const DirMatch& b) {
    return a.count > b.count;
}

bool earlier_position_first(const KeyedMessage& a, const KeyedMessage& b) {
    return a.position < b.position;
}

}  // namespace

void sort_paths_by_file_name(std::vector<std::string>& paths) {
    stable_sort_by(paths, stem_before);
}

void insertion_sort_paths_by_file_name(std::vector<std::string>& paths) {
    insertion_sort_by(paths, stem_before);
}

void sort_paths(std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(paths.size());
    for (std::string& path : paths) {
        // The key is built once per path, not at each comparison, and before the next line moves
        // the path away.
        std::string key = path_key(path);
        keyed.emplace_back(std::move(key), std::move(path));
    }
    // Only the keys are compared, so paths with equal keys keep their given order.
    stable_sort_by(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i] = std::move(keyed[i].second);
    }
}

void sort_dir_matches_longest_first(std::vector<DirMatch>& matches) {
    stable_sort_by(matches, longer_match_first);
}

void insertion_sort_dir_matches_longest_first(std::vector<DirMatch>& matches) {
    insertion_sort_by(matches, longer_match_first);
}

void sort_keyed_messages(std::vector<KeyedMessage>& messages) {
    stable_sort_by(messages, earlier_position_first);
}

void insertion_sort_keyed_messages(std::vector<KeyedMessage>& messages) {
    insertion_sort_by(messages, earlier_position_first);
}

bool string_set_contains(const TextSet& set, std::string_view text) {
    return set.contains(std::string(text));
}

bool seen_search_state_contains(const SearchStateSet& set, const std::string& dir,
                                const std::vector<std::string>& remaining) {
    return set.contains(std::make_pair(dir, remaining));
}

// The folder and the remaining parts form the key together, so the same folder with other parts
// left is a new state.
bool insert_seen_search_state(SearchStateSet& set, std::string dir, std::vector<std::string> remaining) {
    return set.emplace(std::move(dir), std::move(remaining)).second;
}

// Paths are compared by path_key but ids as they are; two spellings of a path that share a key
// count as one.
bool insert_seen_path_and_id(PathAndIdSet& set, std::string_view path, std::string id) {
    return set.emplace(path_key(path), std::move(id)).second;
}

bool insert_seen_string_pair(TextPairSet& set, std::string first, std::string second) {
    return set.emplace(std::move(first), std::move(second)).second;
}

bool devin_node_set_insert(DevinVisitedIds& set, std::int64_t id) {
    return set.insert(id).second;
}

std::optional<std::size_t> session_tree_index_insert(SessionTreeIndex& index, std::string_view id, std::size_t place) {
    return insert_replacing(index, id, place);
}

// An unknown id gets an empty text, so the caller can append without checking first.
std::string& opencode_part_text(OpenCodePartTexts& texts, std::string message_id) {
    return texts[std::move(message_id)];
}

std::vector<std::uint64_t>& codex_message_positions(CodexMessageIndex& index, std::string fingerprint) {
    return index[std::move(fingerprint)];
}

// A text not met before starts at zero, and the caller counts through the reference.
std::uint64_t& kimi_id_uses(KimiIdUses& uses, std::string text) {
    return uses[std::move(text)];
}

// Order and duplicates are kept, one JSON string for each name.
std::vector<Json> strings_to_json_values(std::span<const std::string> names) {
    std::vector<Json> values;
    values.reserve(names.size());
    for (const std::string& name : names) {
        values.emplace_back(name);
    }
    return values;
}

}  // namespace tolv::sessions
