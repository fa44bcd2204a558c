// `models status` (and `models` alone) against the fake memory server: four documents, the derived
// search-index state, the labels and the enriched JSON document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/models/model_status.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// The model document and the marker are always answered with 200. The live index and the health
// are optional: leaving them out scripts a 404 and a 500, two failures the report has to survive.
// An empty document is therefore different from std::nullopt, which means a failed request.
void script(FakeServer& server, const Json& models, const Json& marker, std::optional<Json> live,
            std::optional<Json> health) {
    server.on("GET", "/models/status", FakeReply::json(200, models));
    server.on("GET", "/models/bge-m3/status", FakeReply::json(200, marker));
    server.on("GET", "/search-index/status",
              live ? FakeReply::json(200, *live) : FakeReply::json(404, {{"detail", "Not Found"}}));
    server.on("GET", "/health/details",
              health ? FakeReply::json(200, *health) : FakeReply::json(500, {{"detail", "down"}}));
}

// The live index is missing, so the marker alone decides and asks for a rebuild. The model is
// reported as not installed although the marker has "exists" true, because that flag comes from
// the model document. The degraded runtime gives no further detail, hence "unknown" in the
// warning.
TEST(ModelsStatusTest, RebuildNeededWithADegradedRuntime) {
    FakeServer server;
    script(server, Json::parse(R"({"embedding": false, "local_llm": true, "needs_installation": true})"),
           Json::parse(R"({"exists": true, "reindex_needed": true, "message": "Model changed; rebuild the index."})"),
           std::nullopt, Json::parse(R"({"status": "ok", "embedding": {"degraded": true}})"));
    const RunResult run = test::run_against(server, {"models"});
    EXPECT_EQ(run.out,
              "\nModel Status\n\n"
              "  Search Embedding   not installed\n"
              "  Runtime Warning    embedding degraded (unknown)\n"
              "  Local LLM          installed\n"
              "  Some models need installation.\n"
              "  Run `tolv models download` to install the embedding model.\n"
              "\nSearch Index\n"
              "  Action needed: rebuild search index\n"
              "  Model changed; rebuild the index.\n"
              "  Run `tolv models reindex` when convenient.\n"
              "\n");
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> targets;
    for (const auto& request : server.requests()) {
        targets.push_back(request.target);
    }
    // The list ends with /health/details: since that was answered, /health is not asked.
    EXPECT_EQ(targets, (std::vector<std::string>{"/models/status", "/models/bge-m3/status", "/search-index/status",
                                                 "/health/details"}));
}

// Asking for verification also sends force_refresh, while --force-refresh sends only its own
// parameter and prints no notice.
TEST(ModelsStatusTest, VerifyAndForceRefreshAreAskedFor) {
    const std::tuple<std::vector<std::string>, std::string, bool> cases[] = {
        {{"models", "status", "--verify"}, "full_verify=true&force_refresh=true", true},
        {{"models", "status", "--force-refresh"}, "force_refresh=true", false},
        {{"models", "status"}, "", false},
    };
    for (const auto& [args, query, announced] : cases) {
        FakeServer server;
        script(server, Json::object(), Json::object(), std::nullopt, std::nullopt);
        const RunResult run = test::run_against(server, args);
        // at(0) throws if the request was never made, so the test fails cleanly instead of reading
        // past the end.
        EXPECT_EQ(server.requests_to("GET", "/models/status").at(0).raw_query, query);
        // The position must be exactly 0, so the notice has to open the output; when it is absent,
        // find gives npos and the comparison is false, as the last two rows expect.
        EXPECT_EQ(run.out.find("\nModel Status\nFull verification requested (runtime smoke tests enabled).\n\n") == 0,
                  announced)
            << run.out;
        // An empty marker together with a failed live request leaves nothing to call ready, which
        // gives this line in all three rows.
        EXPECT_NE(run.out.find("  Search model not available yet.\n\n"), std::string::npos) << run.out;
    }
}

