/*
 * Checks the helpers that turn files into session entries, find and order those entries, and pick
 * transcript paths out of folders. The file tests lay out a small tree in a MemoryFileSystem and
 * compare the resulting paths in order; the ordering tests build entries with entry() and compare
 * ids. Much of it pins what has to be left alone: ids as given, symlink paths, the input order of
 * ties, and compressed files without a plain twin.
 */
#include "sessions/common/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

using Texts = std::vector<std::string>;

// The path is built from the id before the id is moved away; the other way round it would come out
// as "/s/" alone or with unspecified text.
DiscoveredSession entry(std::string id, double updated_at, double file_modified_at) {
    DiscoveredSession session;
    session.path = "/s/" + id;
    session.session_id = std::move(id);
    session.updated_at = updated_at;
    session.file_modified_at = file_modified_at;
    return session;
}

Texts ids(const std::vector<DiscoveredSession>& listing) {
    Texts result;
    for (const auto& session : listing) {
        result.push_back(session.session_id);
    }
    return result;
}

TEST(SessionEntryFromFile, RegularFilesOnly) {
    test::MemoryFileSystem fs;
    // File times are given in nanoseconds and come back as seconds: 1'700'000'000'250'000'000
    // becomes 1700000000.25. The time of 5 seconds before 1970 in the next file comes back as 0.
    fs.add_file("/t/a.jsonl", "{}\n", 1'700'000'000'250'000'000);
    fs.add_file("/t/old.jsonl", "{}\n", -5'000'000'000);
    fs.add_symlink("/t/link.jsonl", "/t/a.jsonl");
    fs.add_dir("/t/folder");

    // The link is followed to the file for its time, but the entry keeps the link's own path. The
    // id is taken as it is, spaces included.
    const auto made = session_entry_from_file(fs, "/t/link.jsonl", " id ");
    ASSERT_TRUE(std::holds_alternative<DiscoveredSession>(made));
    const auto& session = std::get<DiscoveredSession>(made);
    EXPECT_EQ(session.path, "/t/link.jsonl");
    EXPECT_EQ(session.session_id, " id ");
    EXPECT_EQ(session.project_name, std::nullopt);
    EXPECT_EQ(session.project_path, std::nullopt);
    EXPECT_DOUBLE_EQ(session.updated_at, 1700000000.25);
    EXPECT_DOUBLE_EQ(session.file_modified_at, 1700000000.25);
    EXPECT_EQ(session.user_message_count + session.assistant_message_count, 0u);

    const auto old = session_entry_from_file(fs, "/t/old.jsonl", "o");
    ASSERT_TRUE(std::holds_alternative<DiscoveredSession>(old));
    EXPECT_EQ(std::get<DiscoveredSession>(old).updated_at, 0.0);

    // All of these count as plain errors: neither skipped nor not_found is set, even for the
    // missing file.
    for (const char* path : {"/t/folder", "/t/missing.jsonl", "/t/\xff.jsonl"}) {
        const auto refused = session_entry_from_file(fs, path, "x");
        ASSERT_TRUE(std::holds_alternative<SessionError>(refused)) << path;
        const auto& error = std::get<SessionError>(refused);
        EXPECT_FALSE(error.hint.has_value());
        EXPECT_FALSE(error.skipped || error.not_found);
    }
    EXPECT_EQ(std::get<SessionError>(session_entry_from_file(fs, "/t/folder", "x")).message,
              "Session transcript is not a readable file: /t/folder");
    // The byte that is not UTF-8 is shown as U+FFFD, so the message itself stays valid text.
    EXPECT_EQ(std::get<SessionError>(session_entry_from_file(fs, "/t/\xff.jsonl", "x")).message,
              "Session transcript is not a readable file: /t/\uFFFD.jsonl");
}

// Ids are matched byte for byte, without folding case or trimming. Without an id the first entry
// in the given order is taken, so a caller wanting the newest must sort first.
TEST(FindSessionEntry, ExactIdOrTheFirst) {
    const std::vector<DiscoveredSession> listing = {entry("a", 1, 0), entry("Bee", 2, 0), entry("c", 3, 0)};
    EXPECT_EQ(find_session_entry(listing, "Bee")->session_id, "Bee");
    EXPECT_EQ(find_session_entry(listing, "bee"), std::nullopt);
    EXPECT_EQ(find_session_entry(listing, " Bee"), std::nullopt);
    EXPECT_EQ(find_session_entry(listing, std::nullopt)->session_id, "a");
    EXPECT_EQ(find_session_entry({}, std::nullopt), std::nullopt);
}

TEST(SortSessionsNewestFirst, UpdatedThenModifiedThenInputOrder) {
    const double nan = std::nan("");
    // The update time decides first: "old" has the newest file, 9, and still comes last. At 5 and
    // 5 the file times 2 and 1 settle it, and the two entries equal in both keep their input
    // order.
    std::vector<DiscoveredSession> listing = {
        entry("old", 1, 9), entry("tie-older-file", 5, 1), entry("tie-newer-file", 5, 2),
        entry("same-a", 3, 3), entry("same-b", 3, 3), entry("newest", 7, 0),
    };
    // Both sorts get the same unsorted input, so the copy has to be taken before the first one
    // reorders the list.
    std::vector<DiscoveredSession> insertion = listing;
    sort_sessions_newest_first(listing);
    insertion_sort_sessions_newest_first(insertion, 1);
    EXPECT_EQ(ids(listing), ids(insertion));
    const Texts order = ids(listing);
    const auto at = [&](const std::string& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_LT(at("newest"), at("tie-newer-file"));
    EXPECT_LT(at("tie-newer-file"), at("tie-older-file"));
    EXPECT_LT(at("tie-older-file"), at("same-a"));
    EXPECT_LT(at("same-a"), at("same-b"));
    EXPECT_LT(at("same-b"), at("old"));

    // NaN equals any time, so the modification times decide.
    std::vector<DiscoveredSession> with_nan = {entry("a", 5, 1), entry("n", nan, 4)};
    sort_sessions_newest_first(with_nan);
    EXPECT_EQ(ids(with_nan), (Texts{"n", "a"}));
}

// Treating NaN as equal to any time makes the comparison inconsistent: with like file times, 5
// equals NaN and NaN equals 3, yet 5 goes before 3. std::sort may run out of bounds on such an
// order. No single order is right here, so the test asks only that every entry survives.
TEST(SortSessionsNewestFirst, LongListingsWithNaNStayWithinBounds) {
    std::vector<DiscoveredSession> listing;
    for (int i = 0; i < 200; ++i) {
        listing.push_back(entry(std::to_string(i), i % 3 == 0 ? std::nan("") : i % 17, i % 5));
    }
    sort_sessions_newest_first(listing);
    // Each entry moved to its place once: none lost, none twice.
    Texts sorted_ids = ids(listing);
    // Compares the ids as numbers, since as text "10" would come before "2" and the index check
    // below would fail.
    std::sort(sorted_ids.begin(), sorted_ids.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b);
    });
    ASSERT_EQ(sorted_ids.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(sorted_ids[i], std::to_string(i));
    }
    std::vector<DiscoveredSession> plain;
    for (int i = 0; i < 50; ++i) {
        plain.push_back(entry(std::to_string(i), i % 7, 0));
    }
    sort_sessions_newest_first(plain);
    for (std::size_t i = 1; i < plain.size(); ++i) {
        const auto& a = plain[i - 1];
        const auto& b = plain[i];
        // Equal update times must keep the order of insertion, which the ids record: 6, 13, 20 and
        // so on come first, all with time 6.
        ASSERT_TRUE(a.updated_at > b.updated_at ||
                    (a.updated_at == b.updated_at && std::stoi(a.session_id) < std::stoi(b.session_id)));
    }
}

