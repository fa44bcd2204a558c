/*
 * Drives parsing, importing, listing and previewing of sessions over small transcript trees and
 * compares whole results and error texts. The early tests fix the shared rules: which client names
 * pass, what is dropped, where times come from, and how a listing is ordered and cut. The preview
 * test takes listing followed by import as its reference. The last two tests read a session twice,
 * with and without one record over the byte cap, and expect equal readings plus one warning. Trees
 * are built inside a test or a run, so no files carry over.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/discover_sessions.h"
#include "sessions/common/session_client.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

// Begins with the full stop because it is joined straight onto the client name in the message. It
// is compared as text, so the order of the names counts too.
constexpr std::string_view kSupported =
    ". Supported: antigravity, claude-code, codebuddy, workbuddy, codex, cursor, ekko, grok, gemini-cli, kimi-code, "
    "kimi-work, zcode, mimo-code, omp, opencode, pi, craft-agent, proma, hermes, devin, paseo";

struct SessionsTree : SessionTree {
    SessionsTree() : SessionTree("/home/ann") {}
};

// Truncation follows the session id: at(path) asks for the full text with no id, while at(path,
// "other") sets both the id and truncate.
ParseRequest at(std::string path, std::optional<std::string> session_id = std::nullopt) {
    ParseRequest request;
    request.path = std::move(path);
    request.truncate = session_id.has_value();
    request.session_id = std::move(session_id);
    return request;
}

// The negated "or" holds just when both flags are clear. Errors that carry a hint or set not_found
// have to be checked field by field instead.
void expect_plain_error(const SessionError& error, std::string_view message) {
    EXPECT_EQ(error.message, message);
    EXPECT_EQ(error.hint, std::nullopt);
    EXPECT_FALSE(error.skipped || error.not_found);
}

TEST(ParseSession, TakesCanonicalNamesOnly) {
    SessionsTree tree;
    tree.fs.add_file("/t/a.jsonl", R"({"role":"user","message":{"content":"Hi"}})");
    // Parsing takes the name as given: a capital or a leading blank is enough to be refused, and
    // the message repeats the name unaltered. Importing and listing trim it first, as later tests
    // show.
    for (const char* client : {"Cursor", " cursor", "antigravity-cli", ""}) {
        expect_plain_error(error_value(parse_session(tree.io(), client, at("/t/a.jsonl"))),
                           "Unsupported client: " + std::string(client) + std::string(kSupported));
    }
    // Every supported application has its reader: none answers that reading it is not supported.
    for (const std::string_view client : SUPPORTED_CLIENTS) {
        // The readers all get the same Cursor-style line, so one may well fail on its content or
        // path. That is accepted here; just the ending of the message is tested.
        const auto result = parse_session(tree.io(), client, at("/t/a.jsonl"));
        if (const auto* error = std::get_if<SessionError>(&result)) {
            EXPECT_FALSE(error->message.ends_with("is not supported yet")) << client << ": " << error->message;
        }
    }
    // The session id is not the Cursor reader's concern.
    const auto& plain = ok_value(parse_session(tree.io(), "cursor", at("/t/a.jsonl")));
    // Passing the id also turns truncation on through at(). The two-letter text is too short to be
    // cut, so the messages can still be compared as equal.
    const auto& with_id = ok_value(parse_session(tree.io(), "cursor", at("/t/a.jsonl", "other")));
    EXPECT_EQ(plain.thread_id, "cursor-a");
    EXPECT_EQ(with_id.thread_id, "cursor-a");
    EXPECT_EQ(plain.messages, with_id.messages);
}

TEST(ImportSessionFile, DropsScaffoldingAndRequiresAUserMessage) {
    SessionsTree tree;
    // The user record is a meta turn and the assistant record is a real one. Dropping the first
    // leaves a transcript without a user message, which the import has to refuse.
    const std::string meta_only =
        R"({"type":"user","isMeta":true,"sessionId":"s","timestamp":"2025-01-01T10:00:00Z","message":{"content":"<system-reminder>x</system-reminder>"}})"
        "\n"
        R"({"type":"assistant","sessionId":"s","timestamp":"2025-01-01T10:00:05.900Z","message":{"content":"ok"}})";
    tree.fs.add_file("/t/s.jsonl", meta_only);

    // The blank and the line break around the name are trimmed, and the message shows the trimmed
    // name. With false as the last argument the meta turn does not count as a user message; with
    // true, below, it stays and the same file imports.
    const SessionError refused = error_value(import_session_file(tree.io(), " claude-code\n", at("/t/s.jsonl"), false));
    EXPECT_EQ(refused.message, "claude-code transcript has no user messages yet");
    EXPECT_EQ(refused.hint, "The host may still be flushing this conversation. Retry after the turn completes.");
    EXPECT_FALSE(refused.skipped || refused.not_found);

    const auto& full = ok_value(import_session_file(tree.io(), "claude-code", at("/t/s.jsonl"), true));
    ASSERT_EQ(full.messages.size(), 2u);
    for (const ImportedMessage& message : full.messages) {
        EXPECT_FALSE(message.scaffold) << Json(message).dump();
    }
    // Key order is part of the output: with sorted keys "content" would come before "role".
    EXPECT_EQ(Json(full.messages[0]).begin().key(), "role");
    // Compared as text, so key order and the explicit null for cwd count. The end time
    // 10:00:05.900 comes out as 10:00:05: the fraction is cut, as rounding would give 10:00:06.
    // Both records have a timestamp, hence source_time_complete is true.
    EXPECT_EQ(full.metadata.get().dump(),
              R"({"sessionId":"s","cwd":null,"original_file_path":"/t/s.jsonl",)"
              R"("source_started_at":"2025-01-01T10:00:00Z","source_ended_at":"2025-01-01T10:00:05Z",)"
              R"("source_time_basis":"message_timestamp","source_time_complete":true})");

    expect_plain_error(error_value(import_session_file(tree.io(), "Codex", at("/t/s.jsonl"), false)),
                       "Unsupported client: Codex" + std::string(kSupported));
}

TEST(ImportSessionFile, SourceTimesFallBackToTheFile) {
    SessionsTree tree;
    // Cursor transcripts carry no times of their own as a rule.
    tree.fs.add_file("/t/c.jsonl",
                     R"({"role":"user","message":{"content":"Hi"}})" "\n"
                     R"({"role":"assistant","timestamp":"2025-03-01 12:00:00+01:00","message":{"content":"Yes"}})",
                     1'700'000'000 * kSecond);
    // The 5 is a fraction of a second on top of a whole one; the reported time drops it and reads
    // 22:13:20.
    tree.fs.add_file("/t/u.jsonl", R"({"role":"user","message":{"content":"Hi"}})", 1'700'000'000 * kSecond + 5);
    // One second before the epoch, which the import reports as unknown and not as a date in 1969.
    tree.fs.add_file("/t/old.jsonl", R"({"role":"user","message":{"content":"Hi"}})", -kSecond);

    const auto metadata = [&](const std::string& path) {
        const ImportedSession session = ok_value(import_session_file(tree.io(), "cursor", at(path), false));
        const Json& all = session.metadata.get();
        return Json::array({all["source_started_at"], all["source_ended_at"], all["source_time_basis"],
                            all["source_time_complete"]})
            .dump();
    };
    // The one timestamp among two messages gives both start and end, wins over the file's time and
    // is converted to UTC: 12:00 at +01:00 is 11:00Z. The message without a time makes
    // source_time_complete false.
    EXPECT_EQ(metadata("/t/c.jsonl"), R"(["2025-03-01T11:00:00Z","2025-03-01T11:00:00Z","message_timestamp",false])");
    EXPECT_EQ(metadata("/t/u.jsonl"), R"(["2023-11-14T22:13:20Z","2023-11-14T22:13:20Z","file_mtime",false])");
    EXPECT_EQ(metadata("/t/old.jsonl"), R"([null,null,"unknown",false])");
}

TEST(DiscoverSessions, ResolvesTheNameAndCutsToTheNewest) {
    SessionsTree tree;
    const std::string user = R"({"role":"user","message":{"content":"Hi"}})";
    // The folder name is the project path /home/ann/app with its slashes turned into dashes, which
    // ties the transcripts to the project asked for below.
    const std::string dir = "/home/ann/.cursor/projects/home-ann-app/agent-transcripts/";
    // File times run 1, 3, 2 for a, b, c, so neither name order nor the order of adding can
    // produce the expected b, c, a.
    tree.fs.add_file(dir + "a.jsonl", user, 1 * kSecond);
    tree.fs.add_file(dir + "b.jsonl", user, 3 * kSecond);
    tree.fs.add_file(dir + "c.jsonl", user, 2 * kSecond);

    const auto ids = [&](std::string_view client, std::string mode) {
        DiscoveryRequest request;
        request.project = "/home/ann/app";
        request.mode = std::move(mode);
        std::vector<std::string> found;
        for (const auto& entry : ok_value(discover_sessions(tree.io(), client, request))) {
            found.push_back(entry.session_id);
        }
        return found;
    };
    EXPECT_EQ(ids(" cursor\t", "all"), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(ids("cursor", "current"), std::vector<std::string>{"b"});
    // The mode is matched exactly, unlike the client name: "ALL" and " all" are not "all", and
    // give the single newest session as "current" does.
    EXPECT_EQ(ids("cursor", "ALL"), std::vector<std::string>{"b"});
    EXPECT_EQ(ids("cursor", " all"), std::vector<std::string>{"b"});

    DiscoveryRequest request;
    request.project = "__all__";
    request.mode = "all";
    // The blanks are gone from the message but the capital stays: the name is trimmed, then
    // compared with its case.
    expect_plain_error(error_value(discover_sessions(tree.io(), " Cursor ", request)),
                       "Unsupported client: Cursor" + std::string(kSupported));
    // And its listing, found by its name with the blanks around it trimmed.
    for (const std::string_view client : SUPPORTED_CLIENTS) {
        // A client with no sessions in this tree may answer with an error of its own. The loop
        // rejects one ending alone, so it does not depend on what is found.
        const auto result = discover_sessions(tree.io(), " " + std::string(client), request);
        if (const auto* error = std::get_if<SessionError>(&result)) {
            EXPECT_FALSE(error->message.ends_with("is not supported yet")) << client << ": " << error->message;
        }
    }

    request.project = "/home/ann/other";
    // An empty result is told apart from other failures by not_found, so expect_plain_error does
    // not fit here.
    const SessionError none = error_value(discover_sessions(tree.io(), "cursor", request));
    EXPECT_EQ(none.message, "No cursor sessions found for project: /home/ann/other");
    EXPECT_EQ(none.hint, std::nullopt);
    EXPECT_TRUE(none.not_found);
    EXPECT_FALSE(none.skipped);

    // A listing's own error comes through unchanged.
    const SessionError claude = error_value(discover_sessions(tree.io(), "claude-code", request));
    EXPECT_EQ(claude.message, "Claude Code session directory not found for project: /home/ann/other");
    EXPECT_TRUE(claude.hint.has_value());
}

// A preview gives, in the listing's order, what listing and then importing each session gives: the
// Claude Code listing reads each transcript once for both, the others list and then import.
TEST(PreviewSessions, MatchesTheListingAndEachImport) {
    SessionsTree tree;
    const std::string claude = "/home/ann/.claude/projects/-home-ann-app/";
    // Both arguments are raw JSON text: `fields` is a run of members without braces, and `content`
    // brings its own quotes. That lets a test write what a JSON library would refuse to, such as
    // the broken byte below.
    const auto record = [](std::string fields, std::string content) {
        return "{" + fields + R"(,"cwd":"/home/ann/app","message":{"content":)" + content + "}}\n";
    };
    // The two files left out of the listing, at 5 and 6 seconds, are the newest. A limit applied
    // to files before filtering would therefore lose sessions that belong in the result.
    tree.fs.add_file(claude + "vct.jsonl",
                     read_session_fixture("claude-code/vct-e9f146fa-3b20-48d0-9be4-d99ca901cae4.jsonl"), 4 * kSecond);
    // A meta turn before the prompt: kept with --full only.
    tree.fs.add_file(claude + "meta.jsonl",
                     record(R"("type":"user","isMeta":true,"sessionId":"m","uuid":"m1")", R"("<note>")") +
                         record(R"("type":"user","sessionId":"m","uuid":"m2","parentUuid":"m1")", R"("Real prompt")"),
                     3 * kSecond);
    // Listed (a user record with a prompt), refused by the import (it speaks as the assistant).
    tree.fs.add_file(claude + "swap.jsonl",
                     R"({"type":"user","sessionId":"swap","timestamp":"2025-02-01T00:00:00Z","cwd":"/home/ann/app",)"
                     R"("message":{"role":"assistant","content":"not a user"}})",
                     2 * kSecond);
    // Not listed: no prompt, or not UTF-8.
    tree.fs.add_file(claude + "quiet.jsonl", record(R"("type":"assistant","sessionId":"q")", R"("hello")"), 5 * kSecond);
    // The byte 0xFF cannot occur in UTF-8, so the transcript is left out although its record is a
    // user turn with text.
    tree.fs.add_file(claude + "bad.jsonl", record(R"("type":"user","sessionId":"bad")", "\"\xff\""), 6 * kSecond);
    const std::string cursor = "/home/ann/.cursor/projects/home-ann-app/agent-transcripts/";
    tree.fs.add_file(cursor + "a.jsonl", R"({"role":"user","message":{"content":"Hi"}})", 1 * kSecond);
    tree.fs.add_file(cursor + "b.jsonl", R"({"role":"assistant","message":{"content":"Hi"}})", 2 * kSecond);

    for (const std::string_view client : {"claude-code", "cursor"}) {
        for (const bool full : {false, true}) {
            // No limit, then 2, which is below the three Claude Code sessions listed, so the cut
            // takes effect there.
            for (const std::optional<std::size_t> limit : {std::optional<std::size_t>(), std::optional<std::size_t>(2)}) {
                DiscoveryRequest request;
                request.project = "__all__";
                request.mode = "all";
                auto listing = ok_value(discover_sessions(tree.io(), client, request));
                // The reference is cut here by hand, since the limit is given to the preview and
                // not to the discovery request. A limited preview has to equal the start of the
                // full listing.
                if (limit && listing.size() > *limit) {
                    listing.resize(*limit);
                }
                // Truncation is off to match the false in the import request below; otherwise the
                // two sides would read under different settings.
                const auto previews =
                    ok_value(preview_sessions(tree.io(), client, request, {.truncate = false, .full = full, .limit = limit}));
                // Must stop on a mismatch, because the loop below indexes the previews by the
                // listing's size.
                ASSERT_EQ(previews.size(), listing.size()) << client;
                for (std::size_t i = 0; i < listing.size(); ++i) {
                    const DiscoveredSession& entry = previews[i].entry;
                    EXPECT_EQ(entry.path, listing[i].path);
                    EXPECT_EQ(entry.session_id, listing[i].session_id);
                    EXPECT_EQ(entry.project_path, listing[i].project_path);
                    EXPECT_EQ(entry.updated_at, listing[i].updated_at);
                    EXPECT_EQ(entry.user_message_count, listing[i].user_message_count);
                    const auto imported = import_session_file(tree.io(), client, {entry.path, false, entry.session_id}, full);
                    // A session the import refuses keeps its place among the previews and holds
                    // the import's error, so the indexes of the two vectors stay in step.
                    if (const auto* error = std::get_if<SessionError>(&imported)) {
                        const SessionError refused = error_value(previews[i].preview);
                        EXPECT_EQ(refused.message, error->message) << entry.path;
                        EXPECT_EQ(refused.hint, error->hint);
                        EXPECT_EQ(refused.skipped, error->skipped);
                        continue;
                    }
                    const auto& session = std::get<ImportedSession>(imported);
                    const auto& preview = std::get<SessionPreview>(previews[i].preview);
                    EXPECT_EQ(preview.thread_id, session.thread_id);
                    EXPECT_EQ(preview.title, session.title);
                    EXPECT_EQ(preview.source, session.source);
                    EXPECT_EQ(preview.workspace, session.workspace);
                    EXPECT_EQ(preview.message_count, session.messages.size()) << entry.path << " full " << full;
                }
            }
        }
    }
    // What the cases above stand on: the refused and the scaffolded sessions are among those listed.
    DiscoveryRequest request;
    request.project = "__all__";
    request.mode = "all";
    const auto plain = ok_value(preview_sessions(tree.io(), "claude-code", request, {}));
    const auto full = ok_value(preview_sessions(tree.io(), "claude-code", request, {.full = true}));
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(full.size(), 3u);
    // "swap" stands before "m" although its file is older (2 seconds against 3): its record
    // carries a timestamp from 2025, while the records of "m" have none.
    EXPECT_EQ(session_ids({plain[0].entry, plain[1].entry, plain[2].entry}),
              (std::vector<std::string>{"b162b1ae-97bc-475f-9b5f-ffbf55ca5b3f", "swap", "m"}));
    EXPECT_EQ(error_value(plain[1].preview).message, "claude-code transcript has no user messages yet");
    // The session "m" holds a meta turn and a real prompt, so it counts 1 message by default and 2
    // with full.
    EXPECT_EQ(std::get<SessionPreview>(plain[2].preview).message_count, 1u);
    EXPECT_EQ(std::get<SessionPreview>(full[2].preview).message_count, 2u);

    // When the listing itself fails there are no entries to attach an error to, so the listing's
    // error becomes the result of the whole call.
    request.project = "/home/ann/other";
    EXPECT_EQ(error_value(preview_sessions(tree.io(), "claude-code", request, {})).message,
              "Claude Code session directory not found for project: /home/ann/other");
    EXPECT_EQ(error_value(preview_sessions(tree.io(), "cursor", request, {})).message,
              "No cursor sessions found for project: /home/ann/other");
}

// The lines of `text`, each with its "\n".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        // A last line without "\n" makes find return npos, which min brings down to the last
        // character. For "a\nbc" the ends are 1 and 3, giving "a\n" and "bc". Empty text skips the
        // loop, so size() - 1 does not wrap round.
        const std::size_t end = std::min(text.find('\n', from), text.size() - 1);
        lines.push_back(text.substr(from, end + 1 - from));
        from = end + 1;
    }
    return lines;
}

// What a reader made of a session, for comparing two readings.
std::string read_text(const SessionResult<ImportedSession>& result) {
    // The prefix marks a failure inside plain text, so the tests below can look for it with
    // starts_with.
    if (const auto* error = std::get_if<SessionError>(&result)) {
        return "error: " + error->message;
    }
    const ImportedSession& session = std::get<ImportedSession>(result);
    return session.thread_id + "\n" + session.title + "\n" + Json(session.messages).dump() + "\n" +
           session.metadata.get().dump();
}

// Every reader of lines passes a line longer than the cap over and goes on, and tells the run which
// line of which file it was: the session reads as it does with a blank line in its place. (Samples
// from tests/fixtures/sessions, see SOURCES.md; Proma and Craft Agent made here.)
TEST(ParseSession, ALineLongerThanTheCapIsPassedOverAndTold) {
    struct Case {
        std::string client;
        std::string text;  // the session file
        std::string path;  // where it lies
        std::size_t after = 0;  // the long line goes after this many lines
        std::vector<std::pair<std::string, std::string>> beside = {};  // other files of the session
        // Needed for Grok, which is opened through summary.json while its lines, and so the
        // warning, belong to updates.jsonl.
        std::string parse_path = {};  // the path the reader is given, when not the file's
    };
    const std::string craft_header = R"({"id":"s1","name":"Craft chat","workingDirectory":"/w"})" "\n";
    const std::string antigravity_logs = "/app/brain/conv-1/.system_generated/logs/transcript.jsonl";
    // Clients that share a sample (codebuddy and zcode, pi and omp, the two kimi ones) take the
    // long line at different places, so the line number in the warning differs between them.
    const Case cases[] = {
        {"claude-code", read_session_fixture("claude-code/as-small-v2.1.80.jsonl"), "/home/ann/.claude/projects/-t/s.jsonl",
         3},
        {"codex", read_session_fixture("codex/vct-rollout-v0.39.jsonl"), "/home/ann/.codex/sessions/rollout-1.jsonl", 2},
        {"cursor", read_session_fixture("cursor/agent-transcripts/as-large.jsonl"), "/t/c.jsonl", 1},
        {"codebuddy", read_session_fixture("codebuddy/as-small.jsonl"), "/t/b.jsonl", 1},
        {"workbuddy", read_session_fixture("workbuddy/as-small.jsonl"), "/t/w.jsonl", 1},
        {"zcode", read_session_fixture("codebuddy/as-small.jsonl"), "/t/z.jsonl", 2},
        {"pi", read_session_fixture("pi/as-small.jsonl"), "/t/pi.jsonl", 3},
        {"omp", read_session_fixture("pi/as-small.jsonl"), "/t/omp.jsonl", 1},
        {"kimi-code", read_session_fixture("kimi/as-assistant_tools.jsonl"), "/k/s1/agents/main/wire.jsonl", 5},
        {"kimi-work", read_session_fixture("kimi/as-assistant_tools.jsonl"), "/k/s2/agents/main/wire.jsonl", 2},
        {"grok",
         R"({"method":"session/update","params":{"update":{"sessionUpdate":"user_message_chunk",)"
         R"("content":{"type":"text","text":"Fix it"}}}})" "\n"
         R"({"method":"session/update","params":{"update":{"sessionUpdate":"agent_message_chunk",)"
         R"("content":{"type":"text","text":"Fixed"}}}})" "\n",
         "/g/sessions/a/s/updates.jsonl", 1,
         {{"/g/sessions/a/s/summary.json", read_session_fixture("grok/vct-session/summary.json")}},
         "/g/sessions/a/s/summary.json"},
        {"antigravity", read_session_fixture("antigravity/as-cli_small.jsonl"), antigravity_logs, 1},
        {"proma", R"({"id":"m1","role":"user","content":"hi"})" "\n" R"({"id":"m2","role":"assistant","content":"yo"})" "\n",
         "/p/conversations/c1.jsonl", 1},
        {"craft-agent",
         craft_header + R"({"type":"user","id":"u","content":"hi"})" "\n" R"({"type":"assistant","id":"a","content":"yo"})" "\n",
         "/w/sessions/s1/session.jsonl", 2},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = lines_of(c.text);
        // The cap comes from the sample itself: its longest line, line break included. The
        // sample's own lines then fit, and the inserted line is the one to be passed over.
        std::size_t longest = 0;
        for (const std::string& line : lines) {
            longest = std::max(longest, line.size());
        }
        const auto with = [&](const std::string& inserted) {
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                text += lines[i];
                if (i + 1 == c.after) {
                    text += inserted;
                }
            }
            return text;
        };
        const auto read = [&](const std::string& inserted, std::vector<std::string>& warnings) {
            SessionsTree tree;
            tree.fs.add_file(c.path, with(inserted));
            for (const auto& [path, content] : c.beside) {
                tree.fs.add_file(path, content);
            }
            TakenWarnings taken;
            // A local copy, so the cap and the collector of warnings apply to this run alone. The
            // collector is held by pointer and has to stay alive during the parse call.
            SessionIo io = tree.io();
            io.skipped = &taken;
            io.max_line_bytes = longest;
            const std::string text =
                read_text(parse_session(io, c.client, at(c.parse_path.empty() ? c.path : c.parse_path)));
            warnings = taken.warnings;
            return text;
        };
        std::vector<std::string> blank_warnings;
        // A blank line instead of no line keeps the lines after it at the same number in both
        // readings.
        const std::string blank = read("\n", blank_warnings);
        std::vector<std::string> long_warnings;
        // The padding alone is as long as the cap and the JSON around it adds ten bytes, so the
        // line is over it even without its line break. It is valid JSON, so being malformed cannot
        // be the reason it is skipped.
        const std::string with_long = read(R"({"pad":")" + std::string(longest, 'x') + "\"}\n", long_warnings);
        // Needed because two equal errors would also satisfy the comparison that follows.
        EXPECT_FALSE(blank.starts_with("error: ")) << c.client << ": " << blank;
        EXPECT_EQ(with_long, blank) << c.client;
        EXPECT_EQ(blank_warnings, std::vector<std::string>{}) << c.client;
        EXPECT_EQ(long_warnings, std::vector<std::string>{"skipped line " + std::to_string(c.after + 1) + " of " + c.path +
                                                          ": longer than " + std::to_string(longest) + " bytes"})
            << c.client;
    }
}

// Every reader of a database passes a row longer than the cap over (counted over the row's texts, as
// a line is over its bytes) and goes on, and tells the run which row of which database it was: the
// session reads as it does without that row. A Devin node keeps its place in the message tree, so the
// chain through it stays whole: it reads as a node holding no message.
TEST(ParseSession, ADatabaseRowLongerThanTheCapIsPassedOverAndTold) {
    constexpr std::size_t kCap = 4096;
    // One character over the cap on its own, so the row is too long whatever its other columns
    // hold.
    const std::string long_text(kCap + 1, 'x');
    // Longer than the 64 characters of an id that a warning shows, so the expected text is the
    // first 64 followed by "...".
    const std::string long_id(70, 'm');
    // Shared by the mimo-code and opencode cases. The message times end in 1 and 3, which leaves 2
    // for the message between question and answer.
    const std::string opencode_schema =
        "CREATE TABLE session(id, project_id, directory, title, version, time_created, time_updated, time_archived);"
        "CREATE TABLE message(id, session_id, data, time_created);"
        "CREATE TABLE part(id, message_id, session_id, data);"
        "INSERT INTO session VALUES('s1', 'p', '/w', NULL, '1', 1736000000000, 1736000000000, NULL);"
        "INSERT INTO message VALUES('m1', 's1', '{\"role\":\"user\"}', 1736000000001);"
        "INSERT INTO message VALUES('m3', 's1', '{\"role\":\"assistant\"}', 1736000000003);"
        "INSERT INTO part VALUES('p1', 'm1', 's1', '{\"type\":\"text\",\"text\":\"first\"}');"
        "INSERT INTO part VALUES('p3', 'm3', 's1', '{\"type\":\"text\",\"text\":\"answer\"}');";
    struct Case {
        std::string client;
        std::string file;
        std::string schema;  // the tables and the rows around the long one
        std::string row;     // the long row, its text bound to ?1 (absent when the text is empty)
        std::string told;    // what the warning names
    };
    // The long row sits between two ordinary ones, so the answer after it shows that reading went
    // on. For mimo-code the message m2 is present in both runs and its part is too long, so the
    // warning names the part by its message; for opencode the message row itself is too long.
    const Case cases[] = {
        {"hermes", "state.db",
         "CREATE TABLE sessions(id, source, title); CREATE TABLE messages(id, session_id, role, content, tool_call_id, "
         "tool_calls, tool_name, timestamp, token_count, finish_reason, reasoning, reasoning_details, "
         "codex_reasoning_items); INSERT INTO sessions VALUES('s1', 'cli', NULL);"
         "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(1, 's1', 'user', 'first', 1);"
         "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(3, 's1', 'assistant', 'answer', 3);",
         "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(2, 's1', 'user', ?1, 2)",
         "messages row 2"},
        {"ekko", "ekko.db",
         "CREATE TABLE memory_messages(row_id, session_id, id, parent_id, role, content, metadata_json, created_at);"
         "INSERT INTO memory_messages VALUES(1, 's1', 'a', NULL, 'user', 'first', NULL, 't1');"
         "INSERT INTO memory_messages VALUES(3, 's1', 'c', NULL, 'assistant', 'answer', NULL, 't3');",
         "INSERT INTO memory_messages VALUES(2, 's1', 'b', NULL, 'user', ?1, NULL, 't2')", "memory_messages row 2"},
        {"mimo-code", "mimocode.db", opencode_schema + "INSERT INTO message VALUES('m2', 's1', '{\"role\":\"user\"}', 1736000000002);",
         "INSERT INTO part VALUES('p2', 'm2', 's1', json_object('type', 'text', 'text', ?1))",
         "part row for message m2"},
        {"opencode", "opencode.db", opencode_schema,
         "INSERT INTO message VALUES('" + long_id + "', 's1', json_object('role', 'user', 'pad', ?1), 1736000000002)",
         "message row " + long_id.substr(0, 64) + "..."},
        {"devin", "sessions.db",
         "CREATE TABLE sessions(id, working_directory, backend_type, model, agent_mode, title, main_chain_id, "
         "created_at, last_activity_at, hidden); CREATE TABLE message_nodes(row_id INTEGER PRIMARY KEY, session_id, "
         "node_id, parent_node_id, chat_message, created_at);"
         "INSERT INTO sessions VALUES('s1', '/w', 'b', 'm', 'a', NULL, 3, 1, 1, 0);"
         "INSERT INTO message_nodes VALUES(1, 's1', 1, NULL, '{\"role\":\"user\",\"content\":\"first\"}', 1);"
         "INSERT INTO message_nodes VALUES(3, 's1', 3, 2, '{\"role\":\"assistant\",\"content\":\"answer\"}', 3);",
         "INSERT INTO message_nodes VALUES(2, 's1', 2, 1, CASE WHEN ?1 = '' THEN '{}' ELSE json_object('role', "
         "'user', 'content', ?1) END, 2)",
         "message_nodes row 2"},
    };
    for (const Case& c : cases) {
        // SQLite opens real files, hence the tree on disk. The path is handed back because the
        // warning contains it and it changes between runs.
        const auto read = [&](const std::string& text, std::vector<std::string>& warnings, std::string& path) {
            DiskSessionTree tree;
            path = tree.file(c.file);
            make_sqlite_database(path, c.schema);
            // Devin needs its row in both runs. The chain goes from node 3 through its parent 2 to
            // node 1, so leaving node 2 out would break it; an empty text makes the SQL store '{}'
            // there instead. The other clients go without the row.
            if (!text.empty() || c.client == "devin") {
                insert_row(path, c.row, {text});
            }
            TakenWarnings taken;
            SessionIo io = tree.io();
            io.skipped = &taken;
            io.max_line_bytes = kCap;
            std::string read = read_text(parse_session(io, c.client, ParseRequest{path, false, "s1"}));
            warnings = taken.warnings;
            // The database's folder is the tree's own, different each time.
            for (std::size_t at = read.find(path); at != std::string::npos; at = read.find(path)) {
                // The replacement does not contain the path, so the search comes to an end.
                // Without this step a path held in the metadata would make the two readings
                // differ.
                read.replace(at, path.size(), "{db}");
            }
            return read;
        };
        std::vector<std::string> without_warnings;
        std::string without_path;
        const std::string without = read("", without_warnings, without_path);
        std::vector<std::string> long_warnings;
        std::string long_path;
        const std::string with_long = read(long_text, long_warnings, long_path);
        EXPECT_FALSE(without.starts_with("error: ")) << c.client << ": " << without;
        EXPECT_EQ(with_long, without) << c.client;
        EXPECT_EQ(without_warnings, std::vector<std::string>{}) << c.client;
        // Warnings keep the real path, so the expected text uses the path of the run with the long
        // row, not {db}.
        EXPECT_EQ(long_warnings, std::vector<std::string>{"skipped " + c.told + " of " + long_path + ": longer than " +
                                                          std::to_string(kCap) + " bytes"})
            << c.client;
    }
}

}  // namespace
}  // namespace tolv::sessions
