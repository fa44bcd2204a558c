/*
 * Checks that MiMo Code sessions are read from SQLite databases and that those databases are
 * found. Each test builds real database files in a DiskSessionTree, whose folder also stands in
 * for the home directory "~", and then calls the parser or the discovery on them. Sessions get
 * chosen update times so that the newest-first order of a listing can be told from the order in
 * which databases were read. Paths are compared along with ids where the same session sits in two
 * databases.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "sessions/discover_sessions.h"
#include "sessions/mimo_code/mimo_code.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"

namespace tolv::sessions {
namespace {

// A MiMo Code database holding the given sessions, each with one user message; `updated` in ms.
void make_mimo_database(const std::string& path, const std::vector<std::pair<std::string, std::int64_t>>& sessions) {
    // The columns have no declared types. Ids are pasted into the SQL and JSON text unescaped, so
    // they must not hold quotes.
    std::string sql =
        "CREATE TABLE session(id, project_id, directory, title, version, time_created, time_updated, time_archived);"
        "CREATE TABLE message(id, session_id, data, time_created);"
        "CREATE TABLE part(id, message_id, session_id, data);";
    for (const auto& [id, updated] : sessions) {
        // One time serves as created, updated and message time, so a listing and an import agree
        // on it.
        const std::string time = std::to_string(updated);
        // The title is NULL, so an import has to take it from the first user message, as in "Hello
        // from ses_1".
        sql += "INSERT INTO session VALUES('" + id + "','p','/work/app',NULL,'0.3'," + time + "," + time + ",NULL);";
        sql += "INSERT INTO message VALUES('m_" + id + "','" + id + R"(','{"role":"user"}',)" + time + ");";
        sql += "INSERT INTO part VALUES('p','m_" + id + "','" + id + R"(','{"type":"text","text":"Hello from )" + id +
               R"("}');)";
    }
    make_sqlite_database(path, sql);
}

struct Listed {
    std::string id;
    std::string path;
};

std::vector<Listed> listed(const std::vector<DiscoveredSession>& listing) {
    std::vector<Listed> out;
    for (const DiscoveredSession& entry : listing) {
        out.push_back({entry.session_id, entry.path});
    }
    return out;
}

// Matches both fields at once, so a session listed with the right id but from the wrong database
// fails. The struct's fields are std::string, so literals are compared by content.
MATCHER_P2(IsListed, id, path, "") {
    return arg.id == id && arg.path == path;
}

TEST(MimoCodeReader, ChecksTheExtensionBeforeTheSessionId) {
    DiskSessionTree tree;
    // The mixed-case extension is deliberate input: the parser accepts it without regard to case.
    const std::string db = tree.file("mimocode.SQLite3");
    make_mimo_database(db, {{"ses_1", 1736000000000}});
    const auto session = ok_value(parse_session(tree.io(), "mimo-code", ParseRequest{db, false, std::string("ses_1")}));
    EXPECT_EQ(session.thread_id, "mimo-code-ses_1");
    EXPECT_EQ(session.source, "mimo-code");
    EXPECT_EQ(session.title, "Hello from ses_1");
    EXPECT_EQ(session.metadata.get()["source_app"], "mimo-code");
    EXPECT_EQ(session.metadata.get()["version"], "0.3");

    // No session id is given either, yet the message is about the file, which shows that the
    // extension is checked first. ".db" is a bare name without an extension, and "mimocode.db-wal"
    // ends in a different one.
    for (const std::string path : {"mimocode", ".db", "mimocode.db-wal", "sessions.json"}) {
        EXPECT_EQ(error_value(parse_mimocode_session(tree.io(), path, std::nullopt)).message,
                  "MiMo Code import requires mimocode.db")
            << path;
    }
    // This file does not exist, so the missing session id must be reported before any attempt to
    // open it.
    EXPECT_EQ(error_value(parse_mimocode_session(tree.io(), "/x/MIMOCODE.DB", std::nullopt)).message,
              "MiMo Code SQLite import requires a session_id");
    EXPECT_EQ(error_value(parse_mimocode_session(tree.io(), db, std::string("ses_2"))).message,
              "Session not found in MiMo Code Session database: ses_2");
    EXPECT_EQ(error_value(parse_mimocode_session(tree.io(), tree.file("gone.db"), std::string("ses_1"))).message,
              "Failed to connect to MiMo Code Session database: " + tree.file("gone.db"));
}

TEST(MimoCodeDiscovery, ListsEveryDatabaseOfARootOnceBySessionId) {
    DiskSessionTree tree;
    const std::string root = tree.file(".local/share/mimocode");
    // "shared" is in two databases, and its copy here is the older one: 1736000100 against
    // 1736000900 seconds.
    make_mimo_database(root + "/mimocode.db", {{"shared", 1736000100000}, {"main", 1736000000000}});
    make_mimo_database(root + "/mimocode-old.db", {{"shared", 1736000900000}, {"old", 1736000200000}});
    // Neither this nor the next database is listed, because discovery matches the file name by
    // case, unlike the parser. The two names differ only in case, so the test needs a disk that
    // tells them apart.
    make_mimo_database(root + "/Mimocode-1.db", {{"capital", 1736000300000}});
    make_mimo_database(root + "/mimocode-1.DB", {{"upper_ext", 1736000300000}});

    const auto listing = discover_mimocode_sessions(tree.io(), "__all__", std::nullopt, {});
    // The copy in mimocode.db wins although the other is newer, so "shared" sorts by 1736000100
    // and falls behind "old" at 1736000200.
    EXPECT_THAT(listed(listing), testing::ElementsAre(IsListed("old", root + "/mimocode-old.db"),
                                                      IsListed("shared", root + "/mimocode.db"),
                                                      IsListed("main", root + "/mimocode.db")));
    EXPECT_EQ(listing[0].updated_at, 1736000200);

    DiscoveryRequest request;
    request.project = "/work/app";
    request.session_id = "main";
    const auto one = ok_value(discover_sessions(tree.io(), "mimo-code", request));
    // Stops the test here on a mismatch, since one[0] is used below.
    ASSERT_EQ(session_ids(one), (std::vector<std::string>{"main"}));
    // A listed path and id must be enough to import the session again.
    const auto imported =
        ok_value(import_session_file(tree.io(), "mimo-code", ParseRequest{one[0].path, false, one[0].session_id}, false));
    EXPECT_EQ(imported.thread_id, "mimo-code-main");
    EXPECT_EQ(imported.metadata.get()["source_time_basis"], "message_timestamp");
}

TEST(MimoCodeDiscovery, FindsRootsInTheEnvironmentUnlessRootsAreGiven) {
    DiskSessionTree tree;
    // Update times fall from home_data to xdg, in the order the first listing expects. The app,
    // explicit and one.sqlite databases are in no place that the variables point to.
    make_mimo_database(tree.file("mimo/data/mimocode.db"), {{"home_data", 1736000600000}});
    make_mimo_database(tree.file("mimo/mimocode.db"), {{"home_root", 1736000500000}});
    make_mimo_database(tree.file("datadir/data/mimocode/mimocode.db"), {{"data_dir", 1736000400000}});
    make_mimo_database(tree.file("xdg/mimocode/mimocode.db"), {{"xdg", 1736000300000}});
    make_mimo_database(tree.file("app/mimocode.db"), {{"beside_storage", 1736000900000}});
    std::filesystem::create_directories(tree.file("app/storage"));
    make_mimo_database(tree.file("explicit/archive.db/mimocode.db"), {{"in_folder", 1736000800000}});
    make_mimo_database(tree.file("one.sqlite"), {{"direct", 1736000700000}});

    // The "~" is expanded and the trailing space dropped; this one variable leads to both
    // mimo/data and mimo itself.
    tree.env.set("MIMOCODE_HOME", "~/mimo ");
    tree.env.set("MIMOCODE_DATA_DIR", tree.file("datadir"));
    tree.env.set("XDG_DATA_HOME", tree.file("xdg"));
    EXPECT_EQ(session_ids(discover_mimocode_sessions(tree.io(), "", std::nullopt, {})),
              (std::vector<std::string>{"home_data", "home_root", "data_dir", "xdg"}));

    // The same database through a link is listed once.
    std::filesystem::create_directory_symlink(tree.file("xdg/mimocode"), tree.file("xdg_link"));
    // Given roots replace the environment, so home_data is gone and xdg is here only because its
    // folder is named. A storage folder leads to the database beside it, a folder called
    // archive.db is still searched as a folder, and a missing root adds nothing.
    const std::vector<std::string> roots = {"~/app/storage", tree.file("explicit/archive.db"), "~/one.sqlite",
                                            tree.file("xdg/mimocode"), tree.file("xdg_link"), tree.file("missing")};
    EXPECT_EQ(session_ids(discover_mimocode_sessions(tree.io(), "", std::nullopt, roots)),
              (std::vector<std::string>{"beside_storage", "in_folder", "direct", "xdg"}));
}

}  // namespace
}  // namespace tolv::sessions