TEST(DirectoryListings, JsonFilesAndMimoCodeDatabases) {
    test::MemoryFileSystem fs;
    // Endings and prefixes are matched with case, and a bare ".json" is no match. The database
    // name needs its hyphen but nothing after it, so "mimocode-.db" counts and "mimocode.db" does
    // not.
    for (const char* name : {"a.json", "c.JSON", ".json", "d.json.bak", "mimocode-.db", "mimocode-x.db", "mimocode.db",
                             "MiMoCode-x.db", "mimocode-y.DB"}) {
        fs.add_file(std::string("/d/") + name, "{}");
    }
    // A folder with a matching name is listed too: the name alone decides, so callers must cope
    // with entries that are not files.
    fs.add_dir("/d/b.json");
    EXPECT_EQ(list_json_files(DirListing(fs, "/d")), (Texts{"/d/a.json", "/d/b.json"}));
    EXPECT_EQ(list_mimocode_db_files(DirListing(fs, "/d")), (Texts{"/d/mimocode-.db", "/d/mimocode-x.db"}));
    EXPECT_EQ(list_json_files(DirListing(fs, "/missing")), Texts{});

    DirListing listing(fs, "/d/b.json");
    EXPECT_EQ(read_dir_next(listing), std::nullopt);
    EXPECT_EQ(read_dir_next(listing), std::nullopt);
}

