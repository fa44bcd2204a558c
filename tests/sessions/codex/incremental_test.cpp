/*
 * Reads growing Codex rollouts in batches and checks where each read stops, what its cursor
 * carries on, and when a changed file forces a restart from its first line. A test writes a
 * rollout, reads a batch without a cursor, changes the file, then reads again with the cursor of
 * the batch before. InPlaceFiles sits between the reader and the in-memory tree so that a rewrite
 * counts as growth of the same file until a test replaces it. The last test repeats the identity
 * check on a real disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "sessions/codex/codex.h"
#include "sessions/codex/codex_test_support.h"
#include "sessions/session_test_support.h"

namespace tolv::sessions {
namespace {

using namespace codex_test;

// The stem "rollout-x" shows up again as the thread id when the session_meta has no usable id.
const std::string kPath = "/r/rollout-x.jsonl";

// The in-memory tree with files that stay the same file when their bytes change (as a program appending
// to its own file leaves it), unless `replace` puts another file at the path.
class InPlaceFiles final : public FileSystem {
public:
    explicit InPlaceFiles(const FileSystem& inner) : m_inner(inner) {}

    // Leaves the bytes as they are and moves just the identity: after the first call the path
    // reports inode 1001 instead of 1000.
    void replace(const std::string& path) { ++m_generation[path]; }

    // Both ways of asking for file info go through stable(), so the reader sees one identity
    // whichever it uses.
    FileInfo info(const std::string& path) const override { return stable(path, m_inner.info(path)); }
    FileInfo info_following(const std::string& path) const override {
        return stable(path, m_inner.info_following(path));
    }
    std::vector<DirEntry> list(const std::string& dir) const override { return m_inner.list(dir); }
    std::unique_ptr<ReadStream> open(const std::string& path) const override { return m_inner.open(path); }
    std::optional<std::string> real_path(const std::string& path) const override { return m_inner.real_path(path); }
    std::string current_dir() const override { return m_inner.current_dir(); }
    // A write through this layer fails the running test, since reading a session must leave the
    // tree alone.
    void write_atomic(const std::string&, std::string_view) override { ADD_FAILURE() << "readers never write"; }
    void make_dirs(const std::string&, unsigned) override { ADD_FAILURE() << "readers never write"; }
    bool remove(const std::string&) override { return false; }

private:
    // Overwrites the inode in its own copy of the info and passes size, times and device through
    // from the inner tree. The map is searched with find because this method is const and
    // operator[] would insert.
    FileInfo stable(const std::string& path, FileInfo info) const {
        const auto it = m_generation.find(path);
        info.inode = 1000 + (it != m_generation.end() ? it->second : 0);
        return info;
    }

    // Held by reference: the inner tree must outlive this object, and content changed there shows
    // here at once.
    const FileSystem& m_inner;
    // How often a path was replaced; a path without an entry counts as zero.
    std::map<std::string, std::uint64_t> m_generation;
};

// One rollout file at kPath with the calls to read and change it. The default constructor leaves
// kPath absent, so a test using it must add its files before reading.
struct Rollout : SessionTree {
    Rollout() : SessionTree("/home/ann") {}

    explicit Rollout(const std::vector<Json>& records) : SessionTree("/home/ann") { fs.add_file(kPath, rollout(records)); }

    // Reads through `files`, not through the bare tree, so that content set between two reads
    // keeps its identity. Returns the raw result for tests that expect an error or another path;
    // batch() is the short form for a successful read of kPath.
    SessionResult<CodexIncrementalBatch> read(const std::optional<CodexIncrementalCursor>& cursor, std::uint64_t size,
                                              const std::string& path = kPath) {
        return read_codex_incremental({files, env}, path, cursor, size);
    }
    void set_content(const std::string& text) { fs.add_file(kPath, text); }
    CodexIncrementalBatch batch(const std::optional<CodexIncrementalCursor>& cursor, std::uint64_t size) {
        return ok_value(read(cursor, size));
    }
    // Needs kPath to exist, because the content is dereferenced without a check.
    std::string text() const { return *fs.content(kPath); }
    // Rewrites the whole content with the addition at its end; under the fixed inode the reader
    // sees this as a file that grew.
    void append(const std::string& more) { set_content(text() + more); }

    // Bound to the base's `fs`, which is constructed before the members of this struct.
    InPlaceFiles files{fs};
};

std::vector<std::string> contents(const CodexIncrementalBatch& batch) {
    std::vector<std::string> texts;
    for (const ImportedMessage& message : batch.session.messages) {
        texts.push_back(message.content);
    }
    return texts;
}

using Texts = std::vector<std::string>;

std::vector<Json> five_turns() {
    return {meta(Json{{"cwd", "/w/app"}, {"git", nullptr}}), user_event("one"), agent_event("two"),
            user_event("three"), agent_event("four"), user_event("five")};
}

TEST(CodexIncremental, ReadsBatchAfterBatchFromTheCommittedPosition) {
    Rollout file(five_turns());
    // Two messages take three lines, because the session_meta line is consumed as well;
    // line_ordinal is therefore 3, the number of the next line to read.
    const CodexIncrementalBatch first = file.batch(std::nullopt, 2);
    EXPECT_EQ(contents(first), (Texts{"one", "two"}));
    EXPECT_EQ(first.reset_reason, std::nullopt);
    EXPECT_EQ(first.line_ordinal, 3u);
    const std::string text = file.text();
    // Walks to the byte after the third newline, which is where the next read has to begin.
    std::size_t third_line = 0;
    for (int i = 0; i < 3; ++i) {
        third_line = text.find('\n', third_line) + 1;
    }
    EXPECT_EQ(first.committed_offset, third_line);
    // The committed part is short enough to be covered whole by the head digest, and for the same
    // reason the anchor digest, taken at the end of that part, equals it.
    EXPECT_EQ(first.head_len, third_line);
    EXPECT_EQ(first.observed_file_len, text.size());
    EXPECT_FALSE(first.reached_end);
    EXPECT_FALSE(first.response_items);
    // The digest of the session_meta covers the line without its newline, while the head digest
    // includes the newlines.
    EXPECT_EQ(first.session_meta_digest, codex_sha256_hex(text.substr(0, text.find('\n'))));
    EXPECT_EQ(first.head_digest, codex_sha256_hex(text.substr(0, third_line)));
    EXPECT_EQ(first.anchor_digest, first.head_digest);
    // Device and inode joined by a colon; 1000 is the inode of a path that was not replaced.
    EXPECT_EQ(first.source_identity, std::to_string(file.files.info_following(kPath).device) + ":1000");
    EXPECT_EQ(first.session.thread_id, "codex-S");
    EXPECT_EQ(first.session.title, "one");
    EXPECT_EQ(first.session.workspace, "/w/app");
    // The text comparison fixes the member order too. Members the payload lacks come out as null,
    // and so does the timestamp, since the outer record's own timestamp is not used for it.
    EXPECT_EQ(first.session.metadata.get().dump(),
              R"({"session_id":"S","timestamp":null,"cwd":"/w/app","git":null,"cli_version":null,"originator":null,)"
              R"("original_file_path":"/r/rollout-x.jsonl","incremental_parser_version":2})");
    EXPECT_EQ(first.session.messages[0].metadata_json()["external_id"],
              "codex:S:1:" + codex_sha256_hex("user:one").substr(0, 16));
    EXPECT_EQ(first.session.messages[1].metadata_json()["source_record_ordinal"], 2);

    const CodexIncrementalBatch second = file.batch(first.cursor(), 2);
    EXPECT_EQ(contents(second), (Texts{"three", "four"}));
    EXPECT_EQ(second.reset_reason, std::nullopt);
    const CodexIncrementalBatch third = file.batch(second.cursor(), 2);
    EXPECT_EQ(contents(third), (Texts{"five"}));
    EXPECT_TRUE(third.reached_end);
    EXPECT_EQ(third.committed_offset, text.size());
    // Reading again at the end is no failure and no reset; it gives an empty batch whose cursor
    // still works, as the append below shows.
    const CodexIncrementalBatch nothing = file.batch(third.cursor(), 2);
    EXPECT_TRUE(nothing.session.messages.empty());
    EXPECT_TRUE(nothing.reached_end);

    // Appending yields only the new message, with the identity a full read would give it.
    file.append(line(agent_event("six")));
    // The new line is number 6, after the session_meta and five turns. The cursor has to carry
    // that count, or the id would differ from the one a full read gives.
    const CodexIncrementalBatch appended = file.batch(nothing.cursor(), 10);
    EXPECT_EQ(contents(appended), (Texts{"six"}));
    EXPECT_EQ(appended.session.messages[0].metadata_json()["external_id"],
              "codex:S:6:" + codex_sha256_hex("assistant:six").substr(0, 16));
    const CodexIncrementalBatch again = file.batch(std::nullopt, 10);
    EXPECT_EQ(again.session.messages.back(), appended.session.messages[0]);
}

TEST(CodexIncremental, APartialLastLineIsLeftForTheNextRead) {
    Rollout file({meta(), user_event("one")});
    const std::string rest = line(agent_event("two"));
    // Ten bytes without a newline, as when a writer is caught halfway through a line.
    file.append(rest.substr(0, 10));
    const CodexIncrementalBatch first = file.batch(std::nullopt, 10);
    EXPECT_EQ(contents(first), (Texts{"one"}));
    // The offset stops before the unfinished line, and reached_end stays false because bytes
    // remain after it.
    EXPECT_EQ(first.committed_offset, file.text().size() - 10);
    EXPECT_FALSE(first.reached_end);
    const CodexIncrementalBatch waiting = file.batch(first.cursor(), 10);
    EXPECT_TRUE(waiting.session.messages.empty());
    // A read that finds no complete line must not move the offset, or the start of the message
    // would be lost once the rest arrives.
    EXPECT_EQ(waiting.committed_offset, first.committed_offset);
    file.append(rest.substr(10));
    const CodexIncrementalBatch done = file.batch(waiting.cursor(), 10);
    EXPECT_EQ(contents(done), (Texts{"two"}));
    EXPECT_EQ(done.reset_reason, std::nullopt);
    EXPECT_TRUE(done.reached_end);
}

// Makes one change per case after a first read and checks the reason for the restart, or that
// there is none. The reader compares identity, length, the session_meta and two windows of the
// committed bytes, one at the start and one ending at the offset.
TEST(CodexIncremental, AChangedFileIsReadAgainFromItsStartWithTheReason) {
    // Two messages of 5000 bytes push the committed offset past 10000, which leaves a gap between
    // the two windows.
    const std::string padding(5000, 'p');
    const std::vector<Json> records{meta(), user_event("one"), agent_event(padding), user_event("three"),
                                    agent_event(padding), user_event("five")};
    struct Case {
        std::string name;
        // Gets the first batch as well, so that an edit can be placed relative to its committed
        // offset.
        std::function<void(Rollout&, const CodexIncrementalBatch&)> change;
        // Without a value the change goes unnoticed and reading continues from the cursor.
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"truncated below the offset",
         [](Rollout& f, const CodexIncrementalBatch& b) { f.set_content(f.text().substr(0, b.committed_offset - 1)); },
         "source_shrank"},
        {"shorter than when read",
         [](Rollout& f, const CodexIncrementalBatch& b) {
             // The offset still lies inside the file here, so the shrinking shows only against the
             // length seen at the first read, which included the whole last line.
             f.set_content(f.text().substr(0, b.committed_offset + 3));
         },
         "source_shrank"},
        {"edited just before the offset",
         [](Rollout& f, const CodexIncrementalBatch& b) {
             // The committed part ends in p"}} and a newline, so five bytes back is the last "p"
             // of the padding; the line stays valid JSON and just its content differs.
             std::string text = f.text();
             text[b.committed_offset - 5] = 'q';
             f.set_content(text);
         },
         "committed_prefix_changed"},
        {"edited in the first bytes",
         [](Rollout& f, const CodexIncrementalBatch&) {
             std::string text = f.text();
             // The search starts at the second line so that the session_meta stays untouched, and
             // the replacement has the same length so that no offset moves.
             const std::size_t second = text.find('\n') + 1;
             text.replace(text.find("one", second), 3, "ONE");
             f.set_content(text);
         },
         "committed_prefix_changed"},
        {"edited between the guarded windows",
         [](Rollout& f, const CodexIncrementalBatch&) {
             std::string text = f.text();
             // Byte 4196 lies in the first padding, behind the head window and before the one
             // ending at the offset. No digest covers it, so the batch goes on with "five".
             text[4096 + 100] = 'q';
             f.set_content(text);
         },
         std::nullopt},
        {"session_meta rewritten",
         [](Rollout& f, const CodexIncrementalBatch&) {
             std::string text = f.text();
             // This edit also falls within the head window, so the expected reason shows that the
             // session_meta is judged before the committed prefix.
             text.replace(text.find("\"S\""), 3, "\"T\"");
             f.set_content(text);
         },
         "session_meta_changed"},
        {"replaced by another file",
         [](Rollout& f, const CodexIncrementalBatch&) { f.files.replace(kPath); },
         "source_identity_changed"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so no change or replaced identity carries over to the next.
        Rollout file(records);
        const CodexIncrementalBatch first = file.batch(std::nullopt, 4);
        ASSERT_EQ(first.session.messages.size(), 4u);
        // Guards the setup: beyond 2 * 4096 + 200 = 8392 bytes the two windows cannot meet at the
        // byte edited between them.
        ASSERT_GT(first.committed_offset, 2 * 4096u + 200);
        c.change(file, first);
        const CodexIncrementalBatch next = file.batch(first.cursor(), 1);
        EXPECT_EQ(next.reset_reason, c.reason) << c.name;
        if (c.reason) {
            EXPECT_EQ(next.session.messages.size(), 1u) << c.name;
            EXPECT_EQ(next.line_ordinal, 2u) << c.name;
        } else {
            EXPECT_EQ(contents(next), (Texts{"five"})) << c.name;
        }
    }
}

// A rollout without turns among its events is read from its response items. Once such a turn is
// appended, the events take over and the file is read again from the start, since both streams may
// hold the same conversation. The token_count event is no turn and does not switch the mode.
TEST(CodexIncremental, ResponseItemModeUntilAnEventStreamAppears) {
    Rollout file({meta(), response("developer", Json::array({text_item("rules")})),
                  response("user", Json::array({text_item("question")})),
                  Json{{"type", "event_msg"}, {"payload", Json{{"type", "token_count"}}}}});
    const CodexIncrementalBatch first = file.batch(std::nullopt, 10);
    EXPECT_TRUE(first.response_items);
    EXPECT_EQ(contents(first), (Texts{"rules", "question"}));
    EXPECT_EQ(first.session.messages[0].role, "developer");
    // The developer's "rules" come first but do not become the title; the first user text does.
    EXPECT_EQ(first.session.title, "question");
    EXPECT_TRUE(first.reached_end);

    file.append(line(user_event("question")) + line(agent_event("answer")));
    const CodexIncrementalBatch restarted = file.batch(first.cursor(), 10);
    EXPECT_EQ(restarted.reset_reason, "clean_event_stream_appeared");
    EXPECT_FALSE(restarted.response_items);
    // "question" appears once although the file now holds it as response item and as event, and
    // "rules" is gone, because the restarted read takes messages from the events alone.
    EXPECT_EQ(contents(restarted), (Texts{"question", "answer"}));
    EXPECT_EQ(restarted.line_ordinal, 6u);
}

TEST(CodexIncremental, LinesThatAreNoJsonAreConsumedAndCounted) {
    Rollout file;
    file.fs.add_file(kPath, line(meta()) + "{broken\n\n[1]\n\xff\xfe\n" + line(user_event("after")));
    const CodexIncrementalBatch batch = file.batch(std::nullopt, 10);
    EXPECT_EQ(contents(batch), (Texts{"after"}));
    EXPECT_EQ(batch.skipped_lines, 3u);
    EXPECT_EQ(batch.line_ordinal, 6u);
    EXPECT_EQ(batch.session.messages[0].metadata_json()["source_record_ordinal"], 5);
}

TEST(CodexIncremental, TitlesAndSessionIds) {
    Rollout scaffolded({meta(Json{{"id", "  "}, {"cwd", "/w/proj/"}}), user_event("<environment_context>"),
                        user_event("real prompt")});
    const CodexIncrementalBatch first = scaffolded.batch(std::nullopt, 1);
    // The batch holds one message, the scaffolding text, yet the title comes from the prompt after
    // it: the search for a title passes over scaffolding and looks beyond the batch.
    EXPECT_EQ(first.session.title, "real prompt");
    EXPECT_EQ(first.session.thread_id, "codex-rollout-x");
    CodexIncrementalCursor cursor = first.cursor();
    // An empty title in the cursor is worked out again, while a title already there is kept even
    // when the file suggests another.
    cursor.title.clear();
    EXPECT_EQ(scaffolded.batch(cursor, 1).session.title, "real prompt");
    cursor.title = "kept";
    EXPECT_EQ(scaffolded.batch(cursor, 1).session.title, "kept");

    Rollout untitled({meta(Json{{"cwd", "/w/proj/"}}), agent_event("hello")});
    // Without a user prompt the last part of the folder serves as title, and the trailing slash
    // does no harm here. With no folder either, a fixed title is used.
    EXPECT_EQ(untitled.batch(std::nullopt, 1).session.title, "Codex: proj");
    Rollout bare({meta(), agent_event("hello")});
    EXPECT_EQ(bare.batch(std::nullopt, 1).session.title, "Codex Session");

    Rollout odd_name;
    odd_name.fs.add_file("/r/odd\xff.jsonl", rollout({meta(Json{{"id", ""}}), agent_event("x")}));
    // The id is empty and the stem is not valid UTF-8, so neither can name the thread. The path is
    // passed to read() because batch() is tied to kPath.
    EXPECT_EQ(ok_value(odd_name.read(std::nullopt, 1, "/r/odd\xff.jsonl")).session.thread_id, "codex-unknown");
}

TEST(CodexIncremental, Failures) {
    Rollout file;
    const std::string meta_line = line(meta());
    // Lacks just the newline, which is enough for the line to count as still being written.
    file.fs.add_file("/r/partial.jsonl", meta_line.substr(0, meta_line.size() - 1));
    file.fs.add_file("/r/other-first.jsonl", line(user_event("x")) + meta_line);
    file.fs.add_file("/r/not-json.jsonl", "\n{oops\n");
    // A line of spaces is parsed as a record and fails, unlike the empty lines in the other files,
    // which are passed over.
    file.fs.add_file("/r/blanks.jsonl", "  \n" + meta_line);
    file.fs.add_file("/r/no-payload.jsonl", line(Json{{"type", "session_meta"}, {"payload", 1}}));
    // Eight empty lines put the session_meta on line nine, beyond the lines that are searched.
    file.fs.add_file("/r/empties.jsonl", std::string(8, '\n') + meta_line);
    file.fs.add_file("/r/rollout-z.jsonl.zst", compress(meta_line));
    file.fs.add_file("/r/delegated.jsonl", line(meta(Json{{"originator", "plimb-daemon"}})));
    file.fs.add_file("/r/review.jsonl", line(meta(Json{{"thread_source", "guardian"}})));
    file.fs.add_file("/r/ok.jsonl", meta_line);
    struct Case {
        std::string path;
        std::uint64_t batch_size;
        std::string message;
    };
    const Case cases[] = {
        {"/r/ok.jsonl", 0, "Codex incremental batch size must be greater than zero"},
        {"/r/partial.jsonl", 1, "No complete session_meta found in Codex rollout file"},
        {"/r/other-first.jsonl", 1, "No complete session_meta found in Codex rollout file"},
        {"/r/empties.jsonl", 1, "No complete session_meta found in Codex rollout file"},
        {"/r/no-payload.jsonl", 1, "Codex session_meta payload is missing"},
        {"/r/rollout-z.jsonl.zst", 1, "Compressed Codex rollout cannot be read incrementally: /r/rollout-z.jsonl.zst"},
        {"/r/missing.jsonl", 1, "Cannot stat Codex session: No such file or directory"},
        {"/r", 1, "Cannot read Codex session: Is a directory"},
    };
    for (const Case& c : cases) {
        const SessionError error = error_value(file.read(std::nullopt, c.batch_size, c.path));
        EXPECT_EQ(error.message, c.message) << c.path;
        // These failures carry no hint and no flag, which sets them apart from the deliberate
        // skips at the end of the test.
        EXPECT_FALSE(error.hint || error.skipped || error.not_found) << c.path;
    }
    // The start alone is compared; what follows describes the parse failure and is not fixed here.
    EXPECT_TRUE(error_value(file.read(std::nullopt, 1, "/r/not-json.jsonl"))
                    .message.starts_with("Invalid Codex session metadata: "));
    EXPECT_TRUE(error_value(file.read(std::nullopt, 1, "/r/blanks.jsonl"))
                    .message.starts_with("Invalid Codex session metadata: "));
    const SessionError delegated = error_value(file.read(std::nullopt, 1, "/r/delegated.jsonl"));
    EXPECT_EQ(delegated.message, "Skipped delegated Codex execution trace (originator=plimb-daemon)");
    EXPECT_TRUE(delegated.skipped);
    const SessionError review = error_value(file.read(std::nullopt, 1, "/r/review.jsonl"));
    EXPECT_EQ(review.message, "Skipped Codex sub-agent rollout (guardian)");
    EXPECT_EQ(review.hint, "Codex writes its own review, guardian and compaction agents as rollouts beside your "
                           "conversations. Capture the parent conversation instead.");
}

TEST(CodexIncremental, ParserModeNames) {
    EXPECT_EQ(codex_parser_mode(true), "response");
    EXPECT_EQ(codex_parser_mode(false), "event");
    // The names convert back, and an unknown one gives no value instead of falling back to a mode.
    EXPECT_EQ(codex_response_items_mode("response"), true);
    EXPECT_EQ(codex_response_items_mode("event"), false);
    EXPECT_EQ(codex_response_items_mode(""), std::nullopt);
}

// On disk the identity of a growing file stays, and a file renamed over it has another.
TEST(CodexIncremental, DiskIdentityFollowsTheFileNotThePath) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("codex-incremental-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "rollout-d.jsonl").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(path) << rollout({meta(), user_event("one")});
    const MapEnv env;
    DiskFileSystem fs;
    const auto first = ok_value(read_codex_incremental({fs, env}, path, std::nullopt, 10));
    std::ofstream(path, std::ios::app) << line(agent_event("two"));
    const auto grown = ok_value(read_codex_incremental({fs, env}, path, first.cursor(), 10));
    EXPECT_EQ(grown.reset_reason, std::nullopt);
    EXPECT_EQ(contents(grown), (Texts{"two"}));
    EXPECT_EQ(grown.source_identity, first.source_identity);
    const std::string replacement = (dir / "next.jsonl").string();
    // Has the same bytes as the grown file, so the identity is the one thing that can trigger the
    // reset. The old file still exists while this one is written, so the two cannot share an
    // inode.
    std::ofstream(replacement) << rollout({meta(), user_event("one"), agent_event("two")});
    std::filesystem::rename(replacement, path);
    const auto replaced = ok_value(read_codex_incremental({fs, env}, path, grown.cursor(), 10));
    EXPECT_EQ(replaced.reset_reason, "source_identity_changed");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolv::sessions
