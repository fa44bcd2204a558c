// `config provider purpose set` in process against the fake server: the bodies per purpose, the
// refusal of a missing provider, the embedding test and its fallback, and a refused selection.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/config/server_config.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

constexpr const char* kPurpose = "/remote-llm/purpose";
constexpr const char* kEmbeddingTest = "/remote-embedding/test";

// Puts the fixed words of the command in front, so a case lists just the purpose and its options.
std::vector<std::string> purpose_set(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"config", "provider", "purpose", "set"};
    args.insert(args.end(), words.begin(), words.end());
    return args;
}

TEST(ConfigPurposeTest, FormatModelOverride) {
    // The " / " separator is part of the result, so it can be appended to the provider text
    // without a check: an absent model adds nothing.
    EXPECT_EQ(format_model_override("m-1"), " / Model override: m-1");
    EXPECT_EQ(format_model_override(std::nullopt), "");
}

TEST(ConfigPurposeTest, BodyAndLinePerPurpose) {
    struct Case {
        std::vector<std::string> words;
        std::string body;
        std::string line;
    };
    // agents and ai_now both post "ai_now" and are both labelled Agents. default ignores --inherit
    // and keeps its provider and model, while for background --inherit wins and drops both,
    // whatever the order of the options. --dimension reaches the body for embedding but not for
    // background. embedding without a provider is accepted even without --inherit: it reverts to
    // the local model and still posts its 512.
    const Case cases[] = {
        {{"agents", "--provider", "P"}, R"({"purpose":"ai_now","provider":"P"})", "Agents purpose updated: Provider: P"},
        {{"default", "--provider", "P", "--inherit", "--model", "M"}, R"({"purpose":"default","provider":"P","model":"M"})",
         "Default purpose updated: Provider: P / Model override: M"},
        {{"background", "--inherit", "--provider", "P", "--model", "M"}, R"({"purpose":"background"})",
         "Background purpose updated: Inheriting default provider/model"},
        {{"ai_now", "--inherit"}, R"({"purpose":"ai_now"})", "Agents purpose updated: Inheriting default provider/model"},
        {{"embedding", "--dimension", "512"}, R"({"purpose":"embedding","dimension":512})",
         "Embedding purpose updated: Reverted to local embedding model"},
        {{"embedding", "--provider", "P", "--dimension", "64"}, R"({"purpose":"embedding","provider":"P","dimension":64})",
         "Embedding purpose updated: Provider: P / Dimension: 64"},
        {{"background", "--provider", "P", "--dimension", "64"}, R"({"purpose":"background","provider":"P"})",
         "Background purpose updated: Provider: P"},
    };
    for (const Case& c : cases) {
        FakeServer server;
        // An error of false is not an error string, so the update counts as accepted.
        server.on("POST", kPurpose, FakeReply::json(200, {{"ok", true}, {"error", false}}));
        const auto result = run_against(server, purpose_set(c.words));
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.line + "\n");
        // A single request also shows that no embedding test was sent: embedding with a provider
        // but no model posts its 64 untested.
        EXPECT_EQ(server.only_request().body, c.body);
    }
}

TEST(ConfigPurposeTest, AMissingProviderIsRefusedWithItsUsage) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
        std::string usage;
    };
    // A --model on its own does not stand in for a provider. default is refused even with
    // --inherit, and so its usage line does not offer that option. ai_now appears as agents in
    // both the message and the usage.
    const Case cases[] = {
        {{"ai_now"}, "agents purpose requires provider or --inherit.",
         "Usage: tolv config provider purpose set agents --provider <id> (or --inherit)"},
        {{"background", "--model", "M"}, "background purpose requires provider or --inherit.",
         "Usage: tolv config provider purpose set background --provider <id> (or --inherit)"},
        {{"default", "--inherit"}, "default purpose requires a provider.",
         "Usage: tolv config provider purpose set default --provider <id>"},
    };
    for (const Case& c : cases) {
        // No reply is registered, because the command line alone decides the refusal. The request
        // check at the end of the loop covers the text run and the JSON run together.
        FakeServer server;
        const auto text = run_against(server, purpose_set(c.words));
        EXPECT_EQ(text.code, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "Provider Required: " + c.message + "\n" + c.usage + "\n");

        auto args = purpose_set(c.words);
        args.push_back("--json");
        const auto json = run_against(server, args);
        EXPECT_EQ(json.code, 1);
        // The JSON form has a fixed error code and the same message, but no usage line.
        EXPECT_EQ(json.out, "{\n  \"error\": \"provider_required\",\n  \"message\": \"" + c.message + "\"\n}\n");
        EXPECT_EQ(json.err, "");
        EXPECT_TRUE(server.requests().empty());
    }
}

