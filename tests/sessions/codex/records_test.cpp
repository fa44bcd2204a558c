// The pieces every Codex reader shares: file names, the session_meta record, the skip tests, the
// fingerprint, and one record to one message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sessions/codex/codex.h"
#include "sessions/codex/codex_test_support.h"
#include "sessions/session_test_support.h"

namespace tolv::sessions {
namespace {

using namespace codex_test;

// The suffixes match in lower case only, and the longer ".jsonl.zst" comes off whole. A wrong
// suffix, a name that is nothing but suffix and a name that is not valid UTF-8 all give the same
// empty stem. The "rollout-" prefix plays no part in the checks of this test.
TEST(CodexRolloutFiles, StemsOfRolloutNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"/s/rollout-a.jsonl.zst", "rollout-a"},
        {"/s/rollout-a.jsonl", "rollout-a"},
        {"/s/.jsonl", ""},
        {"/s/.jsonl.zst", ""},
        {"/s/rollout-a.JSONL", ""},
        {"/s/rollout-a.json", ""},
        {"/s/rollout-a.zst", ""},
        {"/s/bad\xff.jsonl", ""},
        {"/", ""},
    };
    for (const auto& [path, stem] : cases) {
        EXPECT_EQ(codex_rollout_stem(path), stem) << path;
    }
    // Both suffixes are required, so ".zst" alone is not enough, and the name has to be valid
    // UTF-8.
    EXPECT_TRUE(is_compressed_rollout_name("/s/x.jsonl.zst"));
    EXPECT_FALSE(is_compressed_rollout_name("/s/x.zst"));
    EXPECT_FALSE(is_compressed_rollout_name("/s/x\xff.jsonl.zst"));
}

// The search covers eight lines and stops at the first one that is not blank, whatever that line
// holds. A session_meta further down is not looked for, so a file that begins with another record
// has none.
TEST(CodexRolloutFiles, SessionMetaIsTheFirstNonBlankLineAmongEight) {
    SessionTree tree("/h");
    const std::string record = line(meta(Json{{"cwd", "/w"}}));
    std::string seven;
    // Alternates four empty lines with three that hold spaces, a tab and a carriage return, since
    // both kinds must count as blank here.
    for (int i = 0; i < 7; ++i) {
        seven += i % 2 == 0 ? "\n" : " \t \r\n";
    }
    tree.fs.add_file("/s/eighth.jsonl", seven + record);
    // One more blank line moves the same record to the ninth line, just out of reach.
    tree.fs.add_file("/s/ninth.jsonl", seven + "\n" + record);
    tree.fs.add_file("/s/other-first.jsonl", line(user_event("hi")) + record);
    // The right type with a payload that is no object ends the search, even though a good record
    // follows.
    tree.fs.add_file("/s/text-payload.jsonl",
                     line(Json{{"type", "session_meta"}, {"payload", "x"}}) + record);
    tree.fs.add_file("/s/zipped.jsonl.zst", compress(seven + record));
    // A last line without its newline is accepted here, whereas the incremental reader refuses it
    // and reports no complete session_meta.
    tree.fs.add_file("/s/unfinished.jsonl", record.substr(0, record.size() - 1));
    const auto found = read_codex_session_meta(file_io(tree.fs), "/s/eighth.jsonl");
    ASSERT_TRUE(found);
    // The result is the payload alone, not the record around it; the "id" stands last because
    // meta() appends it to the given payload.
    EXPECT_EQ(*found, (Json{{"cwd", "/w"}, {"id", "S"}}));
    EXPECT_EQ(read_codex_session_meta(file_io(tree.fs), "/s/zipped.jsonl.zst"), found);
    EXPECT_EQ(read_codex_session_meta(file_io(tree.fs), "/s/unfinished.jsonl"), found);
    EXPECT_EQ(read_codex_session_meta(file_io(tree.fs), "/s/ninth.jsonl"), std::nullopt);
    EXPECT_EQ(read_codex_session_meta(file_io(tree.fs), "/s/other-first.jsonl"), std::nullopt);
    EXPECT_EQ(read_codex_session_meta(file_io(tree.fs), "/s/text-payload.jsonl"), std::nullopt);
    // A file that cannot be read looks the same to the caller as one without a session_meta.
    EXPECT_EQ(read_codex_session_meta(file_io(tree.fs), "/s/missing.jsonl"), std::nullopt);
}

