// The orderings, keyed collections and list adapters the readers and listings share. Every sort is
// stable; every collection lives inside one reader or listing call.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/paths.h"

namespace tolv::sessions {

// --- Sorts ------------------------------------------------------------------------------------------

// By file stem (the file name without its last "." part): shorter stems first, equal lengths in byte
// order; a path without a stem, or whose stem is not valid UTF-8, has the empty stem.
void sort_paths_by_file_name(std::vector<std::string>& paths);
void insertion_sort_paths_by_file_name(std::vector<std::string>& paths);
// Ascending path order, component by component (see `path_key`).
void sort_paths(std::vector<std::string>& paths);

// A folder that accounts for `count` pieces of an encoded name.
struct DirMatch {
    std::uint64_t count = 0;
    std::string name;
};
// Larger counts first.
void sort_dir_matches_longest_first(std::vector<DirMatch>& matches);
void insertion_sort_dir_matches_longest_first(std::vector<DirMatch>& matches);

// A message and the position of the record it came from.
struct KeyedMessage {
    std::uint64_t position = 0;
    ImportedMessage message;
};
// Smaller positions first.
void sort_keyed_messages(std::vector<KeyedMessage>& messages);
void insertion_sort_keyed_messages(std::vector<KeyedMessage>& messages);

// --- Sets: an insert reports true when the key was new -----------------------------------------------

bool string_set_contains(const TextSet& set, std::string_view text);

using SearchStateSet = std::set<std::pair<std::string, std::vector<std::string>>>;
bool seen_search_state_contains(const SearchStateSet& set, const std::string& dir,
                                const std::vector<std::string>& remaining);
bool insert_seen_search_state(SearchStateSet& set, std::string dir, std::vector<std::string> remaining);

// (path, session id) pairs; paths compare as paths.
using PathAndIdSet = std::set<std::pair<std::string, std::string>>;
bool insert_seen_path_and_id(PathAndIdSet& set, std::string_view path, std::string id);

using TextPairSet = std::set<std::pair<std::string, std::string>>;
bool insert_seen_string_pair(TextPairSet& set, std::string first, std::string second);

using DevinVisitedIds = std::unordered_set<std::int64_t>;
bool devin_node_set_insert(DevinVisitedIds& set, std::int64_t id);

// --- Maps ---------------------------------------------------------------------------------------------

// Stores `value` under `key`, giving back the value it replaced (a later insert wins).
template <class Key, class Value>
std::optional<Value> insert_replacing(std::unordered_map<Key, Value>& map, Key key, Value value) {
    auto [it, inserted] = map.try_emplace(std::move(key), std::move(value));
    if (inserted) {
        return std::nullopt;
    }
    std::optional<Value> replaced(std::move(it->second));
    it->second = std::move(value);
    return replaced;
}

template <class Node>
using DevinNodeMap = std::unordered_map<std::int64_t, Node>;
template <class Node>
std::optional<Node> devin_node_map_insert(DevinNodeMap<Node>& map, std::int64_t id, Node node) {
    return insert_replacing(map, id, std::move(node));
}
template <class Node>
bool devin_node_set_contains(const DevinNodeMap<Node>& map, std::int64_t id) {
    return map.contains(id);
}

// Entry id to the place of an entry in the caller's list.
using SessionTreeIndex = std::unordered_map<std::string_view, std::size_t>;
// The place the id named before, if any.
std::optional<std::size_t> session_tree_index_insert(SessionTreeIndex& index, std::string_view id, std::size_t place);

// The text each message's parts render to, built part by part; the text of an id is created empty.
using OpenCodePartTexts = std::unordered_map<std::string, std::string>;
std::string& opencode_part_text(OpenCodePartTexts& texts, std::string message_id);

// Message fingerprint to the positions of the kept messages that have it.
using CodexMessageIndex = std::unordered_map<std::string, std::vector<std::uint64_t>>;
std::vector<std::uint64_t>& codex_message_positions(CodexMessageIndex& index, std::string fingerprint);

// How often a text was used; 0 for a new one. The caller adds 1 after using the count.
using KimiIdUses = std::unordered_map<std::string, std::uint64_t>;
std::uint64_t& kimi_id_uses(KimiIdUses& uses, std::string text);

// --- Adapters -----------------------------------------------------------------------------------------

// The results of `convert(position, item)` that hold a message, in item order; positions count every
// item, those that give nothing included.
template <class Item, class Convert>
std::vector<ImportedMessage> convert_by_position(std::span<const Item> items, Convert&& convert) {
    std::vector<ImportedMessage> messages;
    for (std::uint64_t position = 0; position < items.size(); ++position) {
        if (auto message = convert(position, items[position])) {
            messages.push_back(std::move(*message));
        }
    }
    return messages;
}

// One JSON string per name, in order.
std::vector<Json> strings_to_json_values(std::span<const std::string> names);

}  // namespace tolv::sessions
