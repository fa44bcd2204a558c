/*
 * Checks the message form shared by the session readers, from building one to writing it into a
 * request body. `build_message` normalizes the timestamp and keeps role, content and metadata; the
 * writers then emit JSON text directly, and that text is held against the JSON library's own dump
 * as the reference. Several tests also check string capacity, since long messages must be written
 * without spare room. The rest covers operations on whole lists: dropping marked messages, finding
 * the time span, reserving room and looking for a role.
 */
#include "sessions/common/imported_message.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

Json parse_message(const char* text) {
    return Json::parse(text);
}

TEST(NormalizeJsonTimestamp, OneFormForEveryTimestamp) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // The unit of a number is told by its size: 1700000000, the same instant with three, six or
    // nine more digits, and the quoted forms all give one second. Fractions of a number are
    // dropped, so .9 does not round up. Text that is neither a number nor blank is kept, only
    // trimmed, which is why "1e" and "0x10" come back as they are. Booleans, arrays, objects and
    // blank text give null.
    const Case cases[] = {
        {"1700000000", R"("2023-11-14T22:13:20")"},
        {"1700000000123", R"("2023-11-14T22:13:20")"},
        {"1700000000123456", R"("2023-11-14T22:13:20")"},
        {"1700000000123456789", R"("2023-11-14T22:13:20")"},
        {"1700000000.9", R"("2023-11-14T22:13:20")"},
        {"10000000000", R"("2286-11-20T17:46:40")"},  // 1e10 still counts as seconds
        {R"(" 1700000000 ")", R"("2023-11-14T22:13:20")"},
        {R"("1700000000123")", R"("2023-11-14T22:13:20")"},
        {R"("+1.7e9")", R"("2023-11-14T22:13:20")"},
        {R"(" 2024-05-01T12:30:00.123Z ")", R"("2024-05-01T12:30:00.123Z")"},
        {R"("yesterday")", R"("yesterday")"},
        {R"("NaN")", R"("1970-01-01T00:00:00")"},
        {R"("-Infinity")", R"("-292277022657-01-27T08:29:52")"},
        {R"("1e")", R"("1e")"},
        {R"("0x10")", R"("0x10")"},
        {R"("")", "null"},
        {R"("  ")", "null"},
        {"true", "null"},
        {"null", "null"},
        {"[1700000000]", "null"},
        {R"({"t": 1})", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_json_timestamp(parse_message(c.value)), parse_message(c.expected)) << c.value;
    }
}

// Starts from an empty string, so the result is the message's JSON and nothing else.
std::string compact_text(const ImportedMessage& message) {
    std::string text;
    append_message_json(text, message);
    return text;
}

TEST(BuildMessage, KeysInOrderAndMetadataOnlyWhenGiven) {
    // Content is not trimmed, unlike a text timestamp.
    const ImportedMessage plain = build_message("user", " hi ", parse_message("1700000000123"));
    EXPECT_EQ(Json(plain).dump(), R"({"role":"user","content":" hi ","timestamp":"2023-11-14T22:13:20"})");
    EXPECT_FALSE(plain.has_metadata());
    EXPECT_TRUE(plain.metadata_json().is_null());

    // The metadata keys stay in the order given, b before a; sorting them would change the bytes.
    const ImportedMessage with_metadata = build_message("assistant", "ok", parse_message("null"), parse_message(R"({"b":1,"a":2})"));
    EXPECT_EQ(Json(with_metadata).dump(),
              R"({"role":"assistant","content":"ok","timestamp":null,"metadata":{"b":1,"a":2}})");
    EXPECT_EQ(with_metadata.metadata_json()["b"], 1);
}