// Runs two independent tests over each payload: whether a delegating host started the session, and
// whether the thread belongs to one of Codex's own agents. No value means the session is an
// ordinary one as far as that test goes.
TEST(CodexRolloutFiles, SkipTests) {
    struct Case {
        Json payload;
        // The originator is matched without regard to case but returned as recorded, because the
        // error message quotes it.
        std::optional<std::string> originator;
        std::optional<std::string> kind;
    };
    // A source object with "subagent" or "internal" decides first, and "subagent" wins when both
    // are present. Otherwise thread_source is trimmed and becomes the kind, unless it is blank, no
    // string, "user" in any case, or the same as a source given as text. So "cli" beside source
    // "cli" is ordinary, while "vscode" beside "cli" gives the kind "vscode". A source that is the
    // plain text "subagent" marks nothing.
    const Case cases[] = {
        {Json{{"originator", "Tessor-Daemon"}}, "Tessor-Daemon", std::nullopt},
        {Json{{"originator", "plimb-daemon"}}, "plimb-daemon", std::nullopt},
        {Json{{"originator", "codex_cli_rs"}}, std::nullopt, std::nullopt},
        {Json{{"thread_source", " review "}}, std::nullopt, "review"},
        {Json{{"thread_source", "USER"}}, std::nullopt, std::nullopt},
        {Json{{"thread_source", "  "}, {"source", Json{{"internal", true}}}}, std::nullopt, "internal"},
        {Json{{"thread_source", "user"}, {"source", Json{{"subagent", "review"}}}}, std::nullopt, "subagent"},
        {Json{{"source", "subagent"}}, std::nullopt, std::nullopt},
        {Json{{"thread_source", 5}}, std::nullopt, std::nullopt},
        {Json{{"thread_source", "user"}}, std::nullopt, std::nullopt},
        // Where an ordinary session was started, written into both members by newer Codex.
        {Json{{"source", "cli"}, {"thread_source", "cli"}}, std::nullopt, std::nullopt},
        {Json{{"source", "cli"}, {"thread_source", " CLI "}}, std::nullopt, std::nullopt},
        {Json{{"source", "vscode"}, {"thread_source", "vscode"}}, std::nullopt, std::nullopt},
        {Json{{"source", "cli"}, {"thread_source", "review"}}, std::nullopt, "review"},
        {Json{{"source", "cli"}, {"thread_source", "vscode"}}, std::nullopt, "vscode"},
        {Json{{"source", Json{{"subagent", Json{{"other", "x"}}}}}, {"thread_source", "cli"}}, std::nullopt,
         "subagent"},
        {Json{{"source", Json{{"internal", true}, {"subagent", true}}}}, std::nullopt, "subagent"},
        {Json{{"source", Json{{"other", true}}}, {"thread_source", "review"}}, std::nullopt, "review"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codex_delegated_originator(c.payload), c.originator) << c.payload.dump();
        EXPECT_EQ(codex_thread_source_kind(c.payload), c.kind) << c.payload.dump();
    }
    const auto incremental = codex_skip_error(Json{{"originator", "TESSOR-DAEMON"}}, CodexReaderKind::Incremental);
    // Asserted because the lines below dereference the result.
    ASSERT_TRUE(incremental);
    EXPECT_EQ(incremental->message, "Skipped delegated Codex execution trace (originator=TESSOR-DAEMON)");
    EXPECT_EQ(incremental->hint, "The owning host must provide the real conversation boundary.");
    EXPECT_TRUE(incremental->skipped);
}

