/*
 * Tests how session files made of linked JSON lines are read and found for two applications, Pi
 * and OMP. Small builders write header and message lines into an in-memory file system. The tests
 * then go from the inside out: choosing the active branch by parent links, converting single
 * entries to messages, parsing whole files, and listing files under the search roots. Both
 * applications go through the same functions, and the client passed in decides the label in the
 * text and the prefix of ids and metadata keys. Several results are compared as dumped JSON text,
 * which checks key order as well as values.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "sessions/pi/pi.h"
#include "sessions/session_test_support.h"
#include "support/imported_messages.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

using test::role_and_content;

// Puts the home folder at /home/ann, which "~" and the default session roots resolve against in
// the discovery tests. The OMP cases use this tree as well.
struct PiTree : SessionTree {
    PiTree() : SessionTree("/home/ann") {}
};

// Pastes its arguments into the JSON without escaping, so they must hold no quotes or backslashes.
// The line ends with a newline, which lets callers build a file by adding calls together.
std::string header(std::string_view id, std::string_view cwd, std::string_view timestamp = "2025-01-01T00:00:00Z") {
    return R"({"type":"session","id":")" + std::string(id) + R"(","cwd":")" + std::string(cwd) +
           R"(","timestamp":")" + std::string(timestamp) + "\"}\n";
}

// The text goes through Json, which quotes and escapes it; id, parent and role are pasted in as
// they are. An empty parent is written as "parentId":"" rather than left out, and as it names no
// entry in these tests, it marks the start of a branch. For the bashExecution role the text lands
// in content, so command and output stay absent.
std::string message(std::string_view id, std::string_view parent, std::string_view role, std::string_view text) {
    return R"({"type":"message","id":")" + std::string(id) + R"(","parentId":")" + std::string(parent) +
           R"(","message":{"role":")" + std::string(role) + R"(","content":)" + Json(std::string(text)).dump() + "}}\n";
}

// The entries of the lines, linked as the reader links them, and the lines themselves.
struct LinkedEntries {
    // The two vectors run in parallel: entry i was read from line i. The branch is computed as
    // indices into entries, and branch_ids uses the same indices on lines, so both must grow
    // together.
    std::vector<SessionTreeEntry> entries;
    std::vector<std::string> lines;
};

// Every line has to be complete JSON, since Json::parse throws on a blank or broken one. A last
// line without a newline is still returned by getline, which the cases below depend on.
LinkedEntries linked_entries(const std::string& lines) {
    LinkedEntries linked;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const Json value = Json::parse(line);
        // The reference points into the vector and may dangle after the next emplace_back, so the
        // entry is filled within this one pass of the loop.
        SessionTreeEntry& entry = linked.entries.emplace_back();
        // A missing or non-string id leaves the field at its default instead of throwing, which is
        // how the cases without ids are expressed. The parent is treated the same way.
        if (value.contains("id") && value["id"].is_string()) {
            entry.id = value["id"].get<std::string>();
        }
        if (value.contains("parentId") && value["parentId"].is_string()) {
            entry.parent = value["parentId"].get<std::string>();
        }
        linked.lines.push_back(line);
    }
    return linked;
}

// Turns the chosen indices into short labels made of the id, or "#" when the key is absent,
// followed by the optional "n" text. So {"id":"a","n":"2"} gives "a2", {"n":"1"} gives "#1", and
// {"id":"","n":"2"} gives just "2". The "n" part is what tells two entries with the same id apart.
std::vector<std::string> branch_ids(const std::string& lines) {
    const LinkedEntries linked = linked_entries(lines);
    std::vector<std::string> ids;
    for (const std::size_t at : session_tree_active_branch(linked.entries)) {
        const Json entry = Json::parse(linked.lines[at]);
        ids.push_back(entry.value("id", std::string("#")) + entry.value("n", std::string()));
    }
    return ids;
}

// The walk goes from the leaf up through the parents, while the result reads from the root down to
// the leaf.
TEST(SessionTreeBranch, FollowsParentsFromTheLastEntryWithAnId) {
    struct Case {
        std::string lines;
        std::vector<std::string> ids;
    };
    // In the second case the last entry with an id is "d", whose parent is "a", so the branch is
    // a, d; "b" and "c" drop out even though the id-less "x" after them points at "c". In the
    // cycle the walk goes from "b" to "a" and stops when it meets "b" again. In the last case an
    // empty id counts as no id, so there is no leaf to start from and both entries are kept.
    const Case cases[] = {
        // The third entry hangs on the first: the second is an abandoned branch.
        {R"({"id":"a"})" "\n" R"({"id":"b","parentId":"a"})" "\n" R"({"id":"c","parentId":"a"})", {"a", "c"}},
        // The leaf is the last entry with an id, even on an old branch; entries without ids take no part.
        {R"({"id":"a"})" "\n" R"({"id":"b","parentId":"a"})" "\n" R"({"id":"c","parentId":"b"})" "\n"
         R"({"id":"d","parentId":"a"})" "\n" R"({"n":"x","parentId":"c"})",
         {"a", "d"}},
        // A parent that names no entry starts the branch.
        {R"({"id":"a"})" "\n" R"({"id":"b","parentId":"zz"})", {"b"}},
        // A cycle: each entry once.
        {R"({"id":"a","parentId":"b"})" "\n" R"({"id":"b","parentId":"a"})", {"a", "b"}},
        // An id used twice: the later entry is the one a link reaches.
        {R"({"id":"a","n":"1"})" "\n" R"({"id":"a","n":"2"})" "\n" R"({"id":"b","parentId":"a"})", {"a2", "b"}},
        // No ids at all: every entry in order.
        {R"({"n":"1"})" "\n" R"({"id":"","n":"2"})", {"#1", "2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(branch_ids(c.lines), c.ids) << c.lines;
    }
}

// Covers the conversion of one entry on its own, without a file or a branch. The table checks role
// and text, and the two longer checks after it pin the ids, timestamp and metadata.
TEST(SessionTreeEntry, ConvertsEveryKindOfEntry) {
    struct Case {
        std::string entry;
        // A converted message has at least the ":" between role and content, so an empty string
        // here can stand for no message without being mistaken for one.
        std::string expected;  // role and content, or "" for no message
    };
    // Tool results and summaries become assistant messages, while shell runs become user messages.
    // Within a content list, parts are joined by newlines, the bare 7 adds nothing, and a tool
    // part without a name falls back to "tool". For shell runs the command " ls " is trimmed,
    // blank output turns into "(no output)", and the exit line appears for code 2 but not for 0 or
    // the fractional 2.5. Text that is blank after trimming gives no message.
    const Case cases[] = {
        {R"({"type":"compaction"})", "assistant:OMP compaction summary:"},
        {R"({"type":"branch_summary","summary":"  went left  "})", "assistant:OMP branch summary:\nwent left"},
        {R"({"type":"message","message":{"role":"toolResult","content":[{"type":"text","text":"ok"},{"type":"image"},7]}})",
         "assistant:ok\n[Image]"},
        {R"({"type":"message","message":{"role":"assistant","content":[{"type":"thinking"},{"type":"toolCall","tool":"grep"},{"type":"file","path":"/a"},{"content":"c"},{"type":"toolUse"}]}})",
         "assistant:[thinking]\n[Tool: grep]\n[File: /a]\nc\n[Tool: tool]"},
        {R"({"type":"message","message":{"role":"user","content":{"type":"file","filename":"a.png"}}})",
         "user:[File: a.png]"},
        {R"({"type":"message","message":{"role":"bashExecution","command":" ls ","output":" ","exitCode":2}})",
         "user:Ran `ls`\n```\n(no output)\n```\n\nCommand exited with code 2"},
        {R"({"type":"message","message":{"role":"bashExecution","command":"ls","output":"a","exitCode":0}})",
         "user:Ran `ls`\n```\na\n```"},
        {R"({"type":"message","message":{"role":"bashExecution","command":"ls","output":"a","exitCode":2.5}})",
         "user:Ran `ls`\n```\na\n```"},
        {R"({"type":"message","message":{"role":"branchSummary","summary":"s"}})", "assistant:OMP branch summary:\ns"},
        {R"({"type":"message","message":{"role":"compactionSummary"}})", "assistant:OMP compaction summary:"},
        {R"({"type":"message","message":{"role":"custom","content":"x"}})", ""},
        {R"({"type":"message","message":"x"})", ""},
        {R"({"type":"message","message":{"role":"user","content":"  "}})", ""},
        {R"({"type":"model_change"})", ""},
    };
    for (const Case& c : cases) {
        // The second argument is the entry's position, which matters when there is no usable id;
        // the table does not look at ids, so 0 serves throughout.
        const auto message = convert_session_tree_entry(Json::parse(c.entry), 0, kOmpClient);
        const std::string got =
            message ? message->role + ":" + message->content : "";
        EXPECT_EQ(got, c.expected) << c.entry;
    }
    // The external id uses the trimmed id, "omp-entry-a1", while omp_entry_id keeps the spaces as
    // stored. Position 3 is passed but does not show up, because the id takes precedence. The
    // numeric timestamp 1700000000 is read as seconds and written as 2023-11-14T22:13:20.
    const auto with_id = convert_session_tree_entry(
        Json::parse(R"({"type":"message","id":" a1 ","timestamp":1700000000,"message":{"role":"toolResult","content":"x"}})"),
        3, kOmpClient);
    // ASSERT stops the test here if there is no message, since the next line dereferences it.
    ASSERT_TRUE(with_id);
    EXPECT_EQ(Json(*with_id).dump(),
              R"({"role":"assistant","content":"x","timestamp":"2023-11-14T22:13:20","metadata":{"external_id":"omp-entry-a1",)"
              R"("omp_entry_id":" a1 ","omp_entry_type":"message","omp_message_role":"toolResult","source_app":"omp"}})");
    // Without an id the position takes its place, giving "pi-entry-3", and pi_entry_id is an
    // explicit null. There is no pi_message_role key, as a compaction entry carries no message to
    // take a role from.
    const auto without_id = convert_session_tree_entry(Json::parse(R"({"type":"compaction","summary":"s"})"), 3, kPiClient);
    ASSERT_TRUE(without_id);
    EXPECT_EQ(Json(*without_id).dump(),
              R"({"role":"assistant","content":"Pi compaction summary:\ns","timestamp":null,"metadata":{"external_id":"pi-entry-3",)"
              R"("pi_entry_id":null,"pi_entry_type":"compaction","source_app":"pi"}})");
}

// Runs a recorded session through parse_session, the entry point that picks the reader by client
// name, instead of calling the tree reader directly.
TEST(SessionTreeReader, ImportsTheActiveBranchOfTheSample) {
    PiTree tree;
    tree.fs.add_file("/s/as-small.jsonl", read_session_fixture("pi/as-small.jsonl"));
    const ImportedSession session = ok_value(parse_session(tree.io(), "pi", ParseRequest{"/s/as-small.jsonl"}));
    EXPECT_EQ(session.thread_id, "pi-019e19b4-eb48-746a-aa6b-8dfcfa37954b");
    EXPECT_EQ(session.title, "Read hello.py and summarize what it prints without editing files.");
    EXPECT_EQ(session.project, "project");
    EXPECT_EQ(session.workspace, "/tmp/as-agent-fixture/project");
    // Six messages come from eight entries on the branch, so two entries were counted but produced
    // no message.
    EXPECT_EQ(role_and_content(session.messages),
              (std::vector<std::string>{"user:Read hello.py and summarize what it prints without editing files.",
                                        "assistant:hello.py prints a fixture greeting.",
                                        "assistant:Pi compaction summary:\nhello.py prints a fixture greeting.",
                                        "user:Add one concise follow-up sentence.",
                                        "assistant:hello.py prints a fixture greeting.",
                                        "assistant:Pi compaction summary:\nhello.py prints a fixture greeting."}));
    EXPECT_EQ(session.messages[0].metadata_json().dump(),
              R"({"external_id":"pi-entry-30c6a75f","pi_entry_id":"30c6a75f","pi_entry_type":"message",)"
              R"("pi_message_role":"user","source_app":"pi"})");
    EXPECT_EQ(session.messages[0].timestamp, "2026-05-12T01:02:27.673Z");
    // The session id appears twice, once under the general key and once under the key with the
    // client prefix. Both counts are 8, so no entry of this sample lies off the active branch.
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"019e19b4-eb48-746a-aa6b-8dfcfa37954b","pi_session_id":"019e19b4-eb48-746a-aa6b-8dfcfa37954b",)"
              R"("timestamp":"2026-05-12T01:02:27.657Z","cwd":"/tmp/as-agent-fixture/project",)"
              R"("original_file_path":"/s/as-small.jsonl","branch_entry_count":8,"total_entry_count":8})");
}

// Goes through import_session_file, so the ids checked here are the ones an import hands on, and
// they come from the entries' own ids rather than from their order.
TEST(SessionTreeReader, SavesOnlyTheActiveBranchWithStableIds) {
    PiTree tree;
    // Walking up from the last entry gives a3, u3, i0, a2, u2, and the empty parent of u2 ends it.
    // That leaves u1, a1 and i1 off the branch. The session_info entry i0 has to be followed as a
    // link even though it yields no message, or "third" would lose its connection to "second try".
    const std::string file = header("t1", "/work/my-app") + message("u1", "", "user", "first try") +
                             message("a1", "u1", "assistant", "answer one") +
                             message("u2", "", "user", "second try") + message("a2", "u2", "assistant", "answer two") +
                             R"({"type":"session_info","id":"i0","parentId":"a2","name":" "})" "\n" +
                             R"({"type":"session_info","id":"i1","parentId":"u1","name":"abandoned"})" "\n" +
                             message("u3", "i0", "user", "third") + message("a3", "u3", "assistant", "answer three");
    tree.fs.add_file("/s/tree.jsonl", file);
    const ImportedSession session = ok_value(import_session_file(tree.io(), "pi", ParseRequest{"/s/tree.jsonl"}, false));
    EXPECT_EQ(role_and_content(session.messages), (std::vector<std::string>{"user:second try", "assistant:answer two",
                                                                    "user:third", "assistant:answer three"}));
    std::vector<std::string> ids;
    for (const ImportedMessage& m : session.messages) {
        ids.push_back(m.metadata_json()["external_id"]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"pi-entry-u2", "pi-entry-a2", "pi-entry-u3", "pi-entry-a3"}));
    // Neither session_info name is used: " " is blank, and "abandoned" belongs to an entry off the
    // branch. The title is the first user text on the branch, so it is not "first try" either.
    EXPECT_EQ(session.title, "second try");
    // The branch count of 5 includes i0, which is one more than the number of messages. The total
    // of 8 leaves out the header line.
    EXPECT_EQ(session.metadata.get()["branch_entry_count"], 5);
    EXPECT_EQ(session.metadata.get()["total_entry_count"], 8);

    // A cycle in the parent links ends the branch at the first repeated id.
    tree.fs.add_file("/s/cycle.jsonl", header("c", "/w") + message("x", "y", "user", "q") + message("y", "x", "assistant", "a"));
    EXPECT_EQ(role_and_content(ok_value(parse_session_tree(tree.io(), "/s/cycle.jsonl", kPiClient)).messages),
              (std::vector<std::string>{"user:q", "assistant:a"}));
}

TEST(SessionTreeReader, NamesAnEntryWithoutAnIdByItsPlaceOnTheBranch) {
    // Puts a header in front of the given lines and returns the external ids of the parsed
    // messages. The header takes no place number, so the first entry after it is number 0.
    const auto external_ids = [](const std::string& lines) {
        PiTree tree;
        tree.fs.add_file("/s/t.jsonl", header("t", "/w") + lines);
        std::vector<std::string> ids;
        for (const ImportedMessage& m : ok_value(parse_session_tree(tree.io(), "/s/t.jsonl", kPiClient)).messages) {
            ids.push_back(m.metadata_json()["external_id"]);
        }
        return ids;
    };
    // The blank id is on the branch as the second entry of the file and the first of the branch.
    EXPECT_EQ(external_ids(message("x", "", "user", "old") + message(" ", "", "user", "q") +
                           message("a", " ", "assistant", "A")),
              (std::vector<std::string>{"pi-entry-0", "pi-entry-a"}));
    // No entry has an id: each is named by its place.
    EXPECT_EQ(external_ids(R"({"type":"message","message":{"role":"user","content":"q"}})" "\n"
                           R"({"type":"model_change"})" "\n"
                           R"({"type":"message","message":{"role":"assistant","content":"a"}})" "\n"),
              (std::vector<std::string>{"pi-entry-0", "pi-entry-2"}));
}

// Checks where the thread id and title come from, and which error is given when a file lacks the
// messages a session needs.
TEST(SessionTreeReader, TitlesIdentityAndFailures) {
    struct Case {
        std::string path;
        std::string lines;
        std::string expected;  // thread id and title, or "error: " and the message
    };
    // The smallest conversation that passes, one user and one assistant message linked together.
    // Most success cases add it after a header of their own.
    const std::string pair = message("u", "", "user", "Q") + message("a", "u", "assistant", "A");
    // A header without an id takes the file name, "abc", but an empty id is kept and gives "pi-".
    // With two headers the later one wins, and ids are lowercased. A shell run counts as a user
    // message, so it supplies the title ahead of the later prompt, with its line breaks turned
    // into spaces. A title of 200 characters is cut to 120 plus "...".
    const Case cases[] = {
        {"/s/abc.jsonl", R"({"type":"session","cwd":"/home/u/proj/"})" "\n" + pair, "pi-abc Q"},
        {"/s/abc.jsonl", R"({"type":"session","id":""})" "\n" + pair, "pi- Q"},
        {"/s/abc.jsonl", R"({"type":"session","id":"A B"})" "\n" R"({"type":"session","id":"Later"})" "\n" + pair,
         "pi-later Q"},
        {"/s/abc.jsonl",
         header("x", "/work/my-app") + message("a0", "", "assistant", "hi") + message("b", "a0", "bashExecution", "") +
             message("u", "b", "user", std::string(200, 'q')),
         "pi-x Ran `` ``` (no output) ```"},
        {"/s/abc.jsonl", header("x", "") + message("u", "", "user", std::string(200, 'q')) + message("a", "u", "assistant", "A"),
         "pi-x " + std::string(120, 'q') + "..."},
        {"/s/abc.jsonl", R"({"type":"session","id":"x"})" "\n" + message("u", "", "user", "Q"),
         "error: Pi session needs at least one user and one assistant message"},
        {"/s/abc.jsonl", R"({"type":"session","id":"x"})", "error: No valid user/assistant messages found in Pi session file"},
        {"/s/missing.jsonl", "", "error: No valid user/assistant messages found in Pi session file"},
    };
    for (const Case& c : cases) {
        // A new tree for each case, because the cases reuse the path /s/abc.jsonl with different
        // contents.
        PiTree tree;
        // The missing path is deliberately not created, so that the reader meets a file that does
        // not exist. The result is the same message as for a file with a header and no messages.
        if (c.path != "/s/missing.jsonl") {
            tree.fs.add_file(c.path, c.lines);
        }
        const auto result = parse_session_tree(tree.io(), c.path, kPiClient);
        // The result holds either a SessionError or an ImportedSession. Prefixing the error text
        // keeps the two apart in a single expected string.
        if (const auto* error = std::get_if<SessionError>(&result)) {
            EXPECT_EQ("error: " + error->message, c.expected) << c.lines;
        } else {
            const auto& session = std::get<ImportedSession>(result);
            EXPECT_EQ(session.thread_id + " " + session.title, c.expected) << c.lines;
        }
    }
    // No working folder: no project, workspace or cwd.
    PiTree tree;
    // The shell run is the one user message here, and it is enough to meet the rule of one user
    // and one assistant message.
    tree.fs.add_file("/s/abc.jsonl", R"({"type":"session","id":"x","cwd":""})" "\n" + message("a0", "", "assistant", "A") +
                                         message("b", "a0", "bashExecution", ""));
    const ImportedSession session = ok_value(parse_session_tree(tree.io(), "/s/abc.jsonl", kOmpClient));
    EXPECT_EQ(session.project, std::nullopt);
    EXPECT_EQ(session.metadata.get()["cwd"], nullptr);
    // The first metadata value is the session id, which holds because the JSON object keeps the
    // order of insertion.
    EXPECT_EQ(session.metadata.get().begin().value(), "x");
    EXPECT_TRUE(session.metadata.get().contains("omp_session_id"));
}

// The files share one folder and differ in a single respect or two each, so the listing shows
// which property let a file in or kept it out.
TEST(SessionTreeDiscovery, FiltersCountsAndOrders) {
    PiTree tree;
    const std::string dir = "/home/ann/.pi/agent/sessions/--work-app--/";
    // The tool result counts as an assistant message, which gives two user and one assistant. The
    // header time becomes updated_at 1735689600, ahead of the file's modification time of 9
    // seconds.
    tree.fs.add_file(dir + "a.jsonl",
                     header("a", "/work/app", "2025-01-01T00:00:00Z") + message("u", "", "user", "q") +
                         message("t", "u", "toolResult", "r") + message("v", "t", "user", "again"),
                     9 * kSecond);
    // "bad time" cannot be read, so updated_at falls back to the modification time, 5.0. The
    // compaction entry supplies the assistant message this file would otherwise lack.
    tree.fs.add_file(dir + "b.jsonl", header("b", "/work/app/", "bad time") + message("u", "", "user", "q") +
                                          R"({"type":"compaction","id":"c","parentId":"u"})" "\n", 5 * kSecond);
    // Has no assistant message, so it is left out of the listing.
    tree.fs.add_file(dir + "prompt-only.jsonl", header("p", "/work/app") + message("u", "", "user", "q"));
    // The user's prompt lies on an abandoned branch only.
    tree.fs.add_file(dir + "abandoned.jsonl", header("d", "/work/app") + message("u", "", "user", "q") +
                                                  message("x", "", "assistant", "a"));
    // Complete, but recorded in another folder: the project filter hides it at first, and the "*"
    // search further down finds it.
    tree.fs.add_file(dir + "other.jsonl", header("o", "/work/other") + message("u", "", "user", "q") +
                                              message("a", "u", "assistant", "a"));
    // Has the right project and both roles, yet it is not listed: the capital extension does not
    // match.
    tree.fs.add_file(dir + "UPPER.JSONL", header("U", "/work/app") + message("u", "", "user", "q") +
                                              message("a", "u", "assistant", "a"));

    DiscoveryRequest request;
    // The trailing slash does not matter for matching: both "/work/app" and "/work/app/" are
    // found, and project_path shows each as its header wrote it. The result is ordered with the
    // latest updated_at first, so a comes before b.
    request.project = "/work/app/";
    request.mode = "all";
    const auto listing = ok_value(discover_sessions(tree.io(), "pi", request));
    EXPECT_EQ(test::listing_json(listing).dump(),
              R"([{"path":"/home/ann/.pi/agent/sessions/--work-app--/a.jsonl","session_id":"a","project_name":"app",)"
              R"("project_path":"/work/app","updated_at":1735689600.0,"user_message_count":2,"assistant_message_count":1,)"
              R"("file_modified_at":9.0},)"
              R"({"path":"/home/ann/.pi/agent/sessions/--work-app--/b.jsonl","session_id":"b","project_name":"app",)"
              R"("project_path":"/work/app/","updated_at":5.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":5.0}])");
    // "*" lifts the project filter, which leaves the session id as the one thing selecting "o".
    request.project = "*";
    request.session_id = "o";
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "pi", request))), std::vector<std::string>{"o"});
    // Clearing the id makes the next search unfiltered, so its failure comes from the place
    // searched: the files lie under .pi, where the OMP search does not look.
    request.session_id.reset();
    const SessionError none = error_value(discover_sessions(tree.io(), "omp", request));
    EXPECT_EQ(none.message, "No omp sessions found for project: *");
    EXPECT_TRUE(none.not_found);
}

// Checks which folders are searched for given environment variables, requested folders and links.
TEST(SessionTreeDiscovery, RootsOfEachApplication) {
    // One valid session is written to every path in the table, so whether a path is listed depends
    // on its location alone.
    const std::string session = header("s", "/w") + message("u", "", "user", "q") + message("a", "u", "assistant", "a");
    struct Case {
        std::string client;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> dirs;
        std::vector<std::string> files;  // where the one session file lies, each a listing of its own
        std::vector<std::string> found;  // the paths listed
    };
    // The session folder variables name the folder itself, and Pi's is trimmed and has "~"
    // expanded, so " ~/pi-s " becomes /home/ann/pi-s. The agent folder variables have "sessions"
    // added, so OMP_AGENT_DIR=/o leads to /o/sessions. A blank variable counts as unset and the
    // default under .pi/agent applies.
    const Case cases[] = {
        {"pi", {{"PI_CODING_AGENT_SESSION_DIR", " ~/pi-s "}}, {}, {"/home/ann/pi-s/x.jsonl"}, {"/home/ann/pi-s/x.jsonl"}},
        // Taken literally: "~/d" is a relative folder named "~".
        {"pi", {{"PI_CODING_AGENT_DIR", "~/d"}}, {}, {"/cwd/~/d/sessions/x.jsonl", "/home/ann/d/sessions/y.jsonl"},
         {"/cwd/~/d/sessions/x.jsonl"}},
        {"pi", {{"PI_CODING_AGENT_DIR", "  "}}, {}, {"/home/ann/.pi/agent/x.jsonl"}, {"/home/ann/.pi/agent/x.jsonl"}},
        // Reached through two roots, read once.
        {"pi", {}, {}, {"/home/ann/.pi/agent/sessions/x.jsonl"}, {"/home/ann/.pi/agent/sessions/x.jsonl"}},
        {"omp", {{"OMP_HOME", "/home/ann/.omp"}}, {}, {"/home/ann/.omp/agent/sessions/x.jsonl"},
         {"/home/ann/.omp/agent/sessions/x.jsonl"}},
        {"omp", {{"OMP_AGENT_SESSION_DIR", "/o"}}, {}, {"/o/x.jsonl"}, {"/o/x.jsonl"}},
        {"omp", {{"OMP_AGENT_DIR", "/o"}}, {}, {"/o/sessions/x.jsonl"}, {"/o/sessions/x.jsonl"}},
        // Given folders or files replace the application's own places.
        {"pi", {{"PI_CODING_AGENT_SESSION_DIR", "/p"}}, {"~/one.jsonl"}, {"/home/ann/one.jsonl", "/p/x.jsonl"},
         {"/home/ann/one.jsonl"}},
        // A session folder reached through a link is listed under the file's own path.
        {"pi", {{"PI_CODING_AGENT_SESSION_DIR", "/linked"}}, {}, {"/real/x.jsonl"}, {"/real/x.jsonl"}},
        {"omp", {}, {"/linked/x.jsonl"}, {"/real/x.jsonl"}, {"/real/x.jsonl"}},
    };
    for (const Case& c : cases) {
        PiTree tree;
        // The relative root "~/d" is resolved against this folder, giving /cwd/~/d/sessions. The
        // second file of that case, under /home/ann/d, would be found instead if "~" were
        // expanded.
        tree.fs.set_current_dir("/cwd");
        tree.fs.add_dir("/real");
        // The link exists in every case but matters just to those that name /linked, where the
        // file has to be reported as /real/x.jsonl.
        tree.fs.add_symlink("/linked", "/real");
        for (const auto& [name, value] : c.env) {
            tree.env.set(name, value);
        }
        for (const std::string& file : c.files) {
            tree.fs.add_file(file, session);
        }
        DiscoveryRequest request;
        request.mode = "all";
        // An empty list leaves the search to the environment and the defaults; a non-empty one
        // takes their place.
        request.session_dirs = c.dirs;
        std::vector<std::string> paths;
        for (const DiscoveredSession& entry : ok_value(discover_sessions(tree.io(), c.client, request))) {
            paths.push_back(entry.path);
        }
        // The first file labels a failing case, so each case needs at least one file.
        EXPECT_EQ(paths, c.found) << c.files.front();
    }
}

// The sample through the probe, as a save of that one file would read it.
TEST(SessionTreeDiscovery, ProbeListsAndPreviewsTheSample) {
    PiTree tree;
    tree.fs.add_file("/s/as-small.jsonl", read_session_fixture("pi/as-small.jsonl"), 5 * kSecond);
    // The probe writes to these two streams, which lets the test check the exit code, the error
    // text and the output separately.
    std::ostringstream out;
    std::ostringstream err;
    test::ProbeIo io{tree.fs, tree.env, out, err};
    // The project argument equals the cwd stored in the sample, so the file passes the project
    // filter, and --session-dir points the search at /s instead of the home folder.
    EXPECT_EQ(test::run_session_probe({"preview", "pi", "/tmp/as-agent-fixture/project", "--session-dir", "/s"}, io), 0);
    EXPECT_EQ(err.str(), "");
    // Parsing and dumping again removes the probe's own spacing from the comparison. The 6
    // messages agree with the list in ImportsTheActiveBranchOfTheSample.
    EXPECT_EQ(Json::parse(out.str()).dump(),
              R"([{"thread_id":"pi-019e19b4-eb48-746a-aa6b-8dfcfa37954b",)"
              R"("title":"Read hello.py and summarize what it prints without editing files.","messages":6}])");
}

}  // namespace
}  // namespace tolv::sessions