// The text written straight into request bodies must be the very bytes of the JSON form.
TEST(AppendMessageJson, SameBytesAsTheJsonForm) {
    // 0xff and 0xfe can never occur in UTF-8, and 0xe2 0x82 is a three-byte character cut after
    // two.
    const std::string ill_formed = std::string("bad \xff\xfe byte and \xe2\x82 cut");
    // Between them the messages hold short escapes, control characters, characters of two to four
    // bytes, nested metadata, and ill-formed bytes in every part. The NUL is built with a count
    // because a literal would end at it.
    const std::vector<ImportedMessage> messages = {
        build_message("user", "plain", parse_message(R"("2024-05-01T12:30:00Z")")),
        build_message("assistant", "quote \" backslash \\ slash / tab \t line \n cr \r bell \x07 del \x7f",
                      parse_message("null")),
        build_message("user", "\xc3\xa9t\xc3\xa9 \xe5\xb9\xab \xf0\x9f\x98\x80 c1 \xc2\x85", parse_message("1700000000"),
                      parse_message(R"({"z":[1,2.5,null,true],"a":{"deep":"\u0001"},"n":-3})")),
        build_message(ill_formed, ill_formed, Json(ill_formed), Json::object({{"k", ill_formed}})),
        build_message("", "", parse_message("\"  \""), parse_message("null")),
        build_message("tool", std::string(1, '\0') + "nul", parse_message("\"yesterday\""), parse_message("[]")),
    };
    for (const ImportedMessage& message : messages) {
        // The `replace` handler is needed for the reference: by default `dump` throws on
        // ill-formed UTF-8 instead of putting U+FFFD in its place.
        EXPECT_EQ(compact_text(message), Json(message).dump(-1, ' ', false, Json::error_handler_t::replace));
        // The measured length must agree with the written text after escaping and replacement, not
        // with the raw sizes of the fields.
        EXPECT_EQ(message_json_bytes(message), compact_text(message).size());
        std::string pieces;
        // The pieces may be cut anywhere; only their concatenation is fixed.
        message_json_pieces(message, [&](std::string_view piece) { pieces += piece; });
        EXPECT_EQ(pieces, compact_text(message));
    }
    ImportedMessage scaffold = build_message("user", "x", parse_message("null"));
    scaffold.scaffold = true;
    // The mark is written as the last member, and only when it is set: the messages above have no
    // such key.
    EXPECT_EQ(compact_text(scaffold), R"({"role":"user","content":"x","timestamp":null,"_scaffold":true})");
    EXPECT_EQ(Json(scaffold).dump(), compact_text(scaffold));
}

// A long message is written into room made once for it: grown as it was written, a content of tens of
// megabytes was held nearly twice over. The room must fit the text exactly, escapes and all.
TEST(AppendMessageJson, ALongMessageIsWrittenIntoRoomMadeOnce) {
    std::string content;
    while (content.size() < (std::size_t{1} << 20)) {
        content += "line \"quoted\" \\ tab\t bell \x07 \xc3\xa9\n";
    }
    ImportedMessage message = build_message("assistant", content, parse_message(R"("2024-05-01T12:30:00Z")"),
                                            parse_message(R"({"external_id":"e\n1","n":1})"));
    message.scaffold = true;
    // Covers the other shape: a null timestamp, no metadata, an escape in the role and a control
    // character as the very last byte of the content.
    ImportedMessage untimed = build_message("user\t", content + "\x01", parse_message("null"));
    for (const ImportedMessage* written : {&message, &untimed}) {
        // The bracket stands for a body already begun, so the writer has to count what the string
        // holds as well as what it adds.
        std::string text = "[";
        text.shrink_to_fit();
        append_message_json(text, *written);
        EXPECT_EQ(text.substr(1), Json(*written).dump(-1, ' ', false, Json::error_handler_t::replace));
        // Growth by doubling would normally leave spare capacity, so equality shows that the room
        // was reserved once and to the byte.
        EXPECT_EQ(text.capacity(), text.size());
    }
}

// Messages written into a body whose length went first are each measured once: what was measured is
// what is written, and a long message (or a long metadata text) goes into room made once from its
// measure. A message not measured is written as `append_message_json` writes it.
TEST(MessageJsonTexts, WritesWhatItMeasuredIntoRoomMadeOnce) {
    std::string content;
    while (content.size() < (std::size_t{1} << 20)) {
        content += "line \"quoted\" \\ tab\t bell \x07 \xc3\xa9\n";
    }
    // One short message, one with long content, one whose length lies in its metadata, and one
    // that will not be measured and also holds an ill-formed byte.
    std::vector<ImportedMessage> messages = {
        build_message("user", "short \x01", parse_message("1700000000")),
        build_message("assistant", content, parse_message(R"("2024-05-01T12:30:00Z")"),
                      parse_message(R"({"external_id":"e\n1"})")),
        build_message("user", "x", parse_message("null"), Json::object({{"output", content}})),
        build_message("assistant", content + "\xff", parse_message("null")),
    };
    MessageJsonTexts texts(messages);
    // Stops before the last message on purpose, so that `append` is also tried on an index that
    // was never measured.
    for (std::size_t index = 0; index + 1 < messages.size(); ++index) {
        EXPECT_EQ(texts.measure(index), compact_text(messages[index]).size()) << index;
    }
    for (std::size_t index = 0; index < messages.size(); ++index) {
        std::string text = "[";
        text.shrink_to_fit();
        texts.append(text, index);
        EXPECT_EQ(text.substr(1), compact_text(messages[index])) << index;
        // The exact-room check leaves out the short first message; the long ones, measured or not,
        // must fit exactly.
        if (index > 0) {
            EXPECT_EQ(text.capacity(), text.size()) << index;
        }
    }
}