TEST(CodexRolloutFiles, FingerprintIsTheDigestOfRoleColonText) {
    // The fingerprint is the full digest; message ids keep its first 16 hex digits.
    EXPECT_EQ(codex_message_fingerprint("user", "abc"), codex_sha256_hex("user:abc"));
    // The known SHA-256 of "abc" ties the helper to the standard, as the other expectations in
    // these tests are computed with the helper itself.
    EXPECT_EQ(codex_sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// An inline image loses its image_url and gains a digest of the whole URL, appended after the
// members that stay. The media type is added only when the text after "data:" starts with "image/"
// and a semicolon ends it: "data:image/png" has no semicolon and "data:image;x" no slash, so both
// go without. "data:image/;x" passes with the bare type "image/". Remote URLs and values that are
// no objects come back unchanged.
TEST(CodexImages, InlineDataUrlsAreDescribedByTheirDigest) {
    const std::string png = "data:image/png;base64,AAAA";
    struct Case {
        Json value;
        Json described;
    };
    const Case cases[] = {
        {Json{{"type", "input_image"}, {"image_url", png}, {"detail", "high"}},
         Json{{"type", "input_image"},
              {"detail", "high"},
              {"inline_image_sha256", codex_sha256_hex(png)},
              {"media_type", "image/png"}}},
        {Json{{"image_url", "data:text/plain;base64,AA"}},
         Json{{"inline_image_sha256", codex_sha256_hex("data:text/plain;base64,AA")}}},
        {Json{{"image_url", "data:image/png"}}, Json{{"inline_image_sha256", codex_sha256_hex("data:image/png")}}},
        {Json{{"image_url", "data:image/;x"}},
         Json{{"inline_image_sha256", codex_sha256_hex("data:image/;x")}, {"media_type", "image/"}}},
        {Json{{"image_url", "data:image;x"}}, Json{{"inline_image_sha256", codex_sha256_hex("data:image;x")}}},
        {Json{{"image_url", "https://example.com/a.png"}}, Json{{"image_url", "https://example.com/a.png"}}},
        {Json(5), Json(5)},
    };
    for (const Case& c : cases) {
        // Compared as text, so that the order of the members counts too; attachment ids are
        // digests of such text.
        EXPECT_EQ(describe_codex_image(c.value).dump(), c.described.dump()) << c.value.dump();
    }
}

// A URL's scheme is case-insensitive: an upper-case "DATA:" inlines an image as "data:" does, and the
// URL (tens of megabytes for a large image) must not be carried whole. Only the scheme is folded.
TEST(CodexImages, TheDataSchemeIsRecognisedInAnyCase) {
    struct Case {
        std::string url;
        // Whether the URL is expected to be replaced by its digest; otherwise the value must come
        // back as it was.
        bool inline_image;
    };
    // The match needs all four letters and the colon at the very start: "DATA" alone, "DATA;" and
    // a leading space or letter leave the URL alone.
    const Case cases[] = {
        {"data:image/png;base64,AA", true},   {"DATA:image/png;base64,AA", true},
        {"Data:image/png;base64,AA", true},   {"dAtA:image/png;base64,AA", true},
        {"DATA", false},                      {"DAT:image/png;base64,AA", false},
        {"xdata:image/png;base64,AA", false}, {" DATA:image/png;base64,AA", false},
        {"DATA;image/png;base64,AA", false},  {"", false},
    };
    for (const Case& c : cases) {
        const Json value{{"type", "input_image"}, {"image_url", c.url}};
        // The digest is taken over the URL as written, so "DATA:" and "data:" give different
        // digests for the same image data.
        const Json digested{
            {"type", "input_image"}, {"inline_image_sha256", codex_sha256_hex(c.url)}, {"media_type", "image/png"}};
        const Json& described = c.inline_image ? digested : value;
        EXPECT_EQ(describe_codex_image(value).dump(), described.dump()) << c.url;
    }
}

// Checks how an event payload becomes a message: role, text, attachments and id. Attachments come
// first, then local images, then images. A local path given as text is wrapped as local_path and
// an inline image is described by its digest, while objects and the stray number 3 pass through as
// they are.
TEST(CodexMessages, UserMessageEventsGatherTheirAttachmentsInOrder) {
    const Json record = event(Json{
        {"type", "user_message"},
        {"message", "look"},
        {"kind", "plain"},
        {"attachments", Json{{"name", "notes.txt"}}},
        {"local_images", Json::array({"/tmp/a.png", 3})},
        {"images", Json::array({"data:image/png;base64,AA", Json{{"url", "u"}}})},
        {"messageId", "  m-1  "},
    });
    const auto message = parse_codex_event_message(record);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->role, "user");
    EXPECT_EQ(message->text, "look");
    // Taken from messageId, with the spaces around it trimmed.
    EXPECT_EQ(message->message_id, "m-1");
    EXPECT_EQ(Json(message->attachments).dump(),
              Json::array({Json{{"name", "notes.txt"}}, Json{{"local_path", "/tmp/a.png"}}, Json(3),
                           Json{{"type", "input_image"},
                                {"inline_image_sha256", codex_sha256_hex("data:image/png;base64,AA")},
                                {"media_type", "image/png"}},
                           Json{{"url", "u"}}})
                  .dump());

    Json agent = agent_event("hi");
    // An unfamiliar kind does not keep an agent message from being read, and the payload's "id" is
    // not taken as its message id.
    agent["payload"]["kind"] = "other";
    agent["payload"]["id"] = "x";
    const auto reply = parse_codex_event_message(agent);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->role, "assistant");
    EXPECT_EQ(reply->message_id, std::nullopt);

    EXPECT_FALSE(parse_codex_event_message(event(Json{{"type", "token_count"}})));
    EXPECT_FALSE(parse_codex_event_message(Json{{"type", "event_msg"}}));
    // Parsing and being a turn are separate questions: a user_message with neither text nor
    // attachments still parses, to an empty text, but does not count as a turn. One local image is
    // enough to make it a turn, even when given as plain text instead of a list.
    const auto no_text = parse_codex_event_message(event(Json{{"type", "user_message"}}));
    ASSERT_TRUE(no_text);
    EXPECT_EQ(no_text->text, "");
    EXPECT_FALSE(codex_event_turn(event(Json{{"type", "user_message"}})));
    EXPECT_TRUE(codex_event_turn(event(Json{{"type", "user_message"}, {"local_images", "/a.png"}})));

    // Taken out of the record, each gives the same message.
    for (const Json& given : {record, agent, event(Json{{"type", "token_count"}}), event(Json{{"type", "user_message"}}),
                              event(Json{{"type", "user_message"}, {"message", 5}})}) {
        // The taking function may empty the record it is given, so it works on a copy and `given`
        // stays whole for the comparison and the failure text.
        Json taken = given;
        const auto parsed = parse_codex_event_message(given);
        const auto moved = take_codex_event_message(taken);
        // Asserted first, since `moved` is dereferenced below whenever the plain parse gave a
        // message.
        ASSERT_EQ(parsed.has_value(), moved.has_value()) << given.dump();
        if (parsed) {
            EXPECT_EQ(moved->role, parsed->role);
            EXPECT_EQ(moved->text, parsed->text);
            EXPECT_EQ(Json(moved->attachments).dump(), Json(parsed->attachments).dump());
            EXPECT_EQ(moved->message_id, parsed->message_id);
        }
    }
}

