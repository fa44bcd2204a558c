/*
 * Checks how OpenCode sessions are read and listed from a SQLite database. Each test writes a
 * schema and rows into a fresh file, then compares the parsed session, the error message or the
 * listing with the expected one. Rows are made irregular on purpose, with NULLs, text in time
 * columns, broken JSON and repeated ids, to fix which rows are dropped and which fall back to
 * another value. The listing tests also share a set of ids already seen, which the calls both read
 * and extend.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "sessions/opencode/opencode.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"

namespace tolv::sessions {
namespace {

// Columns without declared types, so a test can store any kind of value in any of them.
constexpr std::string_view kSchema =
    "CREATE TABLE session(id, project_id, directory, title, version, time_created, time_updated, time_archived);"
    "CREATE TABLE message(id, session_id, data, time_created);"
    "CREATE TABLE part(id, message_id, session_id, data);";

// Returns a quoted SQL literal holding JSON, ready to be pasted into VALUES. The argument is not
// escaped, so it must have no quotes of either kind.
std::string user_data(std::string_view role) {
    return R"('{"role":")" + std::string(role) + R"("}')";
}

// Follows the same rule as user_data: the result is a whole SQL literal and the text must be free
// of quotes and backslashes.
std::string text_part(std::string_view text) {
    return R"('{"type":"text","text":")" + std::string(text) + R"("}')";
}

TEST(OpenCodeDatabase, ReadsMessagesInTimeOrderWithTheirPartsByPartId) {
    DiskSessionTree tree;
    const std::string db = tree.file("opencode.db");
    // Rows are ordered by the stored time value, as SQLite sorts it: NULL first, then numbers,
    // then text. Seconds such as 1736000003.5 therefore come before milliseconds such as
    // 1736000001000, although they name a later moment. The row without an id takes the part whose
    // message_id is NULL.
    make_sqlite_database(
        db, std::string(kSchema) +
                "INSERT INTO session VALUES('ses_1','proj','/work/app','New session - 2025-01-01T10:00:00','1.2.0',"
                "1736000000000,1736000005000,NULL);"
                // Out of time order in the table; the assistant's parts out of id order.
                "INSERT INTO message VALUES('m2','ses_1'," + user_data("assistant") + ",1736000002000);"
                "INSERT INTO message VALUES('m1','ses_1'," + user_data("user") + ",1736000001000);"
                "INSERT INTO message VALUES('m0','ses_1'," + user_data("system") + ",NULL);"
                "INSERT INTO message VALUES('m3','ses_1'," + user_data("User") + ",1736000003.5);"
                "INSERT INTO message VALUES(NULL,'ses_1'," + user_data("assistant") + ",1736000004);"
                "INSERT INTO message VALUES('m5','ses_1'," + user_data("user") + ",'yesterday');"
                "INSERT INTO message VALUES('m6','ses_1','not json',1736000006000);"
                "INSERT INTO message VALUES('m7','ses_1'," + user_data("assistant") + ",1736000007000);"
                "INSERT INTO message VALUES('mx','other'," + user_data("user") + ",1736000000000);"
                "INSERT INTO part VALUES('p2','m2','ses_1'," + text_part("second") + ");"
                "INSERT INTO part VALUES('p1','m2','ses_1'," + text_part("first") + ");"
                "INSERT INTO part VALUES('p3','m2','ses_1','[1,2]');"
                "INSERT INTO part VALUES('p4','m2','ses_1','not json');"
                "INSERT INTO part VALUES('p5','m2','ses_1',NULL);"
                "INSERT INTO part VALUES('p1','m1','ses_1'," + text_part("  Fix the build  ") + ");"
                "INSERT INTO part VALUES('p1','m0','ses_1'," + text_part("You are helpful") + ");"
                "INSERT INTO part VALUES('p1','m3','ses_1'," + text_part("Capital") + ");"
                "INSERT INTO part VALUES('p1',NULL,'ses_1'," + text_part("orphan") + ");"
                "INSERT INTO part VALUES('p1','m5','ses_1'," + text_part("text time") + ");"
                "INSERT INTO part VALUES('p1','m7','ses_1','{\"type\":\"step-start\"}');"
                "INSERT INTO part VALUES('p9','m1','other'," + text_part("elsewhere") + ");");

    const auto session =
        ok_value(parse_session(tree.io(), "opencode", ParseRequest{db, false, std::string("ses_1")}));
    EXPECT_EQ(session.thread_id, "opencode-ses_1");
    // The stored "New session - " title is a placeholder, so the first real user message, trimmed,
    // replaces it. "Capital" comes earlier, but its role "User" does not count as user.
    EXPECT_EQ(session.title, "Fix the build");
    EXPECT_EQ(session.source, "opencode");
    EXPECT_EQ(session.workspace, "/work/app");
    // The project_id goes to the metadata only and does not fill the project.
    EXPECT_EQ(session.project, std::nullopt);
    const Json messages = session.messages;
    // m5 is left out for its text time, m6 for its broken data and m7 because a step-start part
    // has no text. The parts p3, p4 and p5 of m2 add nothing, and p9 belongs to another session.
    // The fraction in 1736000003.5 is dropped, giving 14:13:23, and roles other than exact user or
    // assistant are marked as scaffolding.
    EXPECT_EQ(messages.dump(),
              R"([{"role":"system","content":"You are helpful","timestamp":null,"_scaffold":true},)"
              R"({"role":"User","content":"Capital","timestamp":"2025-01-04T14:13:23","_scaffold":true},)"
              R"({"role":"assistant","content":"orphan","timestamp":"2025-01-04T14:13:24"},)"
              R"({"role":"user","content":"Fix the build","timestamp":"2025-01-04T14:13:21"},)"
              R"({"role":"assistant","content":"first\nsecond","timestamp":"2025-01-04T14:13:22"}])");
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"ses_1","project_id":"proj","directory":"/work/app","version":"1.2.0",)"
              R"("storage":"sqlite","source_app":"opencode","original_file_path":")" + db + R"("})");
}

// Message rows that repeat an id take no parts: a message's parts are rendered once, for the first
// row of its id, so thousands of repeated rows cost no more than the rows themselves (both
// applications that keep this schema).
TEST(OpenCodeDatabase, PartsGoToTheFirstRowOfTheirMessageIdOnly) {
    struct Case {
        std::string client;
        std::string file;
    };
    // The file name changes with the client, while the schema and the expected messages stay the
    // same.
    for (const Case& c : {Case{"opencode", "opencode.db"}, Case{"mimo-code", "mimocode.db"}}) {
        DiskSessionTree tree;
        const std::string db = tree.file(c.file);
        std::string sql = std::string(kSchema) +
                          "INSERT INTO session VALUES('s','p','/w','T','1',1736000000000,NULL,NULL);"
                          "INSERT INTO message VALUES('m2','s'," + user_data("assistant") + ",1736000009000);"
                          "INSERT INTO part VALUES('p1','m1','s'," + text_part("ask") + ");"
                          "INSERT INTO part VALUES('p2','m1','s'," + text_part("again") + ");"
                          "INSERT INTO part VALUES('p1','m2','s'," + text_part("answer") + ");";
        // Fifty rows share the id m1, from 1736000001000 to 1736000050000. The first takes both
        // parts; the other 49 have no content and so give no message, whether they sort before or
        // after m2 at 1736000009000.
        for (int row = 1; row <= 50; ++row) {
            sql += "INSERT INTO message VALUES('m1','s'," + user_data("user") + "," +
                   std::to_string(1736000000000 + row * 1000) + ");";
        }
        make_sqlite_database(db, sql);
        const auto session = ok_value(parse_session(tree.io(), c.client, ParseRequest{db, false, std::string("s")}));
        EXPECT_EQ(Json(session.messages).dump(),
                  R"([{"role":"user","content":"ask\nagain","timestamp":"2025-01-04T14:13:21"},)"
                  R"({"role":"assistant","content":"answer","timestamp":"2025-01-04T14:13:29"}])")
            << c.client;
    }
}

TEST(OpenCodeDatabase, TakesTheTitleByTheFirstRuleThatHolds) {
    // The title is pasted into the statement as it stands, so it carries its own quotes or is the
    // word NULL.
    struct Case {
        std::string title;  // SQL literal
        std::string first_user;
        std::string expected;
    };
    const std::string long_prompt(70, 'w');
    // Placeholder titles are matched by case, so the lower-case "new session - x" is kept while
    // "Child session - 2" gives way to the prompt. An empty title counts as missing, but one of
    // three spaces does not. A 70-character prompt is cut to 60 plus "...", and a prompt starting
    // "You are a" is not used, which leaves the default name.
    const Case cases[] = {
        {"'new session - x'", "Prompt", "new session - x"},
        {"'Child session - 2'", "Prompt", "Prompt"},
        {"''", "Prompt", "Prompt"},
        {"'   '", "Prompt", "   "},
        {"NULL", long_prompt, std::string(60, 'w') + "..."},
        {"NULL", "You are a helper", "OpenCode Session"},
    };
    for (const Case& c : cases) {
        DiskSessionTree tree;
        const std::string db = tree.file("opencode.db");
        make_sqlite_database(db, std::string(kSchema) + "INSERT INTO session VALUES('s','p',NULL," + c.title +
                                     ",NULL,1,1,NULL);"
                                     "INSERT INTO message VALUES('m1','s'," + user_data("user") + ",1);"
                                     "INSERT INTO part VALUES('p','m1','s'," + text_part(c.first_user) + ");");
        // Calls the database reader directly; the last argument is the name that the final case
        // falls back to.
        const auto session = ok_value(parse_opencode_sqlite_session(tree.io(), db, "s", "opencode", "opencode",
                                                                    "OpenCode Session"));
        EXPECT_EQ(session.title, c.expected) << c.title;
        // The NULL directory leaves the workspace unset, while the metadata reads as null.
        EXPECT_EQ(session.workspace, std::nullopt);
        EXPECT_EQ(session.metadata.get()["directory"], nullptr);
        EXPECT_EQ(session.metadata.get()["version"], nullptr);
    }
}

TEST(OpenCodeDatabase, ReportsEachFailureWithItsMessage) {
    struct Case {
        std::string sql;
        std::string message;
    };
    const std::string session_row = "INSERT INTO session VALUES('s','p','/w','T','1',1,1,NULL);";
    // A session row with a number as version or text as created time is treated as not found, just
    // like a missing row or table. The two schemas without time_updated and time_archived still
    // get past the session lookup and fail at the one table each lacks. In the last case a message
    // exists but has no parts, so nothing valid remains.
    const Case cases[] = {
        {std::string(kSchema), "Session not found in OpenCode Session database: s"},
        {std::string(kSchema) + "INSERT INTO session VALUES('s','p','/w','T',5,1,1,NULL);",
         "Session not found in OpenCode Session database: s"},
        {std::string(kSchema) + "INSERT INTO session VALUES('s','p','/w','T','1','noon',1,NULL);",
         "Session not found in OpenCode Session database: s"},
        {"CREATE TABLE message(id);", "Session not found in OpenCode Session database: s"},
        {"CREATE TABLE session(id, project_id, directory, title, version, time_created);"
         "CREATE TABLE message(id, session_id, data, time_created);"
         "INSERT INTO session VALUES('s','p','/w','T','1',1);",
         "Failed to read parts"},
        {"CREATE TABLE session(id, project_id, directory, title, version, time_created);"
         "CREATE TABLE part(id, message_id, session_id, data);"
         "INSERT INTO session VALUES('s','p','/w','T','1',1);",
         "Failed to read messages"},
        {std::string(kSchema) + session_row + "INSERT INTO message VALUES('m','s'," + user_data("user") + ",1);",
         "No valid user/assistant messages found in OpenCode Session session"},
    };
    for (const Case& c : cases) {
        DiskSessionTree tree;
        const std::string db = tree.file("opencode.db");
        make_sqlite_database(db, c.sql);
        // The file keeps its .db name in every case, so the request goes to the SQLite reader and
        // the outcome depends on the SQL alone.
        const SessionError error =
            error_value(parse_session(tree.io(), "opencode", ParseRequest{db, false, std::string("s")}));
        EXPECT_EQ(error.message, c.message) << c.sql;
        EXPECT_EQ(error.hint, std::nullopt);
    }
    DiskSessionTree tree;
    // The folder is missing too, and the upper-case extension is still taken as a database.
    const std::string missing = tree.file("gone/opencode.DB");
    EXPECT_EQ(error_value(parse_session(tree.io(), "opencode", ParseRequest{missing, false, std::string("s")})).message,
              "Failed to connect to OpenCode Session database: " + missing);
    // The same missing file now gives the session id message, so that check comes before opening.
    EXPECT_EQ(error_value(parse_session(tree.io(), "opencode", ParseRequest{missing, false, std::nullopt})).message,
              "OpenCode SQLite import requires a session_id");
}

TEST(OpenCodeDatabaseListing, ListsLiveSessionsWithMessagesInOneQuery) {
    DiskSessionTree tree;
    const std::string db = tree.file("opencode.db");
    // Times mix milliseconds, seconds, zero, NULL and text. The "archived", "empty" and "bad_time"
    // sessions must stay out: the first has an archive time, the second has no message, and the
    // third has text as its update time. Message data is NULL throughout, so the listing cannot
    // depend on roles.
    make_sqlite_database(
        db, std::string(kSchema) +
                "INSERT INTO session VALUES('ms','p','/work/./app',NULL,NULL,1736000000000,1736000100000,NULL);"
                "INSERT INTO session VALUES('created_only','p','/work/app/',NULL,NULL,1736000050000,NULL,NULL);"
                "INSERT INTO session VALUES('zero','p','/work/app',NULL,NULL,1736000060,0,NULL);"
                "INSERT INTO session VALUES('no_times','p',NULL,NULL,NULL,NULL,NULL,NULL);"
                "INSERT INTO session VALUES('archived','p','/work/app',NULL,NULL,1,1736000200000,1736000300000);"
                "INSERT INTO session VALUES('empty','p','/work/app',NULL,NULL,1,1736000400000,NULL);"
                "INSERT INTO session VALUES('bad_time','p','/work/app',NULL,NULL,1,'noon',NULL);"
                "INSERT INTO session VALUES('other','p','/elsewhere',NULL,NULL,1,1736000500000,NULL);"
                "INSERT INTO message VALUES('a','ms',NULL,NULL);"
                "INSERT INTO message VALUES('b','ms',NULL,NULL);"
                "INSERT INTO message VALUES('c','created_only',NULL,NULL);"
                "INSERT INTO message VALUES('d','zero',NULL,NULL);"
                "INSERT INTO message VALUES('e','no_times',NULL,NULL);"
                "INSERT INTO message VALUES('f','archived',NULL,NULL);"
                "INSERT INTO message VALUES('g','bad_time',NULL,NULL);"
                "INSERT INTO message VALUES('h','other',NULL,NULL);");
    // Asserted to be above zero, so that the comparison below cannot pass on a failed lookup.
    const double modified = file_modified_seconds(tree.fs, db);
    ASSERT_GT(modified, 0);

    TextSet seen;
    const auto all = list_opencode_sqlite_sessions(tree.io(), db, "__all__", std::nullopt, seen);
    // The order is by time in seconds, after conversion: "zero" at 1736000060 comes before
    // "created_only" at 1736000050, although the latter is stored as the far larger 1736000050000.
    EXPECT_EQ(session_ids(all), (std::vector<std::string>{"other", "ms", "zero", "created_only", "no_times"}));
    // The set is filled with just the ids that were listed, not with those that were left out.
    EXPECT_EQ(seen, (TextSet{"other", "ms", "zero", "created_only", "no_times"}));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1].path, db);
    EXPECT_EQ(all[1].updated_at, 1736000100);
    // Both messages are counted as user messages and none as assistant, since the roles are not
    // read here.
    EXPECT_EQ(all[1].user_message_count, 2u);
    EXPECT_EQ(all[1].assistant_message_count, 0u);
    EXPECT_EQ(all[1].file_modified_at, modified);
    EXPECT_EQ(all[1].project_path, std::nullopt);
    // An update time of 0 counts as missing, so the created time is used, as it is for the NULL of
    // "created_only". With neither, the result is 0.
    EXPECT_EQ(all[2].updated_at, 1736000060);
    EXPECT_EQ(all[3].updated_at, 1736000050);
    EXPECT_EQ(all[4].updated_at, 0);

    TextSet fresh;
    // Paths are compared in normal form: "/work/./app" and "/work/app/" both match "/work/app".
    EXPECT_EQ(session_ids(list_opencode_sqlite_sessions(tree.io(), db, "/work/app", std::nullopt, fresh)),
              (std::vector<std::string>{"ms", "zero", "created_only"}));
    // Without this, ids listed by the previous call would be skipped as already seen. The "."
    // query finds the session whose directory is NULL.
    fresh.clear();
    EXPECT_EQ(session_ids(list_opencode_sqlite_sessions(tree.io(), db, ".", std::nullopt, fresh)),
              (std::vector<std::string>{"no_times"}));
    fresh.clear();
    // The word for all projects is matched by case, so "__ALL__" is taken as a path that no
    // session has.
    EXPECT_TRUE(list_opencode_sqlite_sessions(tree.io(), db, "__ALL__", std::nullopt, fresh).empty());
    // Asking for a session by its id does not bring back an archived one.
    EXPECT_TRUE(list_opencode_sqlite_sessions(tree.io(), db, "", std::string("archived"), fresh).empty());
    // This call adds "ms" to the set, which is deliberately not cleared, so that the same call
    // below returns nothing.
    EXPECT_EQ(session_ids(list_opencode_sqlite_sessions(tree.io(), db, "*", std::string("ms"), fresh)),
              (std::vector<std::string>{"ms"}));
    // Already listed from another database.
    EXPECT_TRUE(list_opencode_sqlite_sessions(tree.io(), db, "*", std::string("ms"), fresh).empty());

    const std::string not_a_database = tree.file("notes.db");
    make_sqlite_database(tree.file("unused.db"), "CREATE TABLE t(x);");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the listing reads it.
    std::ofstream(not_a_database) << "plain text, not a database";
    // A file that is not a database, a database without the session tables and a missing file each
    // give an empty list, not an error. The set holds only "ms" by now, so it is not what empties
    // them.
    EXPECT_TRUE(list_opencode_sqlite_sessions(tree.io(), not_a_database, "", std::nullopt, fresh).empty());
    EXPECT_TRUE(list_opencode_sqlite_sessions(tree.io(), tree.file("unused.db"), "", std::nullopt, fresh).empty());
    EXPECT_TRUE(list_opencode_sqlite_sessions(tree.io(), tree.file("missing.db"), "", std::nullopt, fresh).empty());
}

}  // namespace
}  // namespace tolv::sessions