TEST(ScaffoldMarks, DropKeepsTheOrderOfTheRest) {
    std::vector<ImportedMessage> messages;
    for (int n = 0; n < 6; ++n) {
        ImportedMessage message = build_message("user", std::to_string(n), parse_message("null"));
        // Marks the first, a middle and the last message, so removal is tried at both ends as well
        // as inside.
        message.scaffold = n == 0 || n == 3 || n == 5;
        messages.push_back(std::move(message));
    }
    drop_scaffold_messages(messages);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].content, "1");
    EXPECT_EQ(messages[1].content, "2");
    EXPECT_EQ(messages[2].content, "4");
}

TEST(MessageTimeSpan, EarliestAndLatestOfTheTimestampsRead) {
    std::vector<ImportedMessage> messages;
    // With no messages the count is zero, which callers can check before using the two ends.
    EXPECT_EQ(message_time_span(messages).count, 0u);
    for (const char* timestamp : {R"("2024-05-01T12:30:00Z")", R"("not a date")", R"("   ")", "1700000000123", "null",
                                  "true", "1600000000"}) {
        messages.push_back(build_message("user", "x", parse_message(timestamp)));
    }
    // Three of the seven can be read as times: the date (1714566600), the milliseconds
    // (1700000000) and the plain seconds (1600000000). They are not given in order, so the ends
    // must come from comparing and not from the first and last message.
    const MessageTimeSpan span = message_time_span(messages);
    EXPECT_EQ(span.count, 3u);
    EXPECT_DOUBLE_EQ(span.earliest, 1600000000);
    EXPECT_DOUBLE_EQ(span.latest, 1714566600);
}

// Room for the whole file from the part read, bounded; none from nothing to go on.
TEST(ReserveMessagesForRest, FromThePartReadWithinTheBound) {
    struct Case {
        std::size_t held;
        std::uint64_t read;
        std::uint64_t total;
        std::size_t least;
        std::size_t most;
    };
    // In the first case 10 messages in a tenth of the file suggest 100, and a quarter more makes
    // 125. In the second the same sum would give 800, but 6400 bytes at one message per 64 allow
    // only 100.
    const Case cases[] = {
        {10, 1000, 10000, 125, 156},     // ten times as many, a quarter more
        {10, 100, 6400, 100, 100},       // dense first bytes: one per 64 bytes of file at most
        {10, 1000, 1000, 0, 10},         // all read
        {10, 0, 1000, 0, 10},            // nothing read
        {0, 1000, 10000, 0, 0},          // nothing held
    };
    for (const Case& c : cases) {
        std::vector<ImportedMessage> messages(c.held);
        // Drops spare capacity so that what is measured below comes from the reservation.
        messages.shrink_to_fit();
        reserve_messages_for_rest(messages, c.read, c.total);
        // Capacity cannot fall below the messages already held, hence the larger of the two on
        // both bounds.
        EXPECT_GE(messages.capacity(), std::max(c.least, c.held)) << c.read << " of " << c.total;
        EXPECT_LE(messages.capacity(), std::max(c.most, c.held)) << c.read << " of " << c.total;
        EXPECT_EQ(messages.size(), c.held);
    }
}

TEST(HasMessageRole, ExactRoleOnly) {
    EXPECT_FALSE(has_message_role({}, "user"));
    const std::vector<ImportedMessage> others = {ImportedMessage{.role = "User"}, ImportedMessage{.role = " user"}};
    EXPECT_FALSE(has_message_role(others, "user"));
    const std::vector<ImportedMessage> with_user = {ImportedMessage{.role = "assistant"}, ImportedMessage{.role = "user"}};
    EXPECT_TRUE(has_message_role(with_user, "user"));
}

}  // namespace
}  // namespace tolv::sessions