// The texts of input_text and output_text items are joined with a newline. The reasoning item and
// the blank one drop out without leaving an empty line, so five items give "a\nb" and one
// attachment.
TEST(CodexMessages, ResponseItems) {
    const auto message = parse_codex_response_message(response(
        "developer", Json::array({text_item("a"), Json{{"type", "reasoning"}, {"text", "no"}}, text_item(" "),
                                  text_item("b", "output_text"), image_item("https://x/y.png")}),
        {{"id", "r-1"}}));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->role, "developer");
    EXPECT_EQ(message->text, "a\nb");
    EXPECT_EQ(message->message_id, "r-1");
    EXPECT_EQ(message->attachments.size(), 1u);
    // A message whose text is blank and that has no image is dropped altogether.
    EXPECT_FALSE(parse_codex_response_message(response("user", Json::array({text_item("  ")}))));
    // The other two refusals: a payload of a type other than "message", and a role that is no
    // string.
    Json call = response("user", Json::array({text_item("x")}));
    call["payload"]["type"] = "function_call";
    EXPECT_FALSE(parse_codex_response_message(call));
    Json roleless = response("user", Json::array({text_item("x")}));
    roleless["payload"]["role"] = 1;
    EXPECT_FALSE(parse_codex_response_message(roleless));
}

