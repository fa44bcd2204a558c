/*
 * Exercises parse_codex_rollout from JSON records to the finished session or error. Most tests
 * build records with the codex_test helpers, have Reader write them as a rollout into its file
 * tree, parse that file through the same tree's io(), and compare messages, title, ids and
 * metadata. Reader and contents() carry this path: the first turns records into a result, the
 * second flattens messages into short strings. Refusals go through error_value instead of
 * ok_value. One test drives zstd_read_stream directly, and the last main group reads fixtures from
 * disk.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/file_system.h"
#include "sessions/codex/codex.h"
#include "sessions/codex/codex_test_support.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"

namespace tolv::sessions {
namespace {

using namespace codex_test;

// Default path for Reader::parse. The reader copies the path into the metadata as
// original_file_path, so the expected JSON is built from this constant.
const std::string kRolloutPath = "/r/rollout-2025-01-01T10-00-00-abc.jsonl";
// The expected hash is taken over this whole string, prefix included, and not over the decoded
// image bytes.
const std::string kPngUrl = "data:image/png;base64,iVBORw0KGgo=";

// The home folder matters to the listing test, which puts its rollouts under
// /home/ann/.codex/sessions. A test that needs several unrelated parses declares one Reader for
// each.
struct Reader : SessionTree {
    Reader() : SessionTree("/home/ann") {}

    // Returns the result unopened, so that a test expecting a refusal can pass it to error_value.
    SessionResult<ImportedSession> parse(const std::vector<Json>& records, const std::string& path = kRolloutPath) {
        fs.add_file(path, rollout(records));
        return parse_codex_rollout(io(), path);
    }
    // For rollouts that must parse: ok_value unwraps the result.
    ImportedSession session(const std::vector<Json>& records) { return ok_value(parse(records)); }
};

// Gives one string per message, such as "user:go" or "developer:d [scaffold]", so that order,
// role, text and the scaffold flag are compared at once. Ids, timestamps and attachments don't
// show here and need checks of their own.
std::vector<std::string> contents(const ImportedSession& session) {
    std::vector<std::string> texts;
    for (const ImportedMessage& message : session.messages) {
        texts.push_back(message.role + ":" + message.content +
                        (message.scaffold ? " [scaffold]" : ""));
    }
    return texts;
}

using Texts = std::vector<std::string>;

// Once a rollout has events, a response item with the role and text of an event is only a copy of
// it. Responses with no matching event, here the developer text and the environment context, stay
// in their place as scaffold.
TEST(CodexReader, EventsAreTheConversationAndRepeatedResponseItemsAreDropped) {
    Reader reader;
    const auto session = reader.session({
        meta(Json{{"cwd", "/work/app"}, {"git", Json{{"branch", "main"}}}, {"cli_version", "0.39.0"},
                  {"originator", "codex_cli_rs"}, {"timestamp", "2025-01-01T09:59:59Z"}}),
        response("developer", Json::array({text_item("<permissions>...</permissions>")})),
        response("user", Json::array({text_item("fix the build")})),
        user_event("fix the build"),
        response("assistant", Json::array({text_item("done", "output_text")})),
        agent_event("done"),
        response("user", Json::array({text_item("<environment_context>x</environment_context>")})),
        user_event("fix the build"),
    });
    // Seven records follow the meta and four messages remain: the "fix the build" and "done"
    // responses go because events say the same, and the last event goes because its prompt was
    // already taken.
    EXPECT_EQ(contents(session), (Texts{"developer:<permissions>...</permissions> [scaffold]", "user:fix the build",
                                        "assistant:done",
                                        "user:<environment_context>x</environment_context> [scaffold]"}));
    // The thread id is "codex-" plus the session id; meta() supplies the id S here.
    EXPECT_EQ(session.thread_id, "codex-S");
    EXPECT_EQ(session.title, "fix the build");
    EXPECT_EQ(session.source, "codex");
    EXPECT_EQ(session.workspace, "/work/app");
    EXPECT_EQ(session.project, std::nullopt);
    // Comparing the dump as text pins the key order as well as the values. The timestamp is last
    // in the input but second in the output, so the order is the reader's own.
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"S","timestamp":"2025-01-01T09:59:59Z","cwd":"/work/app","git":{"branch":"main"},)"
              R"("cli_version":"0.39.0","originator":"codex_cli_rs","original_file_path":")" +
                  kRolloutPath + R"("})");
    // A text-only event carries no metadata key at all; tests that look at external_id therefore
    // use messages with images.
    EXPECT_EQ(Json(session.messages[1]).dump(),
              R"({"role":"user","content":"fix the build","timestamp":"2025-01-01T10:00:01Z"})");
}

// The event has no image and the response with the same text has one. The two become a single
// message that keeps the event's id and timestamp and gains the response's attachment.
TEST(CodexReader, AResponseLendsItsImageToTheEventOfTheSameTurn) {
    Reader reader;
    const auto session = reader.session({
        meta(),
        user_event("what is this?"),
        response("user", Json::array({text_item("what is this?"), image_item(kPngUrl)})),
    });
    ASSERT_EQ(session.messages.size(), 1u);
    const Json& message = session.messages[0];
    EXPECT_EQ(message["content"], "what is this?");
    EXPECT_EQ(message["timestamp"], "2025-01-01T10:00:01Z");
    const Json& metadata = message["metadata"];
    // The id is built from the session id, the record kind and the zero-based position: meta() is
    // record 0, so the event is record 1.
    EXPECT_EQ(metadata["external_id"], "codex:S:event:1");
    ASSERT_EQ(metadata["attachments"].size(), 1u);
    const Json& attachment = metadata["attachments"][0];
    // The payload describes an inline image by its hash and media type, so the image data itself
    // is not copied into the metadata. The key order counts, because the attachment id below
    // hashes this object's dump.
    const Json described{{"type", "input_image"},
                         {"inline_image_sha256", codex_sha256_hex(kPngUrl)},
                         {"media_type", "image/png"}};
    EXPECT_EQ(attachment["provider_payload"], described);
    EXPECT_EQ(attachment["attachment_id"], "codex-image:0:" + codex_sha256_hex(described.dump()));
    EXPECT_EQ(attachment["availability"], "host_must_upload");
    // The anchor repeats the message's external_id, so a change to how message ids are formed must
    // reach the anchor too.
    EXPECT_EQ(attachment["message_anchor"].dump(),
              R"({"thread_id":"codex-S","message_id":"codex:S:event:1","attachment_index":0})");
    // The metadata keeps insertion order, and external_id has to be written first.
    EXPECT_EQ(metadata.begin().key(), "external_id");
}

// The response's image is neither added to the event's own nor made into a second message.
TEST(CodexReader, AnEventWithImagesOfItsOwnKeepsThem) {
    Reader reader;
    Json own = user_event("see");
    // A bare string is accepted where other tests give an array, and counts as one image.
    own["payload"]["local_images"] = "/tmp/shot.png";
    const auto session = reader.session({
        meta(),
        own,
        response("user", Json::array({text_item("see"), image_item("https://example.com/a.png")})),
    });
    ASSERT_EQ(session.messages.size(), 1u);
    const Json attachments = session.messages[0].metadata_json()["attachments"];
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0]["provider_payload"], (Json{{"local_path", "/tmp/shot.png"}}));
    // The filename is the last part of the local path.
    EXPECT_EQ(attachments[0]["filename"], "shot.png");
    EXPECT_EQ(attachments[0]["availability"], "local_path");
}

// Here both records carry ids, and the ids decide whether equal text means the same turn. With
// different ids a text-only response is still dropped as a repeat, but one with an image becomes a
// message, since lending the image would attach it to another turn.
TEST(CodexReader, AResponseOfAnotherTurnIdIsItsOwnMessageOnlyWithAnImage) {
    Json event_with_id = user_event("again");
    event_with_id["payload"]["message_id"] = "ev-1";
    Reader plain;
    EXPECT_EQ(contents(plain.session({meta(), event_with_id,
                                      response("user", Json::array({text_item("again")}), {{"id", "resp-9"}})})),
              (Texts{"user:again"}));
    Reader with_image;
    const auto session = with_image.session(
        {meta(), event_with_id,
         response("user", Json::array({text_item("again"), image_item(kPngUrl)}), {{"id", "resp-9"}})});
    EXPECT_EQ(contents(session), (Texts{"user:again", "user:again"}));
    // A record's own id is used as it stands, in place of the form made from kind and position.
    EXPECT_EQ(session.messages[1].metadata_json()["external_id"], "resp-9");
    // The same ids are the same turn: the image goes to the event.
    Reader same_id;
    const auto lent = same_id.session(
        {meta(), event_with_id,
         response("user", Json::array({text_item("again"), image_item(kPngUrl)}), {{"id", "ev-1"}})});
    ASSERT_EQ(lent.messages.size(), 1u);
    EXPECT_EQ(lent.messages[0].metadata_json()["external_id"], "ev-1");
}

// The repeat is recognised even with an assistant reply in between, so the check is not limited to
// neighbouring records.
TEST(CodexReader, ARepeatedPromptIsTakenOnceAtItsFirstPlace) {
    Reader reader;
    EXPECT_EQ(contents(reader.session({meta(), user_event("go"), agent_event("ok"), user_event("go")})),
              (Texts{"user:go", "assistant:ok"}));
}

// With no events to prefer, user and assistant responses are ordinary messages instead of
// scaffold. The system text is still scaffold, its second copy is dropped, and the reasoning item
// gives no message.
TEST(CodexReader, WithoutEventsResponseItemsAreTheConversation) {
    Reader reader;
    const auto session = reader.session({
        meta(),
        response("system", Json::array({text_item("rules")})),
        response("user", Json::array({text_item("  "), text_item("a"), text_item("b", "output_text")})),
        response("assistant", Json::array({text_item("reply", "output_text")})),
        response("system", Json::array({text_item("rules")})),
        response("reasoning", Json::array({Json{{"type", "summary_text"}, {"text", "hidden"}}})),
    });
    // The blank part is left out and the other two are joined by a newline, whatever their text
    // type: "  ", "a", "b" become "a\nb". The title then turns that newline into a space.
    EXPECT_EQ(contents(session), (Texts{"system:rules [scaffold]", "user:a\nb", "assistant:reply"}));
    EXPECT_EQ(session.title, "a b");
}

// Covers which user_message events count as prompts, and what stands in for the text when there is
// none.
TEST(CodexReader, UserMessageKindsAndImageOnlyPrompts) {
    Reader reader;
    // A kind given as other text, here "review", takes the event out of the conversation.
    Json review = user_event("not a prompt");
    review["payload"]["kind"] = "review";
    // A kind that is not a string is ignored, so this event stays a prompt.
    Json numbered = user_event("numbered kind");
    numbered["payload"]["kind"] = 7;
    // With no message text the content becomes a numbered placeholder. That placeholder is not
    // used as the title, which comes from the next prompt.
    Json image_only = event(Json{{"type", "user_message"}, {"images", Json::array({kPngUrl})}});
    const auto session = reader.session({meta(), review, image_only, numbered});
    EXPECT_EQ(contents(session), (Texts{"user:[Attachment: attachment 1]", "user:numbered kind"}));
    EXPECT_EQ(session.title, "numbered kind");
}

TEST(CodexReader, PositionsCountOnlyObjectLines) {
    Reader reader;
    // The event stands on the fifth line, yet its position is 1: the broken line, the array and
    // the empty line don't advance the count. Counting raw lines would change the external ids.
    // The event has an image so that its metadata shows the id.
    reader.fs.add_file(kRolloutPath, line(meta()) + "not json\n[1,2]\n\n" + line(event(Json{
                                                                          {"type", "user_message"},
                                                                          {"local_images", Json::array({"/a.png"})},
                                                                      })));
    const auto session = ok_value(parse_codex_rollout(reader.io(), kRolloutPath));
    ASSERT_EQ(session.messages.size(), 1u);
    EXPECT_EQ(session.messages[0].metadata_json()["external_id"], "codex:S:event:1");
}

// Events read before the session record still take its id; a response repeated word for word counts
// once, unless it carries an image and no id of its own (then each copy is its own message).
TEST(CodexReader, EventsBeforeTheSessionRecordAndRepeatedResponses) {
    Reader reader;
    const Json image_event = event(Json{{"type", "user_message"}, {"local_images", Json::array({"/a.png"})}});
    const Json pictured = response("user", Json::array({text_item("see"), image_item(kPngUrl)}));
    const Json reply = response("assistant", Json::array({text_item("ok", "output_text")}));
    // Positions run from 0 to 5. The pictured responses at 2 and 4 both stay, while the second
    // reply, at 5, is dropped as a repeat of the one at 3, leaving four messages.
    const auto session = reader.session({image_event, meta(), pictured, reply, pictured, reply});
    ASSERT_EQ(session.messages.size(), 4u);
    EXPECT_EQ(session.messages[0].metadata_json()["external_id"], "codex:S:event:0");
    EXPECT_EQ(contents(session)[1], "user:see");
    EXPECT_EQ(session.messages[1].metadata_json()["external_id"], "codex:S:response:2");
    // The image event makes this a rollout with events, and no agent event says "ok", so the reply
    // is kept only as scaffold.
    EXPECT_EQ(contents(session)[2], "assistant:ok [scaffold]");
    EXPECT_EQ(session.messages[3].metadata_json()["external_id"], "codex:S:response:4");
}

TEST(CodexReader, TitleFallsBackToTheWorkingFolder) {
    // Too long to serve as a title, so the search goes on to the next prompt and does not cut this
    // one short.
    const std::string long_prompt(501, 'x');
    struct Case {
        Json meta_payload;
        std::vector<Json> turns;
        std::string title;
    };
    // With no usable prompt the title is "Codex: " and the last folder of cwd. Backslash paths and
    // a trailing separator are handled, so "C:\work\proj\" gives "proj"; "//" has no last folder
    // and leaves the name empty. Without a cwd the title is plain "Codex Session".
    const Case cases[] = {
        {Json{{"cwd", "C:\\work\\proj\\"}}, {agent_event("hello")}, "Codex: proj"},
        {Json::object(), {agent_event("hello")}, "Codex Session"},
        {Json{{"cwd", "/x"}}, {user_event(long_prompt), user_event("second one")}, "second one"},
        {Json{{"cwd", "//"}}, {agent_event("hello")}, "Codex: "},
    };
    for (const Case& c : cases) {
        Reader reader;
        // The meta goes first, ahead of the turns of the case.
        std::vector<Json> records{meta(c.meta_payload)};
        records.insert(records.end(), c.turns.begin(), c.turns.end());
        EXPECT_EQ(reader.session(records).title, c.title) << c.meta_payload.dump();
    }
}

TEST(CodexReader, SessionIdentityFromTheRecordOrTheFileName) {
    Reader reader;
    Json without_id = meta();
    // The helper fills in an id, so it has to be removed to reach the fallback to the file name.
    without_id["payload"].erase("id");
    reader.fs.add_file("/r/rollout-A.jsonl.zst", compress(rollout({agent_event("x"), without_id})));
    const auto session = ok_value(parse_codex_rollout(reader.io(), "/r/rollout-A.jsonl.zst"));
    // Both extensions are taken off: rollout-A.jsonl.zst gives "rollout-A".
    EXPECT_EQ(session.thread_id, "codex-rollout-A");
    EXPECT_EQ(session.metadata.get()["timestamp"], nullptr);

    Reader other;
    // An empty id still counts as given. The file name is not used, and the thread id is the bare
    // prefix.
    Json empty_id = meta(Json{{"id", ""}});
    EXPECT_EQ(ok_value(other.parse({empty_id, agent_event("x")}, "/r/notes.json")).thread_id, "codex-");
}

// A session_meta line longer than the cap is passed over and told: the rollout is still read, without
// its meta (the file name gives the id), and still listed under every project, where a missing
// session_meta makes no session. The listing and the reader tell the same line.
TEST(CodexReader, ASessionMetaLineLongerThanTheCapIsReadWithoutIt) {
    Reader reader;
    // Lies under the home folder's .codex/sessions, so that discover_codex_sessions finds the same
    // file as the direct parse.
    const std::string path = "/home/ann/.codex/sessions/2025/rollout-big.jsonl";
    // The 400 characters of padding push this line over the 300-byte cap set below, while the two
    // short event lines stay under it.
    Json big = meta(Json{{"cwd", "/w"}, {"base_instructions", std::string(400, 'x')}});
    reader.fs.add_file(path, rollout({big, user_event("hello"), agent_event("hi")}));
    reader.fs.add_file("/home/ann/.codex/sessions/2025/rollout-none.jsonl", rollout({user_event("no meta")}));
    TakenWarnings taken;
    SessionIo io = reader.io();
    // io holds only a pointer, so the collector must outlive every call made with this io.
    io.skipped = &taken;
    io.max_line_bytes = 300;
    const auto session = ok_value(parse_codex_rollout(io, path));
    EXPECT_EQ(session.thread_id, "codex-rollout-big");
    EXPECT_EQ(session.title, "hello");
    EXPECT_EQ(contents(session), (Texts{"user:hello", "assistant:hi"}));
    EXPECT_EQ(session.metadata.get()["cwd"], nullptr);
    const std::string told = "skipped line 1 of " + path + ": longer than 300 bytes";
    // One parse reports the line twice, and the listing below reports it once; the exact lists
    // make a change in either count show up.
    EXPECT_EQ(taken.warnings, (Texts{told, told}));

    // Cleared so that the next check sees the listing's warnings alone.
    taken.warnings.clear();
    const auto listing = ok_value(discover_codex_sessions(io, "__all__", std::nullopt));
    EXPECT_EQ(session_ids(listing), (Texts{"rollout-big"}));
    EXPECT_EQ(taken.warnings, (Texts{told}));
    EXPECT_EQ(error_value(parse_codex_rollout(io, "/home/ann/.codex/sessions/2025/rollout-none.jsonl")).message,
              "No session_meta found in Codex rollout file");
}

TEST(CodexReader, RolloutsOfAnotherConversationAreSkipped) {
    struct Case {
        Json meta_payload;
        std::string message;
    };
    // The first case fits two rules, and the originator is the one reported. The second shows that
    // blanks around thread_source are trimmed. In the third, "User" is no sub-agent mark whatever
    // its case, so the subagent key of the source object decides, though another key precedes it.
    const Case cases[] = {
        {Json{{"originator", "TESSOR-DAEMON"}, {"thread_source", "review"}},
         "Skipped Tessor-managed Codex execution trace (originator=TESSOR-DAEMON)"},
        {Json{{"thread_source", " review "}}, "Skipped Codex sub-agent rollout (review)"},
        {Json{{"thread_source", "User"}, {"source", Json{{"internal", 1}, {"subagent", Json::object()}}}},
         "Skipped Codex sub-agent rollout (subagent)"},
    };
    for (const Case& c : cases) {
        Reader reader;
        const SessionError error = error_value(reader.parse({meta(c.meta_payload), user_event("hi")}));
        EXPECT_EQ(error.message, c.message);
        // The skipped flag sets a rollout passed over on purpose apart from one that could not be
        // read, where the flag stays false.
        EXPECT_TRUE(error.skipped);
        EXPECT_FALSE(error.not_found);
        // Must be an ASSERT, because the next check dereferences the hint.
        ASSERT_TRUE(error.hint);
        EXPECT_TRUE(error.hint->ends_with(c.message.find("sub-agent") != std::string::npos
                                              ? "Import the parent conversation instead."
                                              : "requires a Tessor conversation connector."));
    }
    // A source given as text is not inspected, and only the opening record is tested.
    Reader text_source;
    EXPECT_EQ(text_source.session({meta(Json{{"source", "subagent"}}), user_event("hi")}).messages.size(), 1u);
    Reader second_line;
    EXPECT_EQ(second_line.session({agent_event("first"), meta(Json{{"originator", "plimb-daemon"}})}).thread_id,
              "codex-S");
}

// Ordinary failures carry only a message: no hint and neither flag, unlike the skipped rollouts
// above.
TEST(CodexReader, Failures) {
    Reader reader;
    reader.fs.add_file("/r/none.jsonl", rollout({user_event("hi")}));
    // The blank agent message doesn't count, so this rollout has a meta but no messages.
    reader.fs.add_file("/r/empty.jsonl", rollout({meta(), agent_event("  ")}));
    // The name ends in .zst but not in .jsonl.zst, so the bytes are read as plain text and the
    // compressed data fails the UTF-8 check on its first line.
    reader.fs.add_file("/r/a.zst", compress(rollout({meta(), user_event("hi")})));
    reader.fs.add_file("/r/scaffold-only.jsonl", rollout({meta(), response("developer", Json::array({text_item("d")}))}));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"/r/none.jsonl", "No session_meta found in Codex rollout file"},
        {"/r/empty.jsonl", "No valid user/assistant messages found in Codex rollout file"},
        {"/r/a.zst", "Cannot read Codex session: stream did not contain valid UTF-8 (line 1)"},
        {"/r/missing.jsonl", "Cannot read Codex session: No such file or directory"},
    };
    for (const Case& c : cases) {
        const SessionError error = error_value(parse_codex_rollout(reader.io(), c.path));
        EXPECT_EQ(error.message, c.message) << c.path;
        EXPECT_FALSE(error.hint || error.skipped || error.not_found);
    }
    // Only scaffolding is still a session; the import then finds no user message.
    EXPECT_EQ(ok_value(parse_codex_rollout(reader.io(), "/r/scaffold-only.jsonl")).messages.size(), 1u);
    // The provider name is accepted with blanks and a newline around it, and appears trimmed in
    // the message.
    const SessionError finished = error_value(import_session_file(reader.io(), " codex\n", {"/r/scaffold-only.jsonl"}, false));
    EXPECT_EQ(finished.message, "codex transcript has no user messages yet");
}

TEST(CodexReader, DamagedCompressedRolloutsAreErrorsNamingTheFile) {
    Reader reader;
    const std::string compressed = compress(rollout({meta(), user_event("hi")}));
    // Dropping the last three bytes leaves the frame unfinished.
    reader.fs.add_file("/r/rollout-cut.jsonl.zst", compressed.substr(0, compressed.size() - 3));
    reader.fs.add_file("/r/rollout-bad.jsonl.zst", "garbage that is no zstd frame");
    // An empty file is reported as truncated, not as a rollout without a session_meta.
    reader.fs.add_file("/r/rollout-empty.jsonl.zst", "");
    const std::string cases[][2] = {
        {"/r/rollout-cut.jsonl.zst", "zstd data ends in the middle of a frame (truncated file)"},
        {"/r/rollout-bad.jsonl.zst", "damaged zstd data (Unknown frame descriptor)"},
        {"/r/rollout-empty.jsonl.zst", "zstd data ends in the middle of a frame (truncated file)"},
    };
    for (const auto& [path, reason] : cases) {
        const SessionError error = error_value(parse_codex_rollout(reader.io(), path));
        EXPECT_EQ(error.message, "Cannot read Codex session: " + path + ": " + reason);
    }
}

// The cap applies to the decompressed size, since a small file can expand enormously: here
// 1,048,576 equal bytes against a limit of 4096.
TEST(CodexReader, DecompressedOutputIsCapped) {
    test::MemoryFileSystem fs;
    fs.add_file("/bomb.zst", compress(std::string(1 << 20, 'a'), 19));
    auto stream = zstd_read_stream(fs.open("/bomb.zst"), "/bomb.zst", 4096);
    ASSERT_TRUE(stream);
    char buffer[1024];
    std::size_t total = 0;
    try {
        // A read of 0 means the end of the data. Getting there without an exception is the
        // failure, because the whole output would have passed the cap.
        for (std::size_t n; (n = stream->read(buffer, sizeof buffer)) > 0;) {
            total += n;
        }
        ADD_FAILURE() << "no error after " << total << " bytes";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "/bomb.zst: decompresses to more than 4096 bytes");
        // Some output may be handed over before the error, but never more than the cap.
        EXPECT_LE(total, 4096u);
    }
}

// Real rollouts: a session of 0.39 with tool calls, its zstd copy, and a sanitized capture of 0.146.
TEST(CodexReader, ReadsRealRollouts) {
    const MapEnv env;
    DiskFileSystem fs;
    const std::string dir = std::string(TOLV_FIXTURES) + "/sessions/codex/";
    const auto plain = ok_value(parse_codex_rollout({fs, env}, dir + "vct-rollout-v0.39.jsonl"));
    EXPECT_EQ(plain.thread_id, "codex-01996135-afde-7911-97f0-d863511eca56");
    EXPECT_EQ(plain.workspace, "/proj/ds906659/gai/claude-code");
    EXPECT_EQ(plain.metadata.get()["originator"], "codex_vscode");
    ASSERT_FALSE(plain.messages.empty());

    // Not const, because the path in its metadata is replaced below.
    auto compressed = ok_value(parse_codex_rollout({fs, env}, dir + "derived-vct-rollout-v0.39.jsonl.zst"));
    EXPECT_EQ(compressed.metadata.get()["original_file_path"], dir + "derived-vct-rollout-v0.39.jsonl.zst");
    // The path is the one expected difference between the two files. Once it is made equal, the
    // metadata must match in full.
    compressed.metadata.get()["original_file_path"] = dir + "vct-rollout-v0.39.jsonl";
    EXPECT_EQ(compressed.metadata.get(), plain.metadata.get());
    EXPECT_EQ(compressed.title, plain.title);
    EXPECT_EQ(compressed.thread_id, plain.thread_id);
    // Equal messages also mean that nothing in them, ids included, depends on the file's path or
    // on its compression.
    EXPECT_EQ(Json(compressed.messages), Json(plain.messages));

    // An ordinary CLI session: its "thread_source" repeats its "source" text.
    const auto newer = ok_value(parse_codex_rollout({fs, env}, dir + "as-small-v0.146.jsonl"));
    EXPECT_EQ(newer.thread_id, "codex-" + std::string(codex_test::kCodex146SessionId));
    EXPECT_EQ(newer.title, "List the files");
    EXPECT_EQ(newer.workspace, codex_test::kCodex146Project);
    EXPECT_EQ(newer.metadata.get()["cli_version"], "0.146.0");
    Texts roles;
    for (const auto& message : newer.messages) {
        roles.push_back(message.role);
    }
    EXPECT_EQ(roles, (Texts{"user", "assistant", "user", "developer"}));
    EXPECT_EQ(newer.messages[1].content, "Found 2 files.");
    // The sub-agent it spawned stays out.
    test::MemoryFileSystem memory;
    // The helper derives a sub-agent rollout from the same sample, and it is parsed from memory
    // because it is no file on disk.
    memory.add_file("/c/rollout-sub-1.jsonl",
                    codex_test::codex146_subagent_rollout(read_session_fixture(std::string(codex_test::kCodex146Sample))));
    const SessionError sub = error_value(parse_codex_rollout({memory, env}, "/c/rollout-sub-1.jsonl"));
    EXPECT_EQ(sub.message, "Skipped Codex sub-agent rollout (subagent)");
    EXPECT_TRUE(sub.skipped);
    // Only token counts and turn markers.
    EXPECT_EQ(error_value(parse_codex_rollout({fs, env}, dir + "as-codex_050_legacy.jsonl")).message,
              "No valid user/assistant messages found in Codex rollout file");
}

}  // namespace
}  // namespace tolv::sessions