TEST(CollectUniqueJsonlFiles, EachFileOnceWhereFirstMet) {
    test::MemoryFileSystem fs;
    fs.add_file("/pi/sessions/a.jsonl", "");
    fs.add_file("/pi/sessions/sub/b.jsonl", "");
    fs.add_file("/pi/sessions/notes.json", "");
    fs.add_file("/pi/other.json", "");
    fs.add_symlink("/pi/alias.jsonl", "/pi/sessions/sub/b.jsonl");
    // The alias comes first and leads to b.jsonl, so the walk through the folder skips b.jsonl and
    // the alias path is the one kept. a.jsonl is met in the folder, and naming it again adds
    // nothing.
    EXPECT_EQ(collect_unique_jsonl_files(fs, {"/pi/alias.jsonl", "/pi/sessions", "/pi/sessions/a.jsonl",
                                              "/pi/other.json", "/pi/missing"}),
              (Texts{"/pi/alias.jsonl", "/pi/sessions/a.jsonl"}));
}

TEST(CursorTranscriptRoots, FilesFoldersAndTheirTranscriptChild) {
    test::MemoryFileSystem fs;
    fs.add_dir("/home/me/.cursor/projects/app/agent-transcripts");
    fs.add_dir("/home/me/.cursor/projects/bare");
    fs.add_file("/t/one.jsonl", "");
    const MapEnv env{{"HOME", "/home/me"}};
    // A project folder is replaced by its agent-transcripts child where there is one and kept
    // otherwise. "~" is resolved from HOME in the given environment. The last path does not exist
    // and is still passed on.
    EXPECT_EQ(cursor_transcript_roots(fs, env, {"~/.cursor/projects/app", "/home/me/.cursor/projects/bare",
                                                "/t/one.jsonl", "/x/agent-transcripts"}),
              (Texts{"/home/me/.cursor/projects/app/agent-transcripts", "/home/me/.cursor/projects/bare",
                     "/t/one.jsonl", "/x/agent-transcripts"}));
}

TEST(DropSupersededCompressedRollouts, OnlyWhenThePlainTwinIsAFile) {
    test::MemoryFileSystem fs;
    fs.add_file("/c/a.jsonl", "");
    fs.add_file("/c/a.jsonl.zst", "");
    fs.add_file("/c/b.jsonl.zst", "");
    fs.add_dir("/c/d.jsonl");
    fs.add_file("/c/d.jsonl.zst", "");
    // Dropping needs a.jsonl to be a real file: d.jsonl is a folder, so its compressed file stays.
    // The list is changed in place and the rest keeps its order.
    Texts paths = {"/c/a.jsonl", "/c/a.jsonl.zst", "/c/b.jsonl.zst", "/c/d.jsonl.zst", "/c/x.zst"};
    drop_superseded_compressed_rollouts(fs, paths);
    EXPECT_EQ(paths, (Texts{"/c/a.jsonl", "/c/b.jsonl.zst", "/c/d.jsonl.zst", "/c/x.zst"}));
}

TEST(SmallListingHelpers, NamesHexTagsAndAppends) {
    std::vector<Json> names;
    names_to_json_strings({"/k/wire.jsonl", "/k/\xfe.jsonl"}, names);
    EXPECT_EQ(names, (std::vector<Json>{Json("/k/wire.jsonl"), Json("/k/\uFFFD.jsonl")}));

    std::string hex = "x";
    // The length is given because the first byte is zero; taken as a C string the input would be
    // empty. The digits go behind the "x" already there, two for each byte.
    hex_encode_into(std::string_view("\x00\x0f\xab", 3), hex);
    EXPECT_EQ(hex, "x000fab");

    const auto tagged = tag_session_entries({entry("a", 1, 0), entry("b", 2, 0)}, "codex");
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_EQ(tagged[1].first, "codex");
    EXPECT_EQ(tagged[1].second.session_id, "b");

    std::vector<DiscoveredSession> target = {entry("a", 1, 0)};
    append_session_entries(target, {entry("b", 1, 0), entry("c", 1, 0)});
    EXPECT_EQ(ids(target), (Texts{"a", "b", "c"}));
}

}  // namespace
}  // namespace tolv::sessions