// An image that is remote or known only by its digest is left for the host to supply, while a
// local file is marked with its path.
TEST(CodexMessages, AttachmentsOfRemoteAndInlineImagesAreForTheHostToUpload) {
    const std::vector<Json> values{Json{{"type", "input_image"}, {"image_url", "https://x/y.png"}},
                                   Json{{"inline_image_sha256", "abc"}}, Json{{"local_path", "/a/b.png"}},
                                   Json{{"id", "file-1"}}};
    const auto attachments = codex_collect_attachments("codex-S", "m", values);
    ASSERT_EQ(attachments.size(), 4u);
    EXPECT_EQ(attachments[0]["availability"], "host_must_upload");
    // Without an id of its own, an attachment gets one from its position and the digest of its
    // JSON text, so the position tells two equal images apart. The fourth value brings "file-1",
    // which is used as it stands.
    EXPECT_EQ(attachments[0]["attachment_id"], "codex-image:0:" + codex_sha256_hex(values[0].dump()));
    EXPECT_EQ(attachments[1]["availability"], "host_must_upload");
    EXPECT_EQ(attachments[1]["attachment_id"], "codex-image:1:" + codex_sha256_hex(values[1].dump()));
    EXPECT_EQ(attachments[2]["availability"], "local_path");
    EXPECT_EQ(attachments[3]["attachment_id"], "file-1");
    // The index counts through the whole list of values, whether or not an id had to be made.
    EXPECT_EQ(attachments[3]["message_anchor"]["attachment_index"], 3);
}

TEST(CodexMessages, OrdinalMessagesAreIdentifiedByTheirLineAndContent) {
    // The timestamp is the one handed in, fraction included, not the 10:00:01Z that user_event()
    // put into its record.
    const auto message = build_codex_ordinal_message(*parse_codex_event_message(user_event("hello")), 5, "s",
                                                     Json("2025-01-01T10:00:01.5Z"));
    ASSERT_TRUE(message);
    const std::string id = "codex:s:5:" + codex_sha256_hex("user:hello").substr(0, 16);
    // The exact text also shows that a message without attachments has no "attachments" member in
    // its metadata.
    EXPECT_EQ(Json(*message).dump(), R"({"role":"user","content":"hello","timestamp":"2025-01-01T10:00:01.5Z",)"
                               R"("metadata":{"external_id":")" +
                                   id + R"(","source_record_ordinal":5}})");

    const auto image_only = build_codex_ordinal_message(
        *parse_codex_event_message(event(Json{{"type", "user_message"}, {"images", "https://x/y.png"}})), 2, "s",
        Json(nullptr));
    ASSERT_TRUE(image_only);
    // With no text, a placeholder naming the attachment becomes the content, so the message is not
    // empty.
    EXPECT_EQ(image_only->content, "[Attachment: attachment 1]");
    const Json metadata = image_only->metadata_json();
    const Json& attachment = metadata["attachments"][0];
    // The anchor has to carry the same id as the message, since that is what links the attachment
    // to it.
    EXPECT_EQ(attachment["message_anchor"]["message_id"], metadata["external_id"]);
    // The digest covers the input_image object built around the bare URL, not the URL itself.
    EXPECT_EQ(attachment["attachment_id"],
              "codex-image:0:" + codex_sha256_hex(R"({"type":"input_image","image_url":"https://x/y.png"})"));

    // Blank text and no attachments leave nothing to store, so no message is built.
    EXPECT_FALSE(build_codex_ordinal_message(*parse_codex_event_message(agent_event(" ")), 1, "s", Json(nullptr)));
}

}  // namespace
}  // namespace tolv::sessions
