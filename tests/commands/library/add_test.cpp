// `library add` and `library save-attachment` in process against the fake server, over an in-memory
// folder: what each target sends, its outcome line or record, and the exit code of a partial failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// The in-memory folder /work, where opening one chosen file fails, or reading it fails half way.
class FailingFileSystem final : public FileSystem {
public:
    // Each value other than None changes what open() gives for bad.pdf and nothing else. Open
    // throws at once, Read opens but throws at the first read, and Shrinks opens and then ends
    // early. The other paths behave the same under every value.
    enum class Failure { None, Open, Read, Shrinks };

    // The upper-case extensions let the tests check that a content type is found whatever the case
    // of the extension: notes.MD must go as text/markdown and photo.JPG as image/jpeg. The folder
    // is there for the "not a file" outcomes.
    explicit FailingFileSystem(Failure failure = Failure::None) : m_failure(failure) {
        m_files.set_current_dir("/work");
        m_files.add_file("/work/notes.MD", "hi\n");
        m_files.add_file("/work/photo.JPG", "jpeg");
        // The ten bytes matter: the Shrinks stream gives four of them, and a test expects the
        // message to say it ended 6 bytes short of 10.
        m_files.add_file("/work/bad.pdf", "0123456789");
        m_files.add_dir("/work/folder");
        m_files.add_file("/work/two\nlines.md", "x");
    }

    // File information comes from the in-memory folder even when bad.pdf is set to fail. The file
    // therefore still looks like a plain file of ten bytes, and the failure shows when the command
    // opens or reads it, not in an earlier check.
    FileInfo info(const std::string& path) const override { return m_files.info(path); }
    FileInfo info_following(const std::string& path) const override { return m_files.info_following(path); }
    std::vector<DirEntry> list(const std::string& dir) const override { return m_files.list(dir); }
    // The match is on the end of the path, so it holds for bad.pdf both as typed and made absolute
    // under /work. With Failure::None, or for another file, the call falls through to the
    // in-memory folder.
    std::unique_ptr<ReadStream> open(const std::string& path) const override {
        if (path.ends_with("bad.pdf") && m_failure == Failure::Open) {
            throw FileError("Permission denied", 13);
        }
        if (path.ends_with("bad.pdf") && m_failure == Failure::Read) {
            return std::make_unique<BrokenStream>();
        }
        if (path.ends_with("bad.pdf") && m_failure == Failure::Shrinks) {
            return std::make_unique<CutStream>();
        }
        return m_files.open(path);
    }
    std::optional<std::string> real_path(const std::string& path) const override { return m_files.real_path(path); }
    std::string current_dir() const override { return m_files.current_dir(); }
    void write_atomic(const std::string& path, std::string_view content) override {
        m_files.write_atomic(path, content);
    }
    void make_dirs(const std::string& dir, unsigned mode) override { m_files.make_dirs(dir, mode); }
    bool remove(const std::string& path) override { return m_files.remove(path); }

private:
    // Opening gives a usable stream, so the error comes out of read(), at a point where the
    // request may already have begun.
    struct BrokenStream final : ReadStream {
        std::size_t read(char*, std::size_t) override { throw FileError("Input/output error", 5); }
    };
    // The file cut to its first four bytes as it is read.
    struct CutStream final : ReadStream {
        std::size_t read(char* buffer, std::size_t size) override {
            // m_at stops at 4, the length of the text, and substr at exactly the length gives an
            // empty view instead of throwing. With a buffer of 3 the reads return 3, then 1, then
            // 0, and the 0 stands for the end of the file.
            const std::string_view left = std::string_view("0123").substr(m_at);
            const std::size_t taken = std::min(size, left.size());
            left.copy(buffer, taken);
            m_at += taken;
            return taken;
        }
        std::size_t m_at = 0;
    };

    test::MemoryFileSystem m_files;
    Failure m_failure;
};

