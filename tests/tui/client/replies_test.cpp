// The lenient readers of the interface's replies: wrong types and missing keys fall back, never fail.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tui/client/replies.h"

namespace tolv::tui {
namespace {

Json parse(std::string_view text) {
    return Json::parse(text);
}

TEST(TuiReplies, MemoryRows) {
    EXPECT_EQ(read_memory_row(parse(R"({"id":"m1","title":"","content":"c","created_at":"2024-05-01T10:00:00Z",
                                       "importance":3})")),
              (MemoryRow{"m1", "Untitled", "c", "2024-05-01", 3.0, true}));
    EXPECT_EQ(read_memory_row(parse(R"({"id":7,"title":null,"importance":"high"})")),
              (MemoryRow{"", "Untitled", "", "", 0.5, true}));
    EXPECT_EQ(read_memory_row(parse("[1]")), (MemoryRow{"", "Untitled", "", "", 0.5, true}));
    EXPECT_EQ(read_memory_row(parse(R"({"id":"m2","title":"Untitled"})")), (MemoryRow{"m2", "Untitled", "", "", 0.5}));

    struct Case {
        const char* reply;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {R"({"memories":[{"id":"a"},{"id":"b"}],"results":[{"id":"c"}]})", {"a", "b"}},
        {R"({"results":[{"id":"c"}]})", {"c"}},
        // The first key present decides; a list that is not one falls back to the reply itself.
        {R"({"memories":{"id":"a"},"results":[{"id":"c"}]})", {}},
        {R"([{"id":"x"}, 5])", {"x", ""}},
        {R"({"other":[]})", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        for (const auto& row : read_memory_rows(parse(c.reply))) {
            ids.push_back(row.id);
        }
        EXPECT_EQ(ids, c.ids) << c.reply;
    }
}

TEST(TuiReplies, CreatedMemoryTakesWhatTheServerLeftOut) {
    const MemoryRow row = read_created_memory(
        parse(R"({"result":{"title":"Untitled","content":""},"memory_id":"m9"})"), "  My title ", "the text");
    EXPECT_EQ(row, (MemoryRow{"m9", "My title", "the text", "", 0.5}));
    EXPECT_EQ(read_created_memory(parse(R"({"memory":{"id":"m1","title":"T","content":"C"},"id":"x"})"), "S", "D"),
              (MemoryRow{"m1", "T", "C", "", 0.5}));
    EXPECT_EQ(read_created_memory(parse(R"({"id":"m2"})"), "   ", "D").title, "Untitled");
}

TEST(TuiReplies, PaginationTotal) {
    EXPECT_EQ(read_pagination_total(parse(R"({"pagination":{"total":12}})")), 12u);
    EXPECT_EQ(read_pagination_total(parse(R"({"pagination":{"total":4294967297}})")), 1u);
    for (const char* reply : {R"({"pagination":{"total":-1}})", R"({"pagination":{"total":2.5}})",
                              R"({"pagination":{"total":"3"}})", R"({"total":3})", "null"}) {
        EXPECT_EQ(read_pagination_total(parse(reply)), 0u) << reply;
    }
}

TEST(TuiReplies, ThreadRowsAndTranscript) {
    EXPECT_EQ(read_thread_row(parse(R"({"id":"","thread_id":"t1","date":null,"last_activity":"2024-01-02T00:00",
                                       "messages":"4","message_count":9,"title":"","source":"cli"})")),
              (ThreadRow{"t1", "Untitled Thread", "", "cli", "", 9}));
    EXPECT_EQ(read_thread_row(parse(R"({"id":"t2","last_activity":"2024-01-02T00:00","messages":3,"summary":"s"})")),
              (ThreadRow{"t2", "Untitled Thread", "s", "", "2024-01-02", 3}));
    EXPECT_EQ(read_thread_row(parse(R"({"messages":18446744073709551615})")).message_count, 0);
    EXPECT_EQ(read_thread_rows(parse(R"({"threads":[{"id":"a"}]})")).size(), 1u);
    EXPECT_EQ(read_thread_rows(parse(R"([{"id":"a"},{"id":"b"}])")).size(), 2u);
    EXPECT_EQ(read_thread_rows(parse(R"({"threads":3})")).size(), 0u);

    EXPECT_EQ(read_transcript(parse(R"({"messages":[{"role":"user","content":"hi"},{"role":"","text":"t"},
                                                  {"role":1,"content":5}]})")),
              "[user] hi\n\n[] t\n\n[?] \n\n");
    EXPECT_EQ(read_transcript(parse(R"({"messages":{}})")), "");
}

TEST(TuiReplies, FeedEvents) {
    const FeedEventRow row = read_feed_event(parse(
        R"({"type":"alert","timestamp":"2024-03-04T05:06:07.123456Z","metadata":{"reason":"why","source":"watcher"}})"));
    EXPECT_EQ(row, (FeedEventRow{"", "alert", "Untitled event", "why", "", "2024-03-04T05:06:07", "watcher", false}));
    const FeedEventRow second = read_feed_event(parse(
        R"({"id":1,"event_id":"e2","event_type":5,"title":"T","summary":"S","description":null,"severity":"high",
            "source":"own","metadata":{"source":"meta"},"resolved":"yes","is_resolved":true})"));
    EXPECT_EQ(second, (FeedEventRow{"e2", "event", "T", "S", "high", "", "own", false}));
    EXPECT_TRUE(read_feed_event(parse(R"({"is_resolved":true})")).resolved);
    EXPECT_EQ(read_feed_events(parse(R"({"events":[{},{}]})")).size(), 2u);
}

TEST(TuiReplies, Graph) {
    EXPECT_EQ(read_graph_node(parse(R"({"id":"n1","node_type":"person"})")), (GraphNodeRow{"n1", "?", "PERSON"}));
    EXPECT_EQ(read_graph_node(parse(R"({"label":"","node_type":null,"node_subtype":"x"})")),
              (GraphNodeRow{"", "?", "ENTITY"}));
    EXPECT_EQ(read_graph_node(parse(R"({"node_subtype":"straße"})")).node_type, "STRASSE");
    EXPECT_EQ(read_graph_edge(parse(R"({"relationship":null,"edge_type":"knows","source":"a","target":"b"})")),
              (GraphEdgeRow{"a", "b", "relates_to"}));
    EXPECT_EQ(read_graph_edge(parse(R"({"metadata":{"relationship_type":"owns"}})")).relationship, "owns");
    EXPECT_EQ(read_graph_edge(parse(R"({"relationship_type":"","metadata":{"relationship_type":"owns"}})")).relationship,
              "relates_to");
    const GraphSnapshot graph = read_graph(parse(R"({"nodes":[{"id":"a"}],"edges":{},"communities":[1,2,3]})"));
    EXPECT_EQ(graph.nodes.size(), 1u);
    EXPECT_EQ(graph.edges.size(), 0u);
    EXPECT_EQ(graph.communities, 3u);
}

TEST(TuiReplies, WorkingMemoryAndAccessSettings) {
    EXPECT_EQ(read_working_memory(parse(R"({"content":"x"})")), (WorkingMemoryDoc{"", "x", true}));
    EXPECT_EQ(read_working_memory(parse(R"({"exists":false,"content":"x","date":"d"})")),
              (WorkingMemoryDoc{"d", "x", false}));
    EXPECT_EQ(read_working_memory(parse("{}")), (WorkingMemoryDoc{"", "", false}));

    EXPECT_EQ(read_access_settings(parse(R"({"settings":{"ipAllowlist":[" 10.0.0.1 ","",3,"  "],
                                            "bindBackendAllInterfaces":true}})")),
              (AccessSettings{{"10.0.0.1"}, true}));
    EXPECT_EQ(read_access_settings(parse(R"({"ipAllowlist":["a"],"bindBackendAllInterfaces":"true"})")),
              (AccessSettings{{"a"}, false}));
}

// What a write is built from is what the reply held: the memory asked for with its content as a
// string (a title missing, null or empty as an empty one, never "Untitled"), the access settings member
// by member.
TEST(TuiReplies, WhatAnEditIsBuiltFrom) {
    EXPECT_EQ(read_fetched_memory(parse(R"({"id":"m1","title":"","content":"c","importance":0.9})"), "m1"),
              (MemoryRow{"m1", "", "c", "", 0.9, true}));
    for (const char* reply : {R"({"id":"m1","title":null,"content":"c"})", R"({"id":"m1","content":"c"})"}) {
        EXPECT_EQ(read_fetched_memory(parse(reply), "m1"), (MemoryRow{"m1", "", "c", "", 0.5, true})) << reply;
    }
    EXPECT_EQ(read_fetched_memory(parse(R"({"id":"m1","title":"Untitled","content":"c"})"), "m1"),
              (MemoryRow{"m1", "Untitled", "c", "", 0.5}));
    EXPECT_EQ(read_fetched_memory(parse(R"({"title":"t","content":"c"})"), "m1"), (MemoryRow{"", "t", "c", "", 0.5}));
    for (const char* reply :
         {"{}", "[]", "null", R"({"memory":{"title":"t","content":"c"}})", R"({"title":"t"})",
          R"({"title":"t","content":7})", R"({"id":"m2","title":"t","content":"c"})", R"({"id":"M1","content":"c"})"}) {
        EXPECT_EQ(read_fetched_memory(parse(reply), "m1"), std::nullopt) << reply;
    }

    const AccessSettings shown{{"10.0.0.1"}, true};
    EXPECT_EQ(read_access_settings_over(parse(R"({"ipAllowlist":[" a "]})"), shown), (AccessSettings{{"a"}, true}));
    EXPECT_EQ(read_access_settings_over(parse(R"({"settings":{"bindBackendAllInterfaces":false}})"), shown),
              (AccessSettings{{"10.0.0.1"}, false}));
    EXPECT_EQ(read_access_settings_over(parse(R"({"ipAllowlist":{},"bindBackendAllInterfaces":"no"})"), shown),
              shown);
    EXPECT_EQ(read_access_settings_over(parse("null"), shown), shown);
    AccessSettings unknown{{}, false, false, false};
    EXPECT_EQ(read_access_settings_over(parse(R"({"bindBackendAllInterfaces":true})"), unknown),
              (AccessSettings{{}, true, false, true}));
    EXPECT_EQ(read_access_settings_over(parse(R"({"settings":{"ipAllowlist":["b"]}})"), unknown),
              (AccessSettings{{"b"}, false, true, false}));
    EXPECT_EQ(read_held_access_settings(parse(R"({"settings":{"ipAllowlist":[],"bindBackendAllInterfaces":true}})")),
              (AccessSettings{{}, true}));
    // A setting the reply lacks is unknown, not its default; a reply with neither holds no settings.
    EXPECT_EQ(read_held_access_settings(parse(R"({"ipAllowlist":[]})")), (AccessSettings{{}, false, true, false}));
    EXPECT_EQ(read_held_access_settings(parse(R"({"ipAllowlist":7,"bindBackendAllInterfaces":false})")),
              (AccessSettings{{}, false, false, true}));
    for (const char* reply : {"{}", "null", R"({"ipAllowlist":{},"bindBackendAllInterfaces":"no"})",
                              R"({"access":{"ipAllowlist":[],"bindBackendAllInterfaces":true}})"}) {
        EXPECT_EQ(read_held_access_settings(parse(reply)), std::nullopt) << reply;
    }
}

TEST(TuiReplies, RemoteAccessAndModels) {
    const std::pair<const char*, const char*> remote[] = {
        {R"({"error":"down","running":true})", "error: down"},
        {R"({"running":true,"url":""})", "running"},
        {R"({"active":true,"tunnel_url":"https://t"})", "running \u2192 https://t"},
        {R"({"running":null,"active":true})", "stopped"},
        {"{}", "stopped"},
    };
    for (const auto& [reply, text] : remote) {
        EXPECT_EQ(read_remote_access(parse(reply)), text) << reply;
    }
    EXPECT_EQ(read_model_statuses(parse(R"({"embedding":{"name":"e5","available":false}})")),
              (std::pair<std::string, std::string>{"e5 (not installed)", "(unknown)"}));
    const std::pair<const char*, const char*> models[] = {
        {R"({"llm":{"model":"m","cached":true}})", "m (cached)"},
        {R"({"llm":{"cached":false}})", "not installed"},
        {R"({"llm":{"model":null,"name":"n"}})", "(unknown)"},
        {R"({"llm":{"name":"n","cached":"yes"}})", "n"},
        {R"({"llm":null})", "(unknown)"},
    };
    for (const auto& [reply, text] : models) {
        EXPECT_EQ(read_model_status(parse(reply), "llm"), text) << reply;
    }
}

TEST(TuiReplies, ProvidersAndPurposes) {
    EXPECT_EQ(read_provider_names(parse(R"([{"provider":"a"},{"id":"b"},"c",{"name":"d"},{"provider":1,"id":"e"}])")),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(read_provider_names(parse(R"({"zeta":1,"Alpha":2,"beta":3})")),
              (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(read_provider_names(parse("3")), std::vector<std::string>{});

    EXPECT_EQ(read_purposes(parse(R"({"purposes":{"chatx":{"provider":"p"},"chat":{"provider":"o","model":"m"},
                                                 "b":{"model":""},"a":5}})")),
              (std::vector<PurposeRow>{{"a", "(default)"}, {"b", "(default)"}, {"chat", "o / m"}, {"chatx", "p"}}));
    EXPECT_EQ(read_purposes(parse(R"({"purposes":[]})")), std::vector<PurposeRow>{});
}

}  // namespace
}  // namespace tolv::tui