// An existing "search_index" is replaced where it stands, between "a" and "z", while
// "embedding_runtime" is new and goes to the end.
TEST(ModelsStatusTest, JsonEnrichesTheModelDocumentInPlace) {
    FakeServer server;
    script(server, Json::parse(R"({"a": 1, "search_index": "old", "z": 2})"), Json::parse(R"({"exists": true})"),
           Json::parse(R"({"available": true, "message": ""})"),
           Json::parse(R"({"embedding": {"degraded": false, "mode": "gpu"}})"));
    const RunResult run = test::run_against(server, {"models", "status", "--json", "--verify"});
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"a":1,"search_index":{"status":"ready","message":"","reindex_needed":false,)"
              R"("projection_metadata_repair_needed":false,"marker_message":"",)"
              R"("live":{"available":true,"message":""}},"z":2,)"
              R"("embedding_runtime":{"degraded":false,"mode":"gpu"}})");

    // Here the model document is an array, which cannot take keys, so the output starts from an
    // empty object. "live" and "embedding_runtime" are left out altogether, not set to null, when
    // their requests fail.
    FakeServer bare;
    script(bare, Json::array({1}), Json::object(), std::nullopt, std::nullopt);
    const RunResult other = test::run_against(bare, {"--json", "models"});
    EXPECT_EQ(Json::parse(other.out).dump(),
              R"({"search_index":{"status":"unavailable","message":"","reindex_needed":false,)"
              R"("projection_metadata_repair_needed":false,"marker_message":""}})");
}