// Runs one command line against the given server with a fresh copy of the folder. The server
// belongs to the caller, so its recorded requests add up over several runs, while changes to the
// folder do not carry over.
RunResult run_in_folder(FakeServer& server, const std::vector<std::string>& args,
                        FailingFileSystem::Failure failure = FailingFileSystem::Failure::None) {
    FailingFileSystem fs(failure);
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    // The options hold a bare pointer to the local folder, so the line must finish running before
    // this function returns.
    options.fs = &fs;
    return test::run_line(args, options);
}

TEST(LibraryAddTest, MissingFileAndUploadedFile) {
    FakeServer server;
    server.on("POST", "/sources/ingest/file", FakeReply::json(200, {{"source_id", "src1"}}));
    // The missing file comes first to show that a failed target does not stop the ones after it.
    // The exit code is still 1, although the second target was uploaded.
    const auto result = run_in_folder(server, {"library", "add", "/nonexistent/x.md", "notes.MD", "-l", "a", "-l", "b"});
    EXPECT_EQ(result.out, "Added: notes.MD (src1)\n");
    EXPECT_EQ(result.err, "Not found: /nonexistent/x.md\n");
    EXPECT_EQ(result.code, 1);
    const auto request = server.only_request();
    ASSERT_EQ(request.parts.size(), 2U);
    EXPECT_EQ(request.parts[0].name, "file");
    EXPECT_EQ(request.parts[0].file_name, "notes.MD");
    EXPECT_EQ(request.parts[0].content_type, "text/markdown");
    EXPECT_EQ(request.parts[0].data, "hi\n");
    EXPECT_EQ(request.parts[1].name, "labels");
    // A form field carries no file name; only the file part has one.
    EXPECT_EQ(request.parts[1].file_name, std::nullopt);
    // For a file, repeated -l options become one field joined by commas. A web address sends them
    // as a JSON array instead.
    EXPECT_EQ(request.parts[1].data, "a,b");
}

TEST(LibraryAddTest, JsonResultsForSeveralTargets) {
    FakeServer server;
    server.on("POST", "/sources/ingest/file", FakeReply::json(200, {{"source_id", "src1"}}));
    const auto result = run_in_folder(server, {"library", "add", "/nonexistent/x.md", "notes.MD", "--json"});
    // The records keep the order of the targets, failures included. The reply names no Space and
    // none was asked for, yet the uploaded record carries space_id "default". Json keeps keys in
    // the order they were written, so these comparisons also check key order.
    EXPECT_EQ(Json::parse(result.out).dump(),
              R"({"results":[{"error":"not_found","target":"/nonexistent/x.md"},{"source_id":"src1","space_id":"default"}]})");
    // With --json a target's failure is told in its record and not repeated on the error stream.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 1);
}

