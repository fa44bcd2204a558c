/*
 * Pins down the stored form of a session checkpoint: the exact text it is written as, what is
 * accepted or refused on reading, and when a record may be used with a given key. The helper key()
 * builds a lookup key and filled() turns it into a record that checkpoint_is_compatible accepts;
 * the tests then depart from that record. Most reading tests start from the serializer's own
 * output, so a change to the written text reaches them too. The tests share no mutable state and
 * can run in any order.
 */
#include "capture/session_checkpoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/output/json_output.h"

namespace tolv {
namespace {

// The result is the name's position in kSessionCheckpointFieldNames, and matching is
// case-sensitive, so "Version" finds nothing. The loop also rules out a name listed twice, because
// one of the two copies would get the other's index.
TEST(SessionCheckpointFields, KnowsExactlyTheTwentyKeys) {
    EXPECT_EQ(session_checkpoint_field_from_name("version"), 0u);
    EXPECT_EQ(session_checkpoint_field_from_name("committed_offset"), 8u);
    EXPECT_EQ(session_checkpoint_field_from_name("replaying_history"), 19u);
    EXPECT_EQ(session_checkpoint_field_from_name("Version"), std::nullopt);
    EXPECT_EQ(session_checkpoint_field_from_name("lease_token"), std::nullopt);
    for (std::size_t i = 0; i < kSessionCheckpointFieldNames.size(); ++i) {
        EXPECT_EQ(session_checkpoint_field_from_name(kSessionCheckpointFieldNames[i]), i);
    }
}

const std::string kSink(64, 'a');

// The digest of this path is spelled out in FreshRecordTextIsExact, so a new path here needs a new
// digest there. Called without an argument, the key has no Space, which differs from a Space named
// "default".
SessionCheckpointKey key(std::optional<std::string> space = std::nullopt) {
    return {.source = "codex", .session_id = "S1", .sink_id = kSink, .source_path = "/r/x.jsonl", .space_id = space};
}

// A record a push has filled in, so that it passes the compatibility test.
SessionCheckpoint filled(const SessionCheckpointKey& k) {
    // The 2 is the parser version. It has to equal the version passed to checkpoint_is_compatible
    // below, where a record with parser version 1 is refused.
    SessionCheckpoint c = new_session_checkpoint(k, 2);
    c.parser_mode = "event";
    c.committed_offset = 1200;
    c.line_ordinal = 7;
    c.session_meta_digest = "m";
    c.anchor_digest = "a";
    c.source_identity = "1:2";
    c.head_digest = "h";
    // Must stay above 0, or the record stops being compatible.
    c.head_len = 1200;
    c.observed_file_len = 1300;
    c.remote_message_count = 4;
    // With this flag set, the count above is required; with the flag off, a record may lack it.
    c.remote_initialized = true;
    return c;
}

// Comparing the whole text fixes the key order, the two-space indent, the missing final newline
// and the non-ASCII bytes written raw instead of as an escape. An absent count is written as null,
// so the key is still there.
TEST(SessionCheckpointRecord, FreshRecordTextIsExact) {
    const std::string text = serialize_session_checkpoint(new_session_checkpoint(key("sp-\xC3\xA9"), 2));
    EXPECT_EQ(text, "{\n"
                    "  \"version\": 1,\n"
                    "  \"parser_version\": 2,\n"
                    "  \"parser_mode\": \"\",\n"
                    "  \"source\": \"codex\",\n"
                    "  \"session_id\": \"S1\",\n"
                    "  \"sink_id\": \"" + kSink + "\",\n"
                    "  \"space_id\": \"sp-\xC3\xA9\",\n"
                    "  \"source_path_digest\": \"5cc7e6c6dca204a4a46e8a740d93762e6ca8db587f71e49a140e2509f724cbad\",\n"
                    "  \"committed_offset\": 0,\n"
                    "  \"line_ordinal\": 0,\n"
                    "  \"session_meta_digest\": \"\",\n"
                    "  \"anchor_digest\": \"\",\n"
                    "  \"source_identity\": \"\",\n"
                    "  \"head_digest\": \"\",\n"
                    "  \"head_len\": 0,\n"
                    "  \"observed_file_len\": 0,\n"
                    "  \"remote_message_count\": null,\n"
                    "  \"remote_initialized\": false,\n"
                    "  \"content_dedup_migration\": false,\n"
                    "  \"replaying_history\": false\n"
                    "}");
}

TEST(SessionCheckpointRecord, ReadsWhatItWritesAndToleratesUnknownKeysAndTrailingBlankLines) {
    SessionCheckpoint c = filled(key("sp"));
    c.remote_message_count = -3;  // read and written back as it stands
    std::string text = serialize_session_checkpoint(c);
    EXPECT_EQ(parse_session_checkpoint(text + "\n\r\n \t"), c);
    // Offset 2 is just past the opening brace and its newline, so the unknown key becomes the
    // first member and its comma joins it to "version". Its value nests an array in an object, so
    // the reader has to skip a whole subtree, not a single token.
    text.insert(2, "\"lease_owner\": {\"nested\": [1, 2]},\n");
    EXPECT_EQ(parse_session_checkpoint(text), c);
}

// Files written by earlier runs go on being read, and rewriting one changes no byte: the seed of the
// fuzz target, a fresh record, and one whose every field holds a value no other field holds, so that
// a field read into or written from the wrong member shows.
TEST(SessionCheckpointRecord, TodaysFilesReadAndRewriteByteForByte) {
    // Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison needs.
    std::ifstream seed_file(TOLV_SOURCE_DIR "/tests/fuzz/corpus/session_checkpoint/record", std::ios::binary);
    // Without this stop, a file that cannot be opened would give an empty seed, and the failure
    // would show up later as a parse error.
    ASSERT_TRUE(seed_file);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::string seed((std::istreambuf_iterator<char>(seed_file)), std::istreambuf_iterator<char>());
    // The numbers also sit at the edges of their types: 4294967295 is the largest u32,
    // 18446744073709551615 the largest u64 and -9223372036854775808 the smallest i64. A detour
    // through a narrower integer or a double would change them.
    const std::string distinct = "{\n"
                                 "  \"version\": 1,\n"
                                 "  \"parser_version\": 4294967295,\n"
                                 "  \"parser_mode\": \"response_item\",\n"
                                 "  \"source\": \"codex\",\n"
                                 "  \"session_id\": \"S-\xC3\xA9\",\n"
                                 "  \"sink_id\": \"sink\",\n"
                                 "  \"space_id\": \"space\",\n"
                                 "  \"source_path_digest\": \"path\",\n"
                                 "  \"committed_offset\": 18446744073709551615,\n"
                                 "  \"line_ordinal\": 3,\n"
                                 "  \"session_meta_digest\": \"meta\",\n"
                                 "  \"anchor_digest\": \"anchor\",\n"
                                 "  \"source_identity\": \"7:9\",\n"
                                 "  \"head_digest\": \"head\",\n"
                                 "  \"head_len\": 5,\n"
                                 "  \"observed_file_len\": 6,\n"
                                 "  \"remote_message_count\": -9223372036854775808,\n"
                                 "  \"remote_initialized\": true,\n"
                                 "  \"content_dedup_migration\": false,\n"
                                 "  \"replaying_history\": true\n"
                                 "}";
    // Filled member by member, without the parser or new_session_checkpoint, so that it is an
    // independent answer. content_dedup_migration is left at its default, which must be false to
    // match the text.
    SessionCheckpoint expected;
    expected.version = 1;
    expected.parser_version = 4294967295u;
    expected.parser_mode = "response_item";
    expected.source = "codex";
    expected.session_id = "S-\xC3\xA9";
    expected.sink_id = "sink";
    expected.space_id = "space";
    expected.source_path_digest = "path";
    expected.committed_offset = 18446744073709551615u;
    expected.line_ordinal = 3;
    expected.session_meta_digest = "meta";
    expected.anchor_digest = "anchor";
    expected.source_identity = "7:9";
    expected.head_digest = "head";
    expected.head_len = 5;
    expected.observed_file_len = 6;
    // The value cannot be written as a plain literal, because 9223372036854775808 would have to
    // fit a signed type before the minus is applied.
    expected.remote_message_count = std::numeric_limits<std::int64_t>::min();
    expected.remote_initialized = true;
    expected.replaying_history = true;
    EXPECT_EQ(parse_session_checkpoint(distinct), expected);

    // Inverts the three flags of the record above, so that each one makes the round trip both as
    // true and as false.
    SessionCheckpoint flags_swapped = expected;
    flags_swapped.remote_initialized = false;
    flags_swapped.content_dedup_migration = true;
    flags_swapped.replaying_history = false;
    for (const std::string& text : {seed, distinct, serialize_session_checkpoint(new_session_checkpoint(key(), 2)),
                                    serialize_session_checkpoint(flags_swapped)}) {
        EXPECT_EQ(serialize_session_checkpoint(parse_session_checkpoint(text)), text);
    }
}

// An object may lack these eight keys and still be read, each taking its empty value, while the
// other fields keep what the text says. Being readable does not make the record usable: head_len
// falls back to 0, which is enough for the compatibility check at the end to refuse it.
TEST(SessionCheckpointRecord, LaterFieldsMayBeMissing) {
    Json object = Json::parse(serialize_session_checkpoint(filled(key())));
    for (const char* later : {"space_id", "source_identity", "head_digest", "head_len", "remote_message_count",
                              "remote_initialized", "content_dedup_migration", "replaying_history"}) {
        object.erase(later);
    }
    const SessionCheckpoint c = parse_session_checkpoint(object.dump());
    EXPECT_EQ(c.space_id, std::nullopt);
    EXPECT_EQ(c.source_identity, "");
    EXPECT_EQ(c.head_len, 0u);
    EXPECT_EQ(c.remote_message_count, std::nullopt);
    EXPECT_FALSE(c.remote_initialized);
    EXPECT_EQ(c.committed_offset, 1200u);
    EXPECT_FALSE(checkpoint_is_compatible(c, key(), 2));
}

TEST(SessionCheckpointRecord, RefusesWhatIsNotARecord) {
    const std::string good = serialize_session_checkpoint(filled(key()));
    // Parses the good text afresh on each call, so cases do not affect one another. The value is
    // itself JSON text: "null" becomes a null and "-1" a number, not strings.
    auto with = [&](const std::string& member, const std::string& value) {
        Json object = Json::parse(good);
        object[member] = Json::parse(value);
        return object.dump(2);
    };
    auto without = [&](const std::string& member) {
        Json object = Json::parse(good);
        object.erase(member);
        return object.dump(2);
    };
    struct Case {
        std::string text;
        // Only the start of the message is compared. An empty string accepts any message, but an
        // Error must still be thrown.
        std::string message_start;
    };
    const Case cases[] = {
        {"", ""},
        {good + "{}", ""},
        {"{\"version\": 1, \"version\": 1}", "duplicate field `version` at line 1 column "},
        {without("parser_version"), "missing field `parser_version` at line 21 column 1"},
        {without("observed_file_len"), "missing field `observed_file_len`"},
        {with("committed_offset", "-1"), "invalid value: integer `-1`, expected u64 for field `committed_offset`"},
        {with("version", "4294967296"), "invalid value: integer `4294967296`, expected u32 for field `version`"},
        {with("line_ordinal", "1.5"), "invalid type: floating point `1.5`, expected u64 for field `line_ordinal`"},
        {with("parser_mode", "null"), "invalid type: null, expected a string for field `parser_mode`"},
        {with("remote_initialized", "1"), "invalid type: integer `1`, expected a boolean for field `remote_initialized`"},
        {with("remote_message_count", "9223372036854775808"), "invalid value: integer `9223372036854775808`, expected i64"},
        {"[1, 2, \"event\", \"codex\", \"S1\", \"x\", null, \"d\", 0, 0, \"m\", \"a\", \"i\"]",
         "invalid length 15, expected struct SessionCheckpoint with 20 elements"},
        {"[1, 2, \"event\", \"codex\", \"S1\", \"x\"]", "invalid length 6, expected struct SessionCheckpoint with 20 elements"},
        {"\"text\"", "invalid type: string, expected struct SessionCheckpoint"},
    };
    for (const Case& c : cases) {
        try {
            (void)parse_session_checkpoint(c.text);
            // Reached only if the text was read without an exception. The failure is recorded and
            // the loop goes on to the next case.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const Error& error) {
            EXPECT_TRUE(error.messages().front().starts_with(c.message_start)) << error.messages().front();
        }
    }
}

TEST(SessionCheckpointRecord, ArrayFormFillsTheLaterFields) {
    // Sixteen elements, matched to fields by position: the last, 12, is observed_file_len at index
    // 15. The four fields after it take their empty values.
    const Json array = Json::parse(R"([1, 2, "event", "codex", "S1", "x", null, "d", 10, 2, "m", "a", "i", "h", 10, 12])");
    const SessionCheckpoint c = parse_session_checkpoint(array.dump());
    EXPECT_EQ(c.observed_file_len, 12u);
    EXPECT_EQ(c.head_digest, "h");
    EXPECT_EQ(c.remote_message_count, std::nullopt);
    EXPECT_FALSE(c.replaying_history);
    Json too_long = array;
    for (int i = 0; i < 5; ++i) {
        too_long.push_back(false);
    }
    EXPECT_THROW(parse_session_checkpoint(too_long.dump()), Error);
}

TEST(SessionCheckpointRecord, CompatibilityAsksForTheSameKeyAndAFilledPosition) {
    const SessionCheckpointKey k = key();
    EXPECT_TRUE(checkpoint_is_compatible(filled(k), k, 2));
    // Key and versions match here; the record is refused because its position is still empty.
    EXPECT_FALSE(checkpoint_is_compatible(new_session_checkpoint(k, 2), k, 2));
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer. Each gets both record
        // and key, so a case can alter either side of the comparison.
        void (*change)(SessionCheckpoint&, SessionCheckpointKey&);
        bool compatible;
    };
    // The path case names the same file in other words and is still refused, since the digest is
    // taken over the text. The last case sets the offset to 1073741824, far beyond the observed
    // length of 1300, and the record stays compatible.
    const Case cases[] = {
        {"version 2", [](SessionCheckpoint& c, SessionCheckpointKey&) { c.version = 2; }, false},
        {"parser 1", [](SessionCheckpoint& c, SessionCheckpointKey&) { c.parser_version = 1; }, false},
        {"session case", [](SessionCheckpoint&, SessionCheckpointKey& k) { k.session_id = "s1"; }, false},
        {"other path text", [](SessionCheckpoint&, SessionCheckpointKey& k) { k.source_path = "/r/./x.jsonl"; }, false},
        {"key has a Space", [](SessionCheckpoint&, SessionCheckpointKey& k) { k.space_id = "default"; }, false},
        {"empty anchor", [](SessionCheckpoint& c, SessionCheckpointKey&) { c.anchor_digest.clear(); }, false},
        {"head_len 0", [](SessionCheckpoint& c, SessionCheckpointKey&) { c.head_len = 0; }, false},
        {"initialized, no count",
         [](SessionCheckpoint& c, SessionCheckpointKey&) { c.remote_message_count.reset(); }, false},
        {"not initialized, no count",
         [](SessionCheckpoint& c, SessionCheckpointKey&) {
             c.remote_message_count.reset();
             c.remote_initialized = false;
         },
         true},
        {"offsets are not judged", [](SessionCheckpoint& c, SessionCheckpointKey&) { c.committed_offset = 1 << 30; },
         true},
    };
    for (const Case& c : cases) {
        SessionCheckpointKey changed_key = k;
        // Built from the unchanged key, so a case that edits changed_key makes the two disagree.
        SessionCheckpoint record = filled(k);
        c.change(record, changed_key);
        EXPECT_EQ(checkpoint_is_compatible(record, changed_key, 2), c.compatible) << c.what;
    }
}

TEST(SessionCheckpointRecord, PathDigestTakesTheTextAsGiven) {
    EXPECT_EQ(digest_source_path("/r/x.jsonl"), "5cc7e6c6dca204a4a46e8a740d93762e6ca8db587f71e49a140e2509f724cbad");
    // A byte that is not UTF-8 counts as the replacement character.
    EXPECT_EQ(digest_source_path("/s/\xFF.jsonl"), "8a3fdf072ff57114b95de97f69b207e88c1a98f35d46b3e75390f1bcb850ba30");
}

}  // namespace
}  // namespace tolv