// The states are tried in order. A live index with "available" true is ready even if a rebuild is
// marked; after that come rebuild_needed, updating_metadata, ready through "exists", and finally
// unavailable. The live message is used only if that index is available and the text is not empty;
// otherwise the marker's text is used, or an empty string if it is not text.
TEST(ModelsStatusTest, SearchIndexStates) {
    struct Case {
        std::string marker;
        std::optional<std::string> live;
        std::string status;
        std::string message;
    };
    const Case cases[] = {
        {R"({"reindex_needed": true, "message": "m"})", R"({"available": true, "message": "serving"})", "ready",
         "serving"},
        {R"({"reindex_needed": true, "message": "m"})", R"({"available": true, "message": ""})", "ready", "m"},
        {R"({"reindex_needed": true, "projection_metadata_repair_needed": true})", std::nullopt, "rebuild_needed",
         ""},
        {R"({"projection_metadata_repair_needed": true, "exists": true})", std::nullopt, "updating_metadata", ""},
        {R"({"exists": true, "message": 5})", R"({"available": "yes", "message": "x"})", "ready", ""},
        {R"({})", R"([])", "unavailable", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        const Json live = c.live ? Json::parse(*c.live) : Json();
        // A null pointer stands for no live document. The local value is there so that the pointer
        // has something to refer to during the call.
        const Json state = search_index_state(Json::parse(c.marker), c.live ? &live : nullptr);
        EXPECT_EQ(state["status"], c.status);
        EXPECT_EQ(state["message"], c.message);
        // "live" is present whenever a document was passed, even one that could not be used, such
        // as the empty array in the last row.
        EXPECT_EQ(state.contains("live"), c.live.has_value());
    }
}

// The live index is available while the marker still asks for a rebuild, so the block says Ready
// and adds a note. The marker's text gets its own line only if it is not empty and differs from
// the live message, which avoids printing the same sentence twice.
TEST(ModelsStatusTest, TheReadyBlockNamesAPendingMarker) {
    const std::tuple<std::string, std::string> cases[] = {
        {"Rebuild queued", "  Ready\n  Serving 10 items\n"
                           "  Note: a rebuild marker is still pending, but the live index is serving.\n"
                           "  Marker: Rebuild queued\n\n"},
        {"Serving 10 items", "  Ready\n  Serving 10 items\n"
                             "  Note: a rebuild marker is still pending, but the live index is serving.\n\n"},
        {"", "  Ready\n  Serving 10 items\n"
             "  Note: a rebuild marker is still pending, but the live index is serving.\n\n"},
    };
    for (const auto& [marker, block] : cases) {
        FakeServer server;
        script(server, Json::object(), {{"reindex_needed", true}, {"message", marker}},
               Json{{"available", true}, {"message", "Serving 10 items"}}, std::nullopt);
        const RunResult run = test::run_against(server, {"models"});
        // The searched text runs from the heading to the closing blank line, so an extra or
        // missing line inside the block fails the check.
        EXPECT_NE(run.out.find("\nSearch Index\n" + block), std::string::npos) << run.out;
    }
}

// A state that is not empty is shown as it is, whatever the installed flag says; an empty one
// counts as absent and the flag decides.
TEST(ModelsStatusTest, Labels) {
    const Json empty_state = Json::parse(R"({"state": ""})");
    EXPECT_EQ(model_state_label(empty_state, true), "installed");
    EXPECT_EQ(model_state_label(empty_state, false), "not installed");
    EXPECT_EQ(model_state_label(Json::parse(R"({"state": "loading"})"), false), "loading");

    // The mode must be exactly "remote" in lower case; with "Remote" the component's own state is
    // shown. A "remote_model" key that is present settles the name even when it is null or blank,
    // which leaves plain "remote". "model_name" is used only if that key is missing. Names are
    // trimmed before they go into the brackets.
    const std::pair<std::string, std::string> remote_cases[] = {
        {R"({"embedding_mode": "remote", "remote_model": "  bge-m3 "})", "remote (bge-m3)"},
        {R"({"embedding_mode": "remote", "remote_model": null, "model_name": "bge-m3"})", "remote"},
        {R"({"embedding_mode": "remote", "model_name": "small"})", "remote (small)"},
        {R"({"embedding_mode": "remote"})", "remote"},
        {R"({"embedding_mode": "remote", "remote_model": "   "})", "remote"},
        {R"({"embedding_mode": "Remote", "remote_model": "x"})", "ready-state"},
    };
    const Json component = Json::parse(R"({"state": "ready-state"})");
    for (const auto& [live, label] : remote_cases) {
        const Json document = Json::parse(live);
        EXPECT_EQ(search_embedding_label(component, false, &document), label) << live;
    }
}

// The search stops at the first key present, whatever its value. In the first row "embedding" is
// an object and not true, so the answer is not installed and the "bge_m3" value is never
// consulted. The last row shows that a component's state replaces the flag's wording, and that the
// state of local_llm does not leak into this line.
TEST(ModelsStatusTest, TheInstalledFlagComesFromTheFirstKeyPresent) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"embedding": {"x": 1}, "bge_m3": true, "model_states": {"search_embedding": {"installed": false}}})",
         "not installed"},
        {R"({"bge_m3": true, "search_embeddings_installed": false})", "installed"},
        {R"({"search_embeddings_installed": true})", "installed"},
        {R"({"model_states": {"search_embedding": {"installed": true}}})", "installed"},
        {R"({"model_states": {"search_embedding": {"state": "warming"}, "local_llm": {"state": "off"}}})", "warming"},
    };
    for (const auto& [models, label] : cases) {
        FakeServer server;
        script(server, Json::parse(models), Json::object(), std::nullopt, std::nullopt);
        const RunResult run = test::run_against(server, {"models"});
        // The label is matched together with the text before it and the line end, so "installed"
        // cannot match inside "not installed".
        EXPECT_NE(run.out.find("  Search Embedding   " + label + "\n"), std::string::npos) << models << run.out;
    }
}

// The report needs both of these documents, and printing waits for them: the second request fails
// here and not even the title appears.
TEST(ModelsStatusTest, TheFirstTwoRequestsMustSucceed) {
    FakeServer server;
    server.on("GET", "/models/status", FakeReply::json(200, Json::object()));
    server.on("GET", "/models/bge-m3/status", FakeReply::json(503, {{"detail", "loading"}}));
    const RunResult run = test::run_against(server, {"models"});
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("loading"), std::string::npos) << run.err;
    EXPECT_EQ(run.code, 1);

    // The second half points the command at a local port where no server is expected, so the very
    // first connection fails.
    test::LineOptions options;
    options.env = {{"TOLV_API_URL", "http://127.0.0.1:1"}};
    const RunResult unreachable = test::run_line({"models"}, options);
    EXPECT_EQ(unreachable.out, "");
    // rfind with position 0 tests only whether the text starts this way; what follows is left
    // open, as connection error wording depends on the system.
    EXPECT_EQ(unreachable.err.rfind("error: connecting to http://127.0.0.1:1", 0), 0u) << unreachable.err;
    EXPECT_EQ(unreachable.code, 1);
}

}  // namespace
}  // namespace tolv