TEST(LibraryAddTest, OneTargetInJsonIsItsRecordAlone) {
    FakeServer server;
    // A single target is printed without the "results" wrapper that several targets get. A folder
    // is refused from its file information, before any request.
    const auto result = run_in_folder(server, {"library", "add", "folder", "--json"});
    EXPECT_EQ(Json::parse(result.out).dump(), R"({"error":"not_a_file","target":"folder"})");
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(LibraryAddTest, WebAddressBody) {
    FakeServer server;
    server.on("POST", "/sources/ingest/url", FakeReply::json(200, {{"original_name", "Page"}, {"source_id", "s2"}}));
    // An empty -c is still a given comment and is sent as an empty string, unlike an option left
    // out, which adds no key to the body.
    const auto result = run_in_folder(server, {"library", "add", "https://e.x/a", "-c", "", "--pdf-render-scale", "0.7"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Added: Page (s2)\n");
    // The scale is held in single precision: the float nearest to 0.7, widened to a double, prints
    // as 0.699999988079071.
    EXPECT_EQ(server.only_request().body, R"({"url":"https://e.x/a","user_comment":"","pdf_render_scale":0.699999988079071})");
}

TEST(LibraryAddTest, WebAddressWithEveryFieldAndAReplyWithoutNames) {
    FakeServer server;
    server.on("POST", "/sources/ingest/url", FakeReply::json(200, {{"ok", true}}));
    // The scheme alone is enough to make a target a web address; the client does not ask for a
    // host.
    const auto result = run_in_folder(server, {"library", "add", "http://", "-c", "c", "-l", "a", "-l", "b",
                                               "--space-id", "S", "--pdf-render-scale", "1"});
    // With neither original_name nor source_id in the reply, the line falls back to the target as
    // typed and leaves the parentheses empty.
    EXPECT_EQ(result.out, "Added: http:// ()\n");
    EXPECT_EQ(server.only_request().body,
              R"({"url":"http://","user_comment":"c","labels":["a","b"],"space_id":"S","pdf_render_scale":1.0})");
}

TEST(LibraryAddTest, FileFieldsInOrder) {
    FakeServer server;
    server.on("POST", "/sources/ingest/file", FakeReply::json(200, Json::object()));
    const auto result = run_in_folder(server, {"library", "add", "notes.MD", "-c", "note", "--space-id", "S",
                                               "--pdf-render-scale", "1", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    // The reply was an empty object, so the space_id here comes from the command line: the record
    // is the reply with the Space added when it has none.
    EXPECT_EQ(result.out, "{\n  \"space_id\": \"S\"\n}\n");
    const auto parts = server.only_request().parts;
    std::vector<std::pair<std::string, std::string>> fields;
    // Part 0 is the file itself, so the loop over the fields starts at 1.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        fields.emplace_back(parts[i].name, parts[i].data);
    }
    // The scale goes as the text "1" in a form field, where the JSON body of a web address has
    // 1.0.
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"user_comment", "note"}, {"space_id", "S"}, {"pdf_render_scale", "1"}}));
}

TEST(LibraryAddTest, TargetFailuresInTextMode) {
    FakeServer server;
    server.on("POST", "/sources/ingest/url", FakeReply::json(500, {{"detail", "down"}}));
    server.on("POST", "/sources/ingest/file", FakeReply::json(413, {{"detail", "too big"}}));
    const auto result =
        run_in_folder(server, {"library", "add", "HTTPS://e.x/a", "folder", "https://e.x/b", "photo.JPG"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Not found: HTTPS://e.x/a\n"
              "Not a file: folder\n"
              "Failed https://e.x/b: /sources/ingest/url returned 500: down\n"
              "Failed photo.JPG: /sources/ingest/file returned 413: too big\n");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(server.requests().at(1).parts.at(0).content_type, "image/jpeg");
}

TEST(LibraryAddTest, RefusedPostsAreRecordsWithTheOuterMessageInJson) {
    FakeServer server;
    server.on("POST", "/sources/ingest/url", FakeReply::json(500, {{"detail", "down"}}));
    server.on("POST", "/sources/ingest/file", FakeReply::json(413, {{"detail", "too big"}}));
    const auto result = run_in_folder(server, {"library", "add", "https://e.x/b", "photo.JPG", "--json"});
    // The error code tells the two kinds of target apart: "failed" for a web address and
    // "upload_failed" for a file. The detail is the same text that follows the colon in text mode.
    EXPECT_EQ(Json::parse(result.out).dump(),
              R"({"results":[{"error":"failed","target":"https://e.x/b","detail":"/sources/ingest/url returned 500: down"},)"
              R"({"error":"upload_failed","target":"photo.JPG","detail":"/sources/ingest/file returned 413: too big"}]})");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 1);
}

TEST(LibraryAddTest, UnreadableFileIsAReadFailure) {
    for (const auto failure : {FailingFileSystem::Failure::Open, FailingFileSystem::Failure::Read}) {
        FakeServer server;
        server.on("POST", "/sources/ingest/file", FakeReply::json(200, {{"source_id", "s"}}));
        // A file that cannot be opened may end the target before anything is sent, which leaves
        // the reply above unused; without this call the server would object to that.
        server.allow_unused_replies();
        const auto result = run_in_folder(server, {"library", "add", "bad.pdf", "--json"}, failure);
        const Json record = Json::parse(result.out);
        EXPECT_EQ(record["error"], "read_failed");
        EXPECT_EQ(record["target"], "bad.pdf");
        EXPECT_FALSE(record["detail"].get<std::string>().empty());
        EXPECT_EQ(result.code, 1);
    }
    // This server has no reply set up, since a file that fails to open sends nothing. Text mode
    // shows the message of the FileError without its number.
    FakeServer server;
    const auto text = run_in_folder(server, {"library", "add", "bad.pdf"}, FailingFileSystem::Failure::Open);
    EXPECT_EQ(text.err, "Read failed bad.pdf: Permission denied\n");
}

// A file cut while it is sent: the failure says so, recorded as the file's, never as a connection's.
TEST(LibraryAddTest, AFileCutWhileItIsSentSaysItChanged) {
    // The length comes from the file information, taken as 10 bytes, and the stream ends after 4,
    // so 10 - 4 = 6 bytes are short.
    const std::string said = "the file changed while it was sent (it ended 6 bytes short of its 10 bytes)";
    FakeServer server;
    server.on("POST", "/sources/ingest/file", FakeReply::json(200, {{"source_id", "s"}}));
    server.allow_unused_replies();
    const auto text = run_in_folder(server, {"library", "add", "bad.pdf"}, FailingFileSystem::Failure::Shrinks);
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "Read failed bad.pdf: " + said + "\n");
    const auto json = run_in_folder(server, {"library", "add", "bad.pdf", "--json"}, FailingFileSystem::Failure::Shrinks);
    EXPECT_EQ(json.code, 1);
    const Json record = Json::parse(json.out);
    EXPECT_EQ(record["error"], "read_failed");
    EXPECT_EQ(record["detail"], said);
}

// A line break in a name stays inside its line, shown escaped; plain names as they are.
TEST(LibraryAddTest, ALineBreakInANameIsShownEscaped) {
    FakeServer server;
    server.on("POST", "/sources/ingest/file", FakeReply::json(200, {{"source_id", "src1"}}));
    // The name in the reply has both a carriage return and a line feed, so the escaping is checked
    // for text from the server as well as for a path typed by the user.
    server.on("POST", "/sources/ingest/url",
              FakeReply::json(200, {{"source_id", "src2"}, {"original_name", "page\r\nTitle"}}));
    const auto result = run_in_folder(server, {"library", "add", "two\nlines.md", "https://example.com/p"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Added: \"two\\nlines.md\" (src1)\nAdded: \"page\\r\\nTitle\" (src2)\n");
    const auto missing = run_in_folder(server, {"library", "add", "gone\n.md"});
    EXPECT_EQ(missing.err, "Not found: \"gone\\n.md\"\n");
}

TEST(LibraryAddTest, RenderScaleOutOfRangeSendsNothing) {
    // NaN compares false with both bounds, so a check that merely looks for values below 0.5 or
    // above 2.0 would let it pass.
    for (const char* scale : {"2.01", "0.49", "inf", "NaN"}) {
        FakeServer server;
        // Finding a Space by its name takes a request to the server. Giving --space here and
        // expecting no requests shows that the scale is checked before the Space is looked up.
        const auto result = run_in_folder(server, {"library", "add", "notes.MD", "--pdf-render-scale", scale,
                                                   "--space", "Name"});
        EXPECT_EQ(result.err, "error: --pdf-render-scale must be between 0.5 and 2.0\n") << scale;
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(server.requests().empty()) << scale;
    }
    // Both bounds are themselves allowed, and the field holds the shortest form of the number, so
    // "2.0" goes as "2".
    for (const char* scale : {"0.5", "2.0"}) {
        FakeServer server;
        server.on("POST", "/sources/ingest/file", FakeReply::json(200, {{"source_id", "s"}}));
        const auto result = run_in_folder(server, {"library", "add", "notes.MD", "--pdf-render-scale", scale});
        EXPECT_EQ(result.code, 0) << scale << result.err;
        EXPECT_EQ(server.only_request().parts.back().data, std::string(scale) == "0.5" ? "0.5" : "2");
    }
}

TEST(LibrarySaveAttachmentTest, UploadsTheFileWithItsReference) {
    FakeServer server;
    server.on("POST", "/sources/ingest/file", FakeReply::json(200, {{"source_id", "s5"}}));
    // The quote in the thread id checks that the reference is built as proper JSON, with the quote
    // escaped. The empty --space-id must still be sent, as an empty field.
    const auto result = run_in_folder(server, {"library", "save-attachment", "photo.JPG", "--provider", "p",
                                               "--thread-id", "t\"1", "--message-id", "m", "--attachment-id", "a",
                                               "--space-id", ""});
    EXPECT_EQ(result.code, 0) << result.err;
    // This reply has neither a filename nor a message, so the line uses the name of the file and
    // the word "saved".
    EXPECT_EQ(result.out, "Saved attachment: photo.JPG (s5) - saved\n");
    const auto parts = server.only_request().parts;
    ASSERT_EQ(parts.size(), 3U);
    EXPECT_EQ(parts[0].content_type, "image/jpeg");
    EXPECT_EQ(parts[0].data, "jpeg");
    EXPECT_EQ(parts[1].name, "attachment_reference");
    EXPECT_EQ(parts[1].data, R"({"provider":"p","thread_id":"t\"1","message_id":"m","attachment_id":"a"})");
    EXPECT_EQ(parts[2].name, "space_id");
    EXPECT_EQ(parts[2].data, "");
}

TEST(LibrarySaveAttachmentTest, ReplyNamesAndJson) {
    const std::vector<std::string> line{"library", "save-attachment", "notes.MD", "--provider", "p", "--thread-id",
                                        "t", "--message-id", "m", "--attachment-id", "a"};
    FakeServer server;
    server.on("POST", "/sources/ingest/file",
              FakeReply::json(200, {{"filename", "n.md"}, {"source_id", "s"}, {"message", "duplicate"}}));
    // Where the reply has a filename and a message, they take the place of the local name and of
    // "saved".
    EXPECT_EQ(run_in_folder(server, line).out, "Saved attachment: n.md (s) - duplicate\n");
    auto json_line = line;
    json_line.push_back("--json");
    // The reply is printed as it came, in its own key order; unlike `library add`, no space_id is
    // put in.
    EXPECT_EQ(run_in_folder(server, json_line).out,
              "{\n  \"filename\": \"n.md\",\n  \"source_id\": \"s\",\n  \"message\": \"duplicate\"\n}\n");
}

TEST(LibrarySaveAttachmentTest, FailuresBeforeAndDuringTheUpload) {
    const auto line = [](const std::string& path) {
        return std::vector<std::string>{"library",      "save-attachment", path, "--provider", "p", "--thread-id", "t",
                                        "--message-id", "m",               "--attachment-id", "a", "--space", "S"};
    };
    {
        FakeServer server;
        // The line names a Space with --space, yet no request is expected, so the path is checked
        // before the Space is looked up.
        const auto result = run_in_folder(server, line("folder"));
        EXPECT_EQ(result.err, "error: attachment path is not a readable file: folder\n");
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
    for (const auto failure : {FailingFileSystem::Failure::Open, FailingFileSystem::Failure::Read}) {
        FakeServer server;
        // The Space is given by name, so the command may need this list to turn "S" into "s1".
        server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "s1"}, {"name", "S"}}}}}));
        server.allow_unused_replies();
        const auto result = run_in_folder(server, line("bad.pdf"), failure);
        EXPECT_TRUE(result.err.starts_with("error: reading attachment file bad.pdf: ")) << result.err;
        EXPECT_EQ(result.code, 1);
        // A file that fails to open must never lead to an upload. One that fails while it is read
        // may have an upload already begun, so that case is left open.
        EXPECT_TRUE(server.requests_to("POST", "/sources/ingest/file").empty() ||
                    failure == FailingFileSystem::Failure::Read);
    }
}

}  // namespace
}  // namespace tolv