// With both a provider and a model, the embedding test runs first and a successful one settles the
// dimension; the 8 on the command line is then not used.
TEST(ConfigPurposeTest, EmbeddingTestGivesTheDimension) {
    struct Case {
        Json test_reply;
        std::string body;
        std::string line;
    };
    // The number 1024 from the reply takes the place of the given 8. The string "1024" is not read
    // as a number, and 8 is not put back for it, so the second body has no dimension at all.
    const Case cases[] = {
        {{{"success", true}, {"dimension", 1024}}, R"({"purpose":"embedding","provider":"P","model":"M","dimension":1024})",
         "Embedding purpose updated: Provider: P / Model: M / Dimension: 1024"},
        {{{"success", true}, {"dimension", "1024"}}, R"({"purpose":"embedding","provider":"P","model":"M"})",
         "Embedding purpose updated: Provider: P / Model: M"},
    };
    for (const Case& c : cases) {
        FakeServer server;
        server.on("POST", kEmbeddingTest, FakeReply::json(200, c.test_reply));
        server.on("POST", kPurpose, FakeReply::json(200, Json::object()));
        const auto result = run_against(server, purpose_set({"embedding", "--provider", "P", "--model", "M", "--dimension", "8"}));
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.line + "\n");
        EXPECT_EQ(result.err, "");
        // The test has to be the first of the two requests, since the purpose body is built from
        // its reply.
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, kEmbeddingTest);
        // The test request carries the provider and the model but not the dimension given on the
        // command line.
        EXPECT_EQ(requests[0].body, R"({"provider":"P","model":"M"})");
        EXPECT_EQ(requests[1].body, c.body);
    }
}

TEST(ConfigPurposeTest, AFailedEmbeddingTestFallsBackToTheGivenDimension) {
    FakeServer server;
    server.on("POST", kEmbeddingTest, FakeReply::json(200, {{"success", false}, {"error", "bad model"}}));
    server.on("POST", kPurpose, FakeReply::json(200, Json::object()));
    const auto text = run_against(server, purpose_set({"embedding", "--provider", "P", "--model", "M", "--dimension", "8"}));
    ASSERT_EQ(text.code, 0) << text.err;
    // With a dimension to fall back on, a failed test does not fail the run: both notices go to
    // standard error, the purpose is posted with 8, and the exit code stays 0.
    EXPECT_EQ(text.err, "Test failed: bad model\nUsing provided --dimension 8.\n");
    EXPECT_EQ(text.out, "Embedding purpose updated: Provider: P / Model: M / Dimension: 8\n");
    // back() is the purpose POST, which follows the failed test.
    EXPECT_EQ(server.requests().back().body, R"({"purpose":"embedding","provider":"P","model":"M","dimension":8})");

    // The first run has used up both replies, so the second needs its own pair.
    server.on("POST", kEmbeddingTest, FakeReply::json(200, {{"success", false}, {"error", "bad model"}}));
    server.on("POST", kPurpose, FakeReply::json(200, {{"saved", true}}));
    const auto json =
        run_against(server, purpose_set({"embedding", "--provider", "P", "--model", "M", "--dimension", "8", "--json"}));
    ASSERT_EQ(json.code, 0) << json.err;
    // Under --json the two notices are dropped and standard output holds just the purpose reply,
    // so the output shows no trace of the failed test.
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out, "{\n  \"saved\": true\n}\n");
}

TEST(ConfigPurposeTest, AFailedEmbeddingTestWithoutDimensionEndsTheRun) {
    // The reported text depends on which key is present. Without an error key, message is used,
    // giving "timeout". A null error still hides message, so "ignored" is not shown and the text
    // becomes "Unknown error". "yes" is not JSON true, so the middle reply is a failure as well,
    // with no text of its own.
    const std::pair<Json, std::string> cases[] = {
        {{{"success", false}, {"message", "timeout"}}, "timeout"},
        {{{"success", "yes"}}, "Unknown error"},
        {{{"error", nullptr}, {"message", "ignored"}}, "Unknown error"},
    };
    for (const auto& [reply, error] : cases) {
        FakeServer server;
        server.on("POST", kEmbeddingTest, FakeReply::json(200, reply));
        const auto text = run_against(server, purpose_set({"embedding", "--provider", "P", "--model", "M"}));
        EXPECT_EQ(text.code, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "Test failed: " + error + "\nYou can retry or use --dimension to set manually.\n");

        server.on("POST", kEmbeddingTest, FakeReply::json(200, reply));
        // -j is the short form of --json.
        const auto json = run_against(server, purpose_set({"embedding", "--provider", "P", "--model", "M", "-j"}));
        EXPECT_EQ(json.code, 1);
        EXPECT_EQ(json.out, "{\n  \"error\": \"embedding_test_failed\",\n  \"message\": \"" + error + "\"\n}\n");
        // Nothing may be saved in either run, as there is no dimension to save.
        EXPECT_TRUE(server.requests_to("POST", kPurpose).empty());
    }
}

TEST(ConfigPurposeTest, ARefusedSelectionIsAFailure) {
    FakeServer server;
    // The reply is a 200, but its error string makes the run end with 1 and the prefixed message.
    server.on("POST", kPurpose, FakeReply::json(200, {{"error", "no such provider"}}));
    const auto result = run_against(server, purpose_set({"default", "--provider", "P"}));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Failed to save purpose selection: no such provider\n");
}

}  // namespace
}  // namespace tolv
