// `config provider` in process against the fake server: the listing, the body `set` builds from the
// stored entry, test, activate and remove with their refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

constexpr const char* kConfig = "/remote-llm/config";

// The two entries hold values that need strict reading. openai has a padded model, a blank
// api_base and a context_window of 0; ollama has the string "yes" as has_api_key, a negative
// context_window, and neither display_name nor provider_type. The listing test and the set tests
// both build on these values, so a change to one of them can change the expected texts of both.
const Json kListing = Json::parse(R"({
  "enabled": true, "active_provider": "openai",
  "providers": {
    "openai": {"display_name": "OpenAI", "provider_type": "openai", "model": "  gpt-x  ", "has_api_key": true,
               "api_base": " ", "context_window": 0, "temperature": 0.1},
    "ollama": {"model": "llama", "has_api_key": "yes", "api_format": "responses", "context_window": -5}
  },
  "purposes": {"default": {"effective_provider": "openai", "effective_model": "gpt-x"}, "embedding": {"x": 1}}
})");

TEST(ConfigProviderTest, ListingAndPurposeWithoutVerbPrintTheSame) {
    // The model column is nine characters wide because the listing prints the stored "  gpt-x  "
    // with its spaces. ollama has no display_name, so its id is shown, its missing type stays
    // blank, and its "yes" gives "none" because it is a string and not JSON true. The embedding
    // purpose has neither effective field, which leaves both sides of the slash empty.
    const std::string expected =
        "\nLLM Providers\n\n"
        "  Remote LLM:  Enabled\n"
        "  Active:      openai\n\n"
        "┌──────────────────────────────────────────────┐\n"
        "│ PROVIDER  TYPE    MODEL      API KEY  ACTIVE │\n"
        "╞══════════════════════════════════════════════╡\n"
        "│ OpenAI    openai    gpt-x    set      >>>    │\n"
        "│ ollama            llama      none            │\n"
        "└──────────────────────────────────────────────┘\n"
        "\nPurpose Assignments\n"
        "  default: openai / gpt-x\n"
        "  embedding:  / \n\n";
    FakeServer server;
    // Each run reads the config once for itself, so one reply is registered per run.
    server.on("GET", kConfig, FakeReply::json(200, kListing));
    server.on("GET", kConfig, FakeReply::json(200, kListing));
    const auto list = run_against(server, {"config", "provider", "list"});
    // With no verb after it, purpose falls back to the listing instead of ending in a usage error.
    const auto purpose = run_against(server, {"config", "provider", "purpose"});
    ASSERT_EQ(list.code, 0) << list.err;
    ASSERT_EQ(purpose.code, 0) << purpose.err;
    EXPECT_EQ(list.out, expected);
    EXPECT_EQ(purpose.out, expected);
    EXPECT_EQ(server.requests_to("GET", kConfig).size(), 2u);
}

TEST(ConfigProviderTest, ListingWithoutProviders) {
    FakeServer server;
    // Replies are handed out in the order they are registered: the empty providers object goes to
    // the first run, the document without a providers key to the second.
    server.on("GET", kConfig, FakeReply::json(200, {{"enabled", true}, {"providers", Json::object()}}));
    server.on("GET", kConfig, FakeReply::json(200, {{"enabled", "true"}, {"active_provider", 3}}));
    const auto empty = run_against(server, {"config", "provider", "list"});
    ASSERT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(empty.out, "\nLLM Providers\n\n  Remote LLM:  Enabled\n  Active:      none\n\n  No providers configured.\n\n");
    const auto odd = run_against(server, {"config", "provider", "list"});
    // The string "true" is not JSON true and 3 is not a string, so the second document reads as
    // disabled with no active provider, and the run does not fail on it.
    EXPECT_EQ(odd.out, "\nLLM Providers\n\n  Remote LLM:  Disabled\n  Active:      none\n\n  No providers configured.\n\n");
}

