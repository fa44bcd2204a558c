/*
 * Checks how OpenCode sessions are read from JSON storage and how they are listed beside a SQLite
 * database. In storage, a session record leads to the message folder named by its id, and each
 * message id leads to a folder of parts whose rendered text becomes the content. Reader tests
 * mostly build that tree in memory, while tests that need the sample files or a database work on
 * the real disk. Discovery tests then merge both stores, and the last one runs the probe tool over
 * the merged result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sessions/discover_sessions.h"
#include "sessions/opencode/opencode.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Has to lie under the home folder that OpencodeTree passes to SessionTree, because discovery
// finds the storage from that home and is not given this path.
const std::string kStorage = "/home/ann/.local/share/opencode/storage";
const std::string kFixtures = std::string(TOLV_FIXTURES) + "/sessions/opencode";

// An in-memory home with helpers for the two lower storage levels. Session records are added by
// the tests themselves, since their content differs from case to case.
struct OpencodeTree : SessionTree {
    OpencodeTree() : SessionTree("/home/ann") {}
    // The file name comes with its extension, so that a test can also add names that must be
    // skipped, such as "c.JSON".
    void message(const std::string& session, const std::string& file, const std::string& json) {
        fs.add_file(kStorage + "/message/" + session + "/" + file, json);
    }
    // The text is pasted into the JSON as it is, so it must hold no quotes, backslashes or line
    // breaks.
    void part(const std::string& message, const std::string& file, const std::string& text) {
        fs.add_file(kStorage + "/part/" + message + "/" + file, R"({"type":"text","text":")" + text + R"("})");
    }
};

TEST(OpenCodeStorage, ReadsTheSampleSessions) {
    DiskFileSystem fs;
    const MapEnv env;
    const SessionIo io{fs, env};
    const std::string small = kFixtures + "/storage_v2/session/proj_test/ses_s_stage0_small.json";
    const auto session = ok_value(parse_session(io, "opencode", ParseRequest{small, false, std::nullopt}));
    EXPECT_EQ(session.thread_id, "opencode-s_stage0_small");
    EXPECT_EQ(session.title, "OpenCode Small");
    EXPECT_EQ(session.workspace, "/tmp/repo");
    // Comparing the dump pins the order of messages and keys as well as the values. The tool part
    // and the text part of the second message are joined by a line break.
    EXPECT_EQ(Json(session.messages).dump(),
              R"([{"role":"user","content":"Hello","timestamp":"2024-10-27T03:33:21"},)"
              R"({"role":"assistant","content":"[Tool: bash] $ ls\na.txt\nb.txt\nFound 2 files.",)"
              R"("timestamp":"2024-10-27T03:33:22"}])");
    // The expected keys are not in alphabetical order, so this check also depends on Json keeping
    // the order in which they were inserted.
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"s_stage0_small","project_id":"proj_test","directory":"/tmp/repo","version":"1.3.17",)"
              R"("storage":"json","source_app":"opencode","original_file_path":")" + small + R"("})");

    const std::string large = kFixtures + "/storage_v2/session/proj_test/ses_s_stage0_large.json";
    // Calls the storage reader directly, without the lookup by source name that parse_session does
    // above.
    const auto read = ok_value(parse_opencode_storage_session(io, large));
    // An assertion, because the checks below index up to element 3 and must not run on a shorter
    // list.
    ASSERT_EQ(read.messages.size(), 4u);
    EXPECT_EQ(read.messages[1].content,
              "[Tool: bash] $ ls /non-existent-directory (exit=1)\nls: /non-existent-directory: No such file or "
              "directory\nCommand failed with exit code 1.\n<thinking>Investigating failing command.</thinking>");
    EXPECT_EQ(read.messages[3].content, "Ok");

    // The older layout keeps its parts in one flat folder, which is not where parts are looked for.
    const std::string legacy = kFixtures + "/storage_legacy/session/proj_test/ses_s_stage0_drift.json";
    EXPECT_EQ(error_value(parse_opencode_storage_session(io, legacy)).message,
              "No valid user/assistant messages found in OpenCode Session session");
}

TEST(OpenCodeStorage, ReadsFilesInNameOrderAndFallsBackToFileNames) {
    OpencodeTree tree;
    const std::string file = kStorage + "/session/p/ses_9.json";
    // This record has no id, so the file name supplies "ses_9". Its title is a generated one and
    // gives way to the first user message, cut at a word end before "...". A directory that is not
    // a string gives no workspace, yet the metadata still keeps the 7.
    tree.fs.add_file(file, R"({"title":"New session - 2025","directory":7,"version":"1"})");
    // A number of seconds is turned into a time without a zone: 1736000002 becomes
    // 2025-01-04T14:13:22. The text timestamp of the next message is kept as written, with its
    // "Z".
    tree.message("ses_9", "b.json", R"({"id":"mb","role":"assistant","time":{"created":1736000002}})");
    // Without an id the message takes "a" from its file name, so its parts are looked up in
    // part/a.
    tree.message("ses_9", "a.json", R"({"role":"user","time":{"created":"2025-01-04T14:13:21Z"}})");
    // Messages with a role other than user or assistant, or with none, stay in the result but are
    // marked "_scaffold". They also do not supply the title, although "no role" comes first.
    tree.message("ses_9", "10.json", R"({"id":"m10","role":"system"})");
    tree.message("ses_9", "9.json", R"({"id":"m9"})");
    // Skipped, because the extension is matched by case. The part added for "mc" below would show
    // up if it were read.
    tree.message("ses_9", "c.JSON", R"({"id":"mc","role":"user"})");
    // The only part of this message is a step-start, which renders to nothing, and a message
    // without content is dropped.
    tree.message("ses_9", "d.json", R"({"id":"md","role":"user","time":null})");
    // Added out of order on purpose. The expected order is 1, 2, 10, and for the messages 9, a, b,
    // 10: shorter names come first, and names of equal length go alphabetically. A plain text sort
    // would put 10 before 2.
    tree.part("mb", "2.json", "second");
    tree.part("mb", "10.json", "third");
    tree.part("mb", "1.json", "first");
    tree.part("a", "1.json", R"(Write the parser for the config file and then add tests for every case please)");
    tree.part("m10", "1.json", "rules");
    tree.part("m9", "1.json", "no role");
    tree.part("mc", "1.json", "upper-case extension");
    tree.fs.add_file(kStorage + "/part/md/1.json", R"({"type":"step-start"})");

    const auto session = ok_value(parse_opencode_storage_session(tree.io(), file));
    EXPECT_EQ(session.thread_id, "opencode-ses_9");
    EXPECT_EQ(session.title, "Write the parser for the config file and then add tests for...");
    EXPECT_EQ(session.workspace, std::nullopt);
    EXPECT_EQ(Json(session.messages).dump(),
              R"([{"role":"","content":"no role","timestamp":null,"_scaffold":true},)"
              R"({"role":"user","content":"Write the parser for the config file and then add tests for every )"
              R"(case please","timestamp":"2025-01-04T14:13:21Z"},)"
              R"({"role":"assistant","content":"first\nsecond\nthird","timestamp":"2025-01-04T14:13:22"},)"
              R"({"role":"system","content":"rules","timestamp":null,"_scaffold":true}])");
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"ses_9","project_id":null,"directory":7,"version":"1","storage":"json",)"
              R"("source_app":"opencode","original_file_path":")" + file + R"("})");
}

// Message files that repeat an id read its parts once, for the first of them.
TEST(OpenCodeStorage, PartsAreReadForTheFirstMessageFileOfTheirIdOnly) {
    OpencodeTree tree;
    const std::string file = kStorage + "/session/p/ses_d.json";
    tree.fs.add_file(file, R"({"title":"T"})");
    // All twenty files share one id, so a reader that loaded the parts for each file would repeat
    // "asked once" twenty times. The nineteen later files end up without content and are dropped.
    for (int i = 1; i <= 20; ++i) {
        tree.message("ses_d", "m" + std::to_string(i) + ".json", R"({"id":"same","role":"user"})");
    }
    // The name sorts after m20.json both by length and by alphabet, which keeps the answer behind
    // the question.
    tree.message("ses_d", "zzzz.json", R"({"id":"other","role":"assistant"})");
    tree.part("same", "1.json", "asked once");
    tree.part("other", "1.json", "answered");
    const auto session = ok_value(parse_opencode_storage_session(tree.io(), file));
    EXPECT_EQ(Json(session.messages).dump(),
              R"([{"role":"user","content":"asked once","timestamp":null},)"
              R"({"role":"assistant","content":"answered","timestamp":null}])");
}

TEST(OpenCodeStorage, RefusesWhatIsNoSessionAndIdsThatAreNoPlainName) {
    OpencodeTree tree;
    // An empty object is refused with the same message as an array or broken JSON, and so is the
    // missing file after the loop.
    for (const char* content : {"{}", "[1]", "not json"}) {
        tree.fs.add_file("/t/session/p/s.json", content);
        EXPECT_EQ(error_value(parse_opencode_storage_session(tree.io(), "/t/session/p/s.json")).message,
                  "OpenCode session file must contain a JSON object");
    }
    EXPECT_EQ(error_value(parse_opencode_storage_session(tree.io(), "/t/session/p/gone.json")).message,
              "OpenCode session file must contain a JSON object");

    // Ids read from the files never reach outside the storage folders.
    tree.fs.add_file("/t/secret/m/1.json", R"({"type":"text","text":"outside"})");
    // Joined to the message folder as it stands, this id would lead to /t/secret.
    tree.fs.add_file("/t/storage/session/p/s.json", R"({"id":"../../secret"})");
    EXPECT_EQ(error_value(parse_opencode_storage_session(tree.io(), "/t/storage/session/p/s.json")).message,
              "No valid user/assistant messages found in OpenCode Session session");
    tree.fs.add_file("/t/storage/session/p/ok.json", R"({"id":"ok"})");
    // Joined to the part folder, this id would name /t/secret/m, where the "outside" text lies.
    // The ".." of the next file is refused as well, which leaves m3 as the only message with
    // content.
    tree.fs.add_file("/t/storage/message/ok/1.json", R"({"id":"../../secret/m","role":"user"})");
    tree.fs.add_file("/t/storage/message/ok/2.json", R"({"id":"..","role":"user"})");
    tree.fs.add_file("/t/storage/message/ok/3.json", R"({"id":"m3","role":"user"})");
    tree.fs.add_file("/t/storage/part/m3/1.json", R"({"type":"text","text":"inside"})");
    const auto session = ok_value(parse_opencode_storage_session(tree.io(), "/t/storage/session/p/ok.json"));
    ASSERT_EQ(session.messages.size(), 1u);
    EXPECT_EQ(session.messages[0].content, "inside");
    // The record has no title, so the first user text becomes the title.
    EXPECT_EQ(session.title, "inside");
}

TEST(OpenCodeDiscovery, ListsDatabaseSessionsFirstAndStorageSessionsTheDatabaseLacks) {
    // SQLite opens a real file, so this test needs a tree on disk.
    DiskSessionTree tree;
    const std::string data = tree.file(".local/share/opencode");
    // Database times are in milliseconds and listings in seconds: 1736000300000 is expected as
    // 1736000300.
    make_sqlite_database(data + "/opencode.db",
                         "CREATE TABLE session(id, directory, time_created, time_updated, time_archived);"
                         "CREATE TABLE message(id, session_id);"
                         "INSERT INTO session VALUES('both','/work/app',1736000000000,1736000300000,NULL);"
                         "INSERT INTO message VALUES('m','both');");
    const auto write = [&](const std::string& relative, const std::string& content) {
        const std::string path = data + "/storage/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The unnamed stream is closed at the end of this statement, so the content is on disk
        // before a listing reads it.
        std::ofstream(path) << content;
    };
    // This copy claims a later update than the database row. The listing must still show
    // 1736000300 and the database path, which proves that the row wins and the session appears
    // once.
    write("session/p/both.json", R"({"id":"both","directory":"/work/app","time":{"updated":1736000900000}})");
    write("message/both/1.json", "{}");
    // Three fallbacks in one record: the id comes from the file name, "/work/./app/" matches
    // /work/app once normalized, and the unusable "updated" gives way to "created".
    write("session/p/ses_json.json", R"({"directory":"/work/./app/","time":{"updated":"x","created":1736000100000}})");
    write("message/ses_json/1.json", "{}");
    write("message/ses_json/2.json", "{}");
    // Not counted. The expected count of 2 comes from the .json files alone; their content is
    // "{}", so no role is involved.
    write("message/ses_json/3.txt", "{}");
    // Its only message file has an upper-case extension, so the session counts as empty and is not
    // listed.
    write("session/p/upper.json", R"({"id":"upper","directory":"/work/app"})");
    write("message/upper/1.JSON", "{}");
    // Without a directory it belongs to no project and appears only when all projects are asked
    // for.
    write("session/p/nodir.json", R"({"id":"nodir"})");
    write("message/nodir/1.json", "{}");
    write("session/p/climb.json", R"({"id":"..","directory":"/work/app"})");
    write("message/1.json", "{}");
    // Session records are read one folder below session/, so one lying directly in it is not
    // listed, even for "*".
    write("session/top.json", R"({"id":"top","directory":"/work/app"})");
    write("message/top/1.json", "{}");

    const auto listing = discover_opencode_sessions(tree.io(), "/work/app", std::nullopt);
    ASSERT_EQ(session_ids(listing), (std::vector<std::string>{"both", "ses_json"}));
    EXPECT_EQ(listing[0].path, data + "/opencode.db");
    EXPECT_EQ(listing[0].updated_at, 1736000300);
    EXPECT_EQ(listing[1].path, data + "/storage/session/p/ses_json.json");
    EXPECT_EQ(listing[1].updated_at, 1736000100);
    EXPECT_EQ(listing[1].user_message_count, 2u);
    EXPECT_EQ(listing[1].file_modified_at, file_modified_seconds(tree.fs, listing[1].path));

    // "nodir" leads because it has no time of its own and takes that of its file, written during
    // this run, which is newer than the fixed times of the other two.
    EXPECT_EQ(session_ids(discover_opencode_sessions(tree.io(), "*", std::nullopt)),
              (std::vector<std::string>{"nodir", "both", "ses_json"}));
    EXPECT_EQ(session_ids(discover_opencode_sessions(tree.io(), "", std::string("ses_json"))),
              (std::vector<std::string>{"ses_json"}));

    // The variable points to a folder that is never created, and the result stays the same: the
    // data folder under the home is still searched.
    tree.env.set("XDG_DATA_HOME", tree.file("elsewhere"));
    DiscoveryRequest request;
    request.project = "/work/app";
    request.mode = "all";
    const auto found = ok_value(discover_sessions(tree.io(), "opencode", request));
    EXPECT_EQ(session_ids(found), (std::vector<std::string>{"both", "ses_json"}));

}

TEST(OpenCodeDiscovery, ListsTheStorageOfAnInMemoryHome) {
    OpencodeTree tree;
    // The record holds no times, so both listed times must come from the file's own, given here in
    // nanoseconds.
    tree.fs.add_file(kStorage + "/session/p/a.json", R"({"id":"a"})", 1'736'000'000 * kSecond);
    tree.message("a", "1.json", "{}");
    const auto listing = discover_opencode_sessions(tree.io(), "", std::nullopt);
    ASSERT_EQ(session_ids(listing), (std::vector<std::string>{"a"}));
    EXPECT_EQ(listing[0].updated_at, 1736000000);
    EXPECT_EQ(listing[0].file_modified_at, 1736000000);
}

// The JSON storage sample under a home's data folder, with a database that holds one of its sessions
// too: the probe previews what a sync would import.
TEST(OpenCodeDiscovery, PreviewsTheSampleStorageBesideADatabase) {
    DiskSessionTree tree;
    const std::string data = tree.file(".local/share/opencode");
    // The recursive copy creates "storage" itself but not the folders above it.
    std::filesystem::create_directories(data);
    std::filesystem::copy(kFixtures + "/storage_v2", data + "/storage", std::filesystem::copy_options::recursive);
    // Previewing reads whole sessions, so this schema also has the part table and the data columns
    // that the plain listing test leaves out.
    make_sqlite_database(
        data + "/opencode.db",
        "CREATE TABLE session(id, project_id, directory, title, version, time_created, time_updated, time_archived);"
        "CREATE TABLE message(id, session_id, data, time_created);"
        "CREATE TABLE part(id, message_id, session_id, data);"
        "INSERT INTO session VALUES('s_stage0_small','proj_test','/tmp/repo','From the database','1.4.0',"
        "1730000000000,1730000900000,NULL);"
        "INSERT INTO message VALUES('m1','s_stage0_small','{\"role\":\"user\"}',1730000001000);"
        "INSERT INTO part VALUES('p1','m1','s_stage0_small','{\"type\":\"text\",\"text\":\"Hello\"}');");
    // Any error output fails the check, and output that is not JSON makes the parse throw. The
    // exit code is returned for the caller to compare.
    const auto run = [&](const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        test::ProbeIo io{tree.fs, tree.env, out, err};
        const int code = test::run_session_probe(args, io);
        EXPECT_EQ(err.str(), "");
        return std::make_pair(code, Json::parse(out.str()));
    };
    const auto [previewed, previews] = run({"preview", "opencode", "__all__"});
    EXPECT_EQ(previewed, 0);
    // The title and the single message show that the small session came from the database,
    // although the storage holds it too. The large one exists only in the storage.
    EXPECT_EQ(previews.dump(),
              R"([{"thread_id":"opencode-s_stage0_small","title":"From the database","messages":1},)"
              R"({"thread_id":"opencode-s_stage0_large","title":"OpenCode Large","messages":4}])");
    const auto [listed, listing] = run({"list", "opencode", "/tmp/large"});
    EXPECT_EQ(listed, 0);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["path"], data + "/storage/session/proj_test/ses_s_stage0_large.json");
    EXPECT_EQ(listing[0]["updated_at"], 1730000109);
    // The same number as the messages previewed above: for storage sessions this field counts
    // message files, whatever their role.
    EXPECT_EQ(listing[0]["user_message_count"], 4);
}

}  // namespace
}  // namespace tolv::sessions
