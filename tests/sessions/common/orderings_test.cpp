/*
 * Pins down the orders, set keys and map helpers that the session code shares. Each sorting test
 * feeds one unsorted list to a sort, with the path and message sorts also run against their
 * insertion-sort twin on a copy, so both must give the same order, ties included. The path keys
 * are tested as equality, as an order and as set members, which must agree on separators and drive
 * letters. The last tests cover adapters that turn lists and text into messages, lines and JSON
 * values.
 */
#include "sessions/common/orderings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sessions/common/line_reader.h"
#include "sessions/common/path_keys.h"

namespace tolv::sessions {
namespace {

using Texts = std::vector<std::string>;

// The key is the name without its last extension, compared by length and then by bytes. So prt_9
// (5 bytes) comes before prt_10 (6), .env counts as a 4-byte stem because a leading dot starts no
// extension, and archive.tar has 11. The path ending in .. has no stem and goes first. x.txt and
// x.json share the stem x, so they keep their input order.
TEST(SortPathsByFileName, ShorterStemFirstThenBytes) {
    Texts paths = {"/s/aa.json", "/s/b.json", "/m/prt_10.json", "/m/prt_9.json", "x.txt", "x.json",
                   "/a/archive.tar.gz", "/e/.env", "/up/..", "a."};
    // Copied before the first sort runs; otherwise the insertion sort would get a list already in
    // order and prove nothing.
    Texts insertion = paths;
    sort_paths_by_file_name(paths);
    EXPECT_EQ(paths, (Texts{"/up/..", "a.", "/s/b.json", "x.txt", "x.json", "/s/aa.json", "/e/.env",
                            "/m/prt_9.json", "/m/prt_10.json", "/a/archive.tar.gz"}));
    insertion_sort_paths_by_file_name(insertion);
    EXPECT_EQ(insertion, paths);
}

// A stem with bytes that are not valid UTF-8 gets the same empty key as a path without a file
// name. The three such paths tie and stay in input order, ahead of b (length 1) and ab (length 2).
TEST(SortPathsByFileName, AStemThatIsNoTextIsTheEmptyKey) {
    Texts paths = {"/m/ab.json", "/m/\xff.json", "/up/..", "/m/b.json", "/m/\xe9t\xe9.json"};
    Texts insertion = paths;
    sort_paths_by_file_name(paths);
    EXPECT_EQ(paths, (Texts{"/m/\xff.json", "/up/..", "/m/\xe9t\xe9.json", "/m/b.json", "/m/ab.json"}));
    insertion_sort_paths_by_file_name(insertion);
    EXPECT_EQ(insertion, paths);
}

// Paths compare component by component, not as plain text: drive paths come first, then rooted
// ones, then a leading dot, then a leading double dot, then plain names. A parent precedes its
// children. The drive letter's case is ignored, so c:\x and C:\x tie and keep their input order,
// while B still sorts before b inside the path.
TEST(SortPaths, ComponentOrder) {
    Texts paths = {"C:\\a\\b\\c", "C:\\a\\b", "C:\\a\\b", "C:/a/b", "c:\\x", "C:\\x", "C:\\a\\B", "D:\\a",
                   "/usr/lib", "/usr", "rel/x", "../up", "./here"};
    sort_paths(paths);
    EXPECT_EQ(paths, (Texts{"C:\\a\\B", "C:\\a\\b", "C:\\a\\b", "C:/a/b", "C:\\a\\b\\c", "c:\\x", "C:\\x",
                            "D:\\a", "/usr", "/usr/lib", "./here", "../up", "rel/x"}));
}

TEST(PathKeys, EqualPathsAndSeenSets) {
    EXPECT_TRUE(same_path("C:\\a\\b", "C:/a/b/"));
    EXPECT_TRUE(same_path("c:\\x", "C:\\x"));
    EXPECT_FALSE(same_path("C:\\A\\b", "C:\\a\\b"));
    EXPECT_TRUE(same_path("/a//b/./c", "/a/b/c"));
    // A dot inside a path is dropped, but a leading one stays a component, so ./a and a are
    // different keys.
    EXPECT_FALSE(same_path("./a", "a"));
    EXPECT_FALSE(same_path("/a", "a"));

    SeenPaths seen;
    // The result tells whether the key was already there, so the first insert gives false. The
    // insert helpers tested in KeyedSets report the opposite, true for a new key; mixing them up
    // would invert a duplicate check.
    EXPECT_FALSE(insert_seen_key(seen, "C:/a/b/"));
    EXPECT_TRUE(insert_seen_key(seen, "C:\\a\\b"));
    EXPECT_FALSE(insert_seen_key(seen, "C:\\A\\b"));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(SortDirMatchesAndKeyedMessages, StableByTheirKey) {
    // The two matches of length 2 must keep their order behind the one of length 3.
    std::vector<DirMatch> matches = {{2, "first"}, {3, "longest"}, {2, "second"}};
    sort_dir_matches_longest_first(matches);
    EXPECT_EQ(matches[0].name, "longest");
    EXPECT_EQ(matches[1].name, "first");
    EXPECT_EQ(matches[2].name, "second");

    std::vector<KeyedMessage> messages;
    // Position 2 occurs twice, with two-a given before two-b, so the expected order shows both the
    // sort by position and that equal positions are left as they came.
    for (const auto& [position, tag] : std::vector<std::pair<std::uint64_t, std::string>>{
             {5, "five"}, {2, "two-a"}, {9, "nine"}, {2, "two-b"}}) {
        messages.push_back(KeyedMessage{position, ImportedMessage{.content = tag}});
    }
    std::vector<KeyedMessage> insertion = messages;
    sort_keyed_messages(messages);
    insertion_sort_keyed_messages(insertion);
    Texts order;
    for (const KeyedMessage& message : messages) {
        order.push_back(message.message.content);
    }
    EXPECT_EQ(order, (Texts{"two-a", "two-b", "five", "nine"}));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(insertion[i].message.content, messages[i].message.content);
    }
}

TEST(SortKeyedMessages, LongListsStayStable) {
    std::vector<KeyedMessage> messages;
    // Since 7 and 10 share no factor, each position from 0 to 9 comes up ten times, for example
    // position 0 at i = 0, 10 and 20. The contents run from 100 to 199, all three digits long, so
    // their text order is the insertion order and a strict comparison inside a position proves
    // stability.
    for (std::uint64_t i = 0; i < 100; ++i) {
        messages.push_back(KeyedMessage{(i * 7) % 10, ImportedMessage{.content = std::to_string(100 + i)}});
    }
    sort_keyed_messages(messages);
    for (std::size_t i = 1; i < messages.size(); ++i) {
        const auto& a = messages[i - 1];
        const auto& b = messages[i];
        ASSERT_TRUE(a.position < b.position ||
                    (a.position == b.position && a.message.content < b.message.content));
    }
}

TEST(KeyedSets, InsertReportsNewKeys) {
    // The path half of the key ignores the kind of separator but not letter case, and the id half
    // must match as well. Four inserts therefore leave three entries.
    PathAndIdSet paths;
    EXPECT_TRUE(insert_seen_path_and_id(paths, "C:\\x\\state.db", "s1"));
    EXPECT_FALSE(insert_seen_path_and_id(paths, "C:/x/state.db", "s1"));
    EXPECT_TRUE(insert_seen_path_and_id(paths, "C:\\x\\State.db", "s1"));
    EXPECT_TRUE(insert_seen_path_and_id(paths, "C:\\x\\state.db", "s2"));
    EXPECT_EQ(paths.size(), 3u);

    TextPairSet pairs;
    EXPECT_TRUE(insert_seen_string_pair(pairs, "a", "b"));
    EXPECT_FALSE(insert_seen_string_pair(pairs, "a", "b"));
    EXPECT_TRUE(insert_seen_string_pair(pairs, "b", "a"));

    SearchStateSet states;
    // The list is part of the key as a sequence: neither the reversed list nor a prefix of it
    // counts as seen.
    EXPECT_TRUE(insert_seen_search_state(states, "/a", {"x", "y"}));
    EXPECT_FALSE(insert_seen_search_state(states, "/a", {"x", "y"}));
    EXPECT_FALSE(seen_search_state_contains(states, "/a", {"y", "x"}));
    EXPECT_FALSE(seen_search_state_contains(states, "/a", {"x"}));
    EXPECT_TRUE(seen_search_state_contains(states, "/a", {"x", "y"}));

    DevinVisitedIds ids;
    EXPECT_TRUE(devin_node_set_insert(ids, -4));
    EXPECT_FALSE(devin_node_set_insert(ids, -4));
    EXPECT_FALSE(string_set_contains(TextSet{}, "x"));
    EXPECT_TRUE(string_set_contains(TextSet{"x"}, "x"));
}

TEST(KeyedMaps, LaterInsertsWinAndEntriesStartEmpty) {
    // An insert replaces the stored value and hands back the one it displaced, or nullopt for a
    // new key.
    DevinNodeMap<std::string> nodes;
    EXPECT_FALSE(devin_node_set_contains(nodes, 1));
    EXPECT_EQ(devin_node_map_insert(nodes, 1, std::string("first")), std::nullopt);
    EXPECT_EQ(devin_node_map_insert(nodes, 1, std::string("second")), "first");
    EXPECT_EQ(nodes.at(1), "second");

    SessionTreeIndex index;
    EXPECT_EQ(session_tree_index_insert(index, "a", 0), std::nullopt);
    // The displaced value is 0, which must stay distinct from nullopt: a caller testing the number
    // instead of the optional would take it for a new key.
    EXPECT_EQ(session_tree_index_insert(index, "a", 1), 0u);
    EXPECT_EQ(index.at("a"), 1u);

    KimiIdUses uses;
    // Looking up an unknown key creates its entry at zero and returns a reference into the map, so
    // the increment below is what the next lookup sees.
    std::uint64_t& count = kimi_id_uses(uses, "h");
    EXPECT_EQ(count, 0u);
    ++count;
    EXPECT_EQ(kimi_id_uses(uses, "h"), 1u);

    OpenCodePartTexts texts;
    // Each call returns the stored text itself, so appending through it builds up p1p2 instead of
    // starting again.
    opencode_part_text(texts, "m1") += "p1";
    opencode_part_text(texts, "m1") += "p2";
    EXPECT_EQ(texts.at("m1"), "p1p2");
    CodexMessageIndex codex;
    codex_message_positions(codex, "f").push_back(3);
    EXPECT_EQ(codex_message_positions(codex, "f"), (std::vector<std::uint64_t>{3}));
}

TEST(ListAdapters, PositionsIdsLinesAndNames) {
    const std::vector<Json> steps = {Json("skip"), Json("keep")};
    // The callback gets the index in the input, not in the output. The first step yields nullopt
    // and is dropped, so the single result sits at index 0 but carries the text 1.
    const auto rendered = convert_by_position(std::span<const Json>(steps), [](std::uint64_t position, const Json& step) {
        return step == "keep" ? std::optional(ImportedMessage{.content = std::to_string(position)}) : std::nullopt;
    });
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].content, "1");

    struct Case {
        std::string_view text;
        Texts lines;
    };
    // A carriage return is removed only directly before a line feed; alone or at the end of the
    // text it stays in the line. A final line feed ends the last line without adding an empty one,
    // so a lone line feed is one empty line and empty text is none.
    const Case cases[] = {
        {"a\r\nb\n", {"a", "b"}}, {"a\n\nb", {"a", "", "b"}}, {"a\rb", {"a\rb"}},
        {"", {}},                 {"\n", {""}},               {"x\r", {"x\r"}},
    };
    for (const Case& c : cases) {
        TextLineReader reader{c.text};
        Texts lines;
        while (auto line = next_text_line(reader)) {
            lines.push_back(*line);
        }
        EXPECT_EQ(lines, c.lines) << c.text;
        // An exhausted reader must keep answering nullopt, so asking again is harmless.
        EXPECT_EQ(next_text_line(reader), std::nullopt);
    }

    const Texts names = {"main", "helper"};
    EXPECT_EQ(strings_to_json_values(names), (std::vector<Json>{Json("main"), Json("helper")}));
}

}  // namespace
}  // namespace tolv::sessions