// The command reads the config first and then posts a whole entry, taking model, api_format and
// context_window from the stored one where no option gives them.
TEST(ConfigProviderTest, SetCarriesTheStoredEntryOverTrimmed) {
    struct Case {
        std::vector<std::string> args;
        std::string body;
    };
    // For openai the stored model goes out trimmed as "gpt-x", the blank api_base and the
    // context_window of 0 are left out, and the stored temperature of 0.1 is not carried: the body
    // has 0.7. An option is sent as typed, so " m " keeps its spaces and --context-window 0 does
    // appear; without that option ollama's stored -5 is sent. An id with no stored entry becomes
    // its own provider_type and gets an empty model.
    const Case cases[] = {
        {{"openai", "--api-key", "K"},
         R"({"enabled":true,"provider":"openai","provider_type":"openai","model":"gpt-x","temperature":0.7,)"
         R"("max_tokens":8192,"timeout":60.0,"api_key":"K"})"},
        {{"ollama", "--model", " m ", "--context-window", "0"},
         R"({"enabled":true,"provider":"ollama","provider_type":"ollama","model":" m ","temperature":0.7,)"
         R"("max_tokens":8192,"timeout":60.0,"api_format":"responses","context_window":0})"},
        {{"ollama"},
         R"({"enabled":true,"provider":"ollama","provider_type":"ollama","model":"llama","temperature":0.7,)"
         R"("max_tokens":8192,"timeout":60.0,"api_format":"responses","context_window":-5})"},
        {{"newone", "--api-key", "K", "--api-base", "http://b", "--api-format", "anything"},
         R"({"enabled":true,"provider":"newone","provider_type":"newone","model":"","temperature":0.7,)"
         R"("max_tokens":8192,"timeout":60.0,"api_key":"K","api_base":"http://b","api_format":"anything"})"},
    };
    for (const Case& c : cases) {
        // A fresh server per case makes at(0) below the POST of that case and not of an earlier
        // one.
        FakeServer server;
        server.on("GET", kConfig, FakeReply::json(200, kListing));
        server.on("POST", kConfig, FakeReply::json(200, {{"ok", true}}));
        std::vector<std::string> args = {"config", "provider", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "Provider '" + c.args[0] + "' configured\n");
        // Bodies are compared as text, so field order and number form count as well: 60.0 must not
        // turn into 60.
        EXPECT_EQ(server.requests_to("POST", kConfig).at(0).body, c.body);
    }
}

// A provider's key given as "-" is the line of standard input, read before any request.
TEST(ConfigProviderTest, SetTakesAKeyGivenAsDashFromStandardInput) {
    FakeServer server;
    server.on("GET", kConfig, FakeReply::json(200, kListing));
    server.on("POST", kConfig, FakeReply::json(200, {{"ok", true}}));
    const auto result =
        run_against(server, {"config", "provider", "set", "openai", "--api-key", "-"}, {.stdin_text = "sk-in\n"});
    ASSERT_EQ(result.code, 0) << result.err;
    // The line ending of "sk-in\n" is cut off before the key enters the body.
    EXPECT_EQ(server.requests_to("POST", kConfig).at(0).json()["api_key"], "sk-in");

    // No reply is registered here, since the refusal has to come before the config is read. Once
    // its ending is cut, the line "\r\n" has nothing left and the key is empty.
    FakeServer unused;
    const auto refused = run_against(unused, {"config", "provider", "set", "openai", "--api-key", "-"},
                                     {.stdin_text = "\r\n"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: reading stdin: the API key is empty\n");
    EXPECT_TRUE(unused.requests().empty());
}

// The body depends on the stored entry. If the command went on after a failed read, openai would
// be posted like an unknown id, with an empty model in place of gpt-x.
TEST(ConfigProviderTest, SetPostsNothingWhenTheReadFails) {
    FakeServer server;
    server.on("GET", kConfig, FakeReply::json(500, {{"detail", "down"}}));
    const auto result = run_against(server, {"config", "provider", "set", "openai"});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(server.requests_to("POST", kConfig).empty());
}

TEST(ConfigProviderTest, ChangingVerbsReportTheReply) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::string success;
        std::string prefix;
    };
    // remove needs -f to get as far as its request; activate goes through without it.
    const Case cases[] = {
        {{"activate", "P"}, "/remote-llm/activate", "Provider 'P' activated", "Failed to activate provider"},
        {{"remove", "P", "-f"}, "/remote-llm/provider/remove", "Provider 'P' removed", "Failed to remove provider"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"config", "provider"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        FakeServer server;
        // A null error counts as no error. The refusals below carry a string in the same 200
        // reply, so the HTTP status alone does not decide the exit code.
        server.on("POST", c.path, FakeReply::json(200, {{"error", nullptr}}));
        const auto ok = run_against(server, args);
        ASSERT_EQ(ok.code, 0) << ok.err;
        EXPECT_EQ(ok.out, c.success + "\n");
        // This check has to stand before the next run, while the server has seen a single request.
        EXPECT_EQ(server.only_request().body, R"({"provider":"P"})");

        server.on("POST", c.path, FakeReply::json(200, {{"error", "unknown provider"}}));
        const auto refused = run_against(server, args);
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, c.prefix + ": unknown provider\n");

        // The runs of a case share args, so the flag is added after the text runs; any earlier and
        // they would print JSON too.
        args.push_back("--json");
        server.on("POST", c.path, FakeReply::json(200, {{"error", "unknown provider"}}));
        const auto json = run_against(server, args);
        EXPECT_EQ(json.code, 1);
        // With --json a refused reply still goes to standard output as it came. The exit code is
        // what marks the failure, and no prefixed message is written.
        EXPECT_EQ(json.out, "{\n  \"error\": \"unknown provider\"\n}\n");
        EXPECT_EQ(json.err, "");
    }
}

TEST(ConfigProviderTest, RemoveWithoutForceIsRefusedUnlessJson) {
    FakeServer server;
    const auto refused = run_against(server, {"config", "provider", "remove", "P"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err,
              "error: refusing to remove provider 'P' without --force (no interactive prompt in the Corvel CLI)\n");
    // Checked before the second run, which does send a request to this same server.
    EXPECT_TRUE(server.requests().empty());

    server.on("POST", "/remote-llm/provider/remove", FakeReply::json(200, {{"removed", true}}));
    // Here --json alone lets the removal through without --force. The reply has no error key,
    // which counts as success.
    const auto json = run_against(server, {"config", "provider", "remove", "P", "--json"});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, "{\n  \"removed\": true\n}\n");
}

TEST(ConfigProviderTest, TestReportsTheConnection) {
    FakeServer server;
    server.on("POST", "/remote-llm/test",
              FakeReply::json(200, {{"success", true}, {"provider", "openai"}, {"model", "m"}, {"message", "fine"}}));
    const auto ok = run_against(server, {"config", "provider", "test"});
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.out, "Connection OK \u2014 openai/m  fine\n");
    // The command line names no provider, so an empty object is posted; the "openai/m" in the
    // printed line comes from the reply.
    EXPECT_EQ(server.only_request().body, "{}");

    // success has to be JSON true. The string "true" makes this a failed test, reported with the
    // message of the reply.
    server.on("POST", "/remote-llm/test", FakeReply::json(200, {{"success", "true"}, {"message", "no key"}}));
    const auto failed = run_against(server, {"config", "provider", "test"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Connection test failed: no key\n");

    // A reply without success is a failure too, yet --json prints it unchanged, with message still
    // the number 3.
    server.on("POST", "/remote-llm/test", FakeReply::json(200, {{"message", 3}}));
    const auto json = run_against(server, {"config", "provider", "test", "--json"});
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(json.out, "{\n  \"message\": 3\n}\n");
    EXPECT_EQ(json.err, "");
}

}  // namespace
}  // namespace tolv
