/*
 * Feeds hand-written log records to the Kimi wire reader and checks the messages, ids and first
 * prompt it returns. The small builders part, end and appended each give one JSON line, read_wire
 * runs the joined lines through a reader, and summary flattens the result for comparison. Expected
 * ids are computed with the library's own hash and normalising functions, so the tests pin what
 * goes into an id, not the digest itself. Later tests check the free helper functions and the
 * search for a session's logs in a memory file system.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/kimi/kimi.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

// What one log of these lines gives, read record by record.
KimiWireImport read_wire(const std::string& lines, std::string_view session_id, std::string_view client,
                         std::string_view agent_name, std::string_view wire_path) {
    // The reader keeps streamed text between records, so finish() has to run after the last one:
    // it is what brings out a trailing part such as "last" in the first test.
    KimiWireReader reader(session_id, client, agent_name, wire_path);
    std::istringstream in(lines);
    // A final newline gives no extra empty line here, but a blank or malformed line inside would
    // make Json::parse throw.
    for (std::string line; std::getline(in, line);) {
        reader.read(Json::parse(line));
    }
    return reader.finish();
}

// The text is escaped by dump(), while extra is spliced in raw and must be whole JSON members
// ending with a comma.
std::string part(std::string_view text, std::string_view extra = "") {
    return R"({"type":"context.append_loop_event",)" + std::string(extra) +
           R"("event":{"type":"content.part","part":{"type":"text","text":)" + Json(std::string(text)).dump() + "}}}\n";
}

std::string end(std::string_view kind = "turn.end") {
    return R"({"type":"context.append_loop_event","event":{"type":")" + std::string(kind) + "\"}}\n";
}

// Unlike in part(), content is raw JSON, so a plain string must be passed with its own quotes;
// that lets a test pass an array of parts as well.
std::string appended(std::string_view role, std::string_view content, std::string_view extra = "",
                     std::string_view origin = "user") {
    return R"({"type":"context.append_message",)" + std::string(extra) + R"("message":{"role":")" + std::string(role) +
           R"(","content":)" + std::string(content) + R"(,"origin":{"kind":")" + std::string(origin) + "\"}}}\n";
}

// Role, content and external id of each message, "*" marking scaffolding.
std::vector<std::string> summary(const KimiWireImport& read) {
    std::vector<std::string> lines;
    for (const ImportedMessage& m : read.messages) {
        lines.push_back(std::string(m.scaffold ? "*" : "") + m.role + ":" +
                        m.content + " " + m.metadata_json()["external_id"].get<std::string>());
    }
    return lines;
}

// Cuts the 24 digest characters off the end of a fallback id, so the prefix "p" drops out. The use
// counter is fresh on each call, so a repeat suffix such as "-1" is never included and the caller
// adds it. A record without a time hashes as "", and time 5 as "5".
std::string hash_of(std::string_view kind, std::string_view role, std::string_view time, std::string_view content) {
    KimiIdUses uses;
    const std::string id = kimi_fallback_message_id("p", kind, role, Json(std::string(time)), content, uses);
    return id.substr(id.size() - 24);
}

TEST(KimiWire, RebuildsStreamedAnswersAndTakesAppendedMessages) {
    // "Hel", a blank part and "lo" become "Hello", so the blank part adds nothing, and the second
    // end record makes no empty message. The next answer has no id, so its id hashes time 5 and
    // the trimmed "Hello world". The system record and the blank assistant record yield no
    // message.
    const std::string lines =
        appended("user", R"([{"type":"text","text":"hi"}])", R"("id":"msg-01","time":1700000000000,)") +
        part("Hel", R"("time":1700000001000,"id":"p 1",)") + part("  ") + part("lo") + end() + end("step.end") +
        part("Hello", R"("time":5,)") + part(" world ") +
        appended("system", R"("ignored")") +
        appended("tool", R"(["a",{"type":"image"},5])", R"("id":")" + std::string(97, 'x') + R"(",)") +
        part("tail") +
        appended("user", R"("nightly run")", "", "cron_job") + appended("user", R"("# Heading")") +
        appended("user", R"("real question")") + appended("user", R"("real question")") +
        appended("assistant", R"("   ")") + part("last");
    const KimiWireImport read = read_wire(lines, "s1", "kimi-code", "main", "/k/s1/wire.jsonl");
    const std::string tail_hash = hash_of("assistant", "assistant", "", "tail");
    // The tool record comes out as an assistant message, its 97-character id replaced by a hash
    // and its bare 5 dropped. The cron_job turn is marked as scaffolding, while "# Heading" is
    // not. The second "real question" has the same hash, so it gets "-1" to stay unique.
    EXPECT_EQ(summary(read),
              (std::vector<std::string>{
                  "user:hi kimi-code-s1-message-msg-01",
                  "assistant:Hello kimi-code-s1-loop-sha256-" + normalize_kimi_id("p 1").substr(7),
                  "assistant:Hello world kimi-code-s1-assistant-" + hash_of("assistant", "assistant", "5", "Hello world"),
                  "assistant:a\n[Image] kimi-code-s1-message-" + normalize_kimi_id(std::string(97, 'x')),
                  "assistant:tail kimi-code-s1-assistant-" + tail_hash,
                  "*user:nightly run kimi-code-s1-message-" + hash_of("message", "user", "", "nightly run"),
                  "user:# Heading kimi-code-s1-message-" + hash_of("message", "user", "", "# Heading"),
                  "user:real question kimi-code-s1-message-" + hash_of("message", "user", "", "real question"),
                  "user:real question kimi-code-s1-message-" + hash_of("message", "user", "", "real question") + "-1",
                  "assistant:last kimi-code-s1-assistant-" + hash_of("assistant", "assistant", "", "last"),
              }));
    EXPECT_EQ(read.first_prompt, "hi");
    // Comparing the dump fixes the order of the keys as well as their values. 1700000000000 is
    // read as milliseconds and written as a time without a zone suffix.
    EXPECT_EQ(Json(read.messages[0]).dump(),
              R"({"role":"user","content":"hi","timestamp":"2023-11-14T22:13:20","metadata":{"external_id":"kimi-code-s1-message-msg-01",)"
              R"("source_app":"kimi-code","kimi_event_type":"context.append_message","kimi_message_role":"user",)"
              R"("kimi_agent_name":"main","kimi_wire_path":"/k/s1/wire.jsonl"}})");
    // A message rebuilt from streamed parts has no kimi_event_type or kimi_message_role, unlike an
    // appended one.
    EXPECT_EQ(read.messages[1].metadata_json().dump(),
              R"({"external_id":"kimi-code-s1-loop-)" + normalize_kimi_id("p 1") +
                  R"(","source_app":"kimi-code","kimi_agent_name":"main","kimi_wire_path":"/k/s1/wire.jsonl"})");
    // The time comes from the first part, 1700000001000 ms; the parts after it carried none.
    EXPECT_EQ(read.messages[1].timestamp, "2023-11-14T22:13:21");
    EXPECT_EQ(read.messages[3].metadata_json()["kimi_message_role"], "tool");
}

TEST(KimiWire, FirstPromptSkipsInjectedTurnsAndAgentsHaveTheirOwnIds) {
    const std::string lines = appended("user", R"("wake up")", "", "system_trigger") + appended("user", R"("do it")") +
                              part("ok");
    // A system_trigger turn is kept as a scaffold message but passed over for the first prompt.
    const KimiWireImport sub = read_wire(lines, "s1", "kimi-work", "Review bot", "/w");
    EXPECT_EQ(sub.first_prompt, "do it");
    EXPECT_TRUE(sub.messages[0].scaffold);
    // An agent other than main gets its own "agent-" segment, with the space in its name turned
    // into "-".
    EXPECT_EQ(sub.messages[1].metadata_json()["external_id"],
              "kimi-work-s1-agent-Review-bot-message-" + hash_of("message", "user", "", "do it"));

    // Two logs: the first log's messages first; ids counted per log.
    const std::string twice = appended("user", R"("same")") + appended("user", R"("same")");
    std::vector<KimiAgentLog> logs;
    logs.push_back({"main", "/a", 3, read_wire(twice + part("x"), "s", "kimi-code", "main", "/a")});
    logs.push_back({"agent-0", "/b", 2, read_wire(twice, "s", "kimi-code", "agent-0", "/b")});
    const KimiWireImport all = join_kimi_agent_logs(logs);
    const std::string hash = hash_of("message", "user", "", "same");
    std::vector<std::string> ids;
    for (const ImportedMessage& m : all.messages) {
        ids.push_back(m.metadata_json()["external_id"]);
    }
    // The "-1" count starts again in the second log; the agent segment is what keeps its ids apart
    // from those of the first.
    EXPECT_EQ(ids, (std::vector<std::string>{"kimi-code-s-message-" + hash, "kimi-code-s-message-" + hash + "-1",
                                             "kimi-code-s-assistant-" + hash_of("assistant", "assistant", "", "x"),
                                             "kimi-code-s-agent-agent-0-message-" + hash,
                                             "kimi-code-s-agent-agent-0-message-" + hash + "-1"}));
    EXPECT_EQ(all.first_prompt, "same");
}

TEST(KimiWire, PartsIdsTimesAndFolders) {
    struct Case {
        std::string part;
        std::string text;
    };
    // A text falls back to content, then to a label made from the path, tool or type. An object
    // with no usable text or type gives "[part]", and an array gives an empty string.
    const Case parts[] = {
        {R"("plain")", "plain"},
        {R"({"type":"output_text","content":"c"})", "c"},
        {R"({"type":"attachment","path":"/a"})", "[File: /a]"},
        {R"({"type":"tool_call","tool":"grep"})", "[Tool: grep]"},
        {R"({"type":"image_url"})", "[Image]"},
        {R"({"type":"thinking"})", "[thinking]"},
        {R"({"text":5})", "[part]"},
        {R"([1])", ""},
    };
    for (const Case& c : parts) {
        EXPECT_EQ(render_kimi_content_part(Json::parse(c.part)), c.text) << c.part;
    }
    EXPECT_EQ(normalize_kimi_id(" a.b-c_9 "), "a.b-c_9");
    // 96 characters is the longest id kept as it is; the first test shows 97 being hashed. An
    // inner space also forces the hash, giving 7 + 24 = 31 characters.
    EXPECT_EQ(normalize_kimi_id(std::string(96, 'x')), std::string(96, 'x'));
    EXPECT_EQ(normalize_kimi_id("a b").size(), std::string("sha256-").size() + 24);
    // A blank id gives way to eventId, which is trimmed; a numeric id is not taken.
    EXPECT_EQ(kimi_record_id(Json::parse(R"({"id":" ","eventId":" e "})")), "e");
    EXPECT_EQ(kimi_record_id(Json::parse(R"({"id":7})")), std::nullopt);

    EXPECT_EQ(kimi_time_seconds(Json(1700000000000)), 1700000000);
    // 10000000000 itself still counts as seconds, while 1700000000000 above is divided by 1000.
    EXPECT_EQ(kimi_time_seconds(Json(10000000000)), 10000000000.0);
    EXPECT_EQ(kimi_time_seconds(Json(" ")), std::nullopt);
    EXPECT_EQ(kimi_time_seconds(Json("2023-11-14T22:13:20Z")), 1700000000);
    // The last non-blank cwd of a config.update wins: the blank one does not clear "/b", and the
    // other record type is ignored.
    EXPECT_EQ(read_wire(R"({"type":"config.update","cwd":" /a "})" "\n"
                        R"({"type":"config.update","cwd":"/b"})" "\n"
                        R"({"type":"config.update","cwd":" "})" "\n"
                        R"({"type":"other","cwd":"/c"})",
                        "s", "kimi-code", "main", "/w")
                  .cwd,
              "/b");
    // The agents/<name> levels are removed only when a folder stands above them; otherwise the
    // file's own folder is taken, or the bare relative path is returned unchanged.
    EXPECT_EQ(kimi_session_dir("/k/s/agents/main/wire.jsonl"), "/k/s");
    EXPECT_EQ(kimi_session_dir("/k/s/state.json"), "/k/s");
    EXPECT_EQ(kimi_session_dir("/k/x/wire.jsonl"), "/k/x");
    EXPECT_EQ(kimi_session_dir("agents/main/wire.jsonl"), "agents/main/wire.jsonl");
}

TEST(KimiWire, ListsTheLogsOfASessionMainFirst) {
    test::MemoryFileSystem fs;
    const MapEnv env;
    const std::string event = R"({"type":"config.update"})" "\n";
    fs.add_file("/s/agents/zeta/wire.jsonl", event);
    fs.add_file("/s/agents/alpha/wire.jsonl", "\r\n" + event + "\r\n");
    fs.add_file("/s/agents/team/x/wire.jsonl", event);
    // No line here is a JSON object, so the log has no records and is left out of the listing.
    fs.add_file("/s/agents/empty/wire.jsonl", "\n{broken\n[1]\n");
    fs.add_file("/s/wire.jsonl", event);
    // Captures the file system by reference, so later calls see files added in between.
    const auto names = [&](const std::string& dir) {
        std::vector<std::string> found;
        for (const KimiAgentLog& log : read_kimi_agent_logs({fs, env}, dir, "s", "kimi-code")) {
            found.push_back(log.name + "@" + log.path + "#" + std::to_string(log.records));
        }
        return found;
    };
    // Blank lines do not count as records, the nested team/x log is named main, and /s/wire.jsonl
    // is passed over because agent logs exist.
    EXPECT_EQ(names("/s"), (std::vector<std::string>{"alpha@/s/agents/alpha/wire.jsonl#1", "main@/s/agents/team/x/wire.jsonl#1",
                                                     "zeta@/s/agents/zeta/wire.jsonl#1"}));
    fs.add_file("/s/agents/main/wire.jsonl", event);
    fs.add_symlink("/s/agents/link", "/s/agents/main");
    EXPECT_EQ(names("/s").front(), "main@/s/agents/main/wire.jsonl#1");
    // Four logs are alpha, zeta, team/x and the new main; the link to main adds no fifth.
    EXPECT_EQ(names("/s").size(), 4u);
    fs.add_file("/t/wire.jsonl", event);
    // With no agents folder, the session's own wire.jsonl serves as the main log.
    EXPECT_EQ(names("/t"), std::vector<std::string>{"main@/t/wire.jsonl#1"});
}

}  // namespace
}  // namespace tolv::sessions
