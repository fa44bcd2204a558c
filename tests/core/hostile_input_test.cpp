// Replies, files and arguments as a hostile server, a damaged disk or a careless paste would make them,
// through whole command lines: each ends with one error line and exit 1, or with the normal output
// made safe, never with a signal, a hang or memory without bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/api/api_client.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/http/curl_transport.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/run_against.h"
#include "fake_server/temp_dir.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;
using test::FakeServer;

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

std::string deep_array(std::size_t depth) {
    return repeated("[", depth) + repeated("]", depth);
}

std::string deep_object(std::size_t depth) {
    return repeated("{\"a\":", depth) + "1" + repeated("}", depth);
}

// A path read from another program's file may hold a NUL; the system would act on the text before it.
TEST(HostileInputTest, APathHoldingNulNamesNoFile) {
    const test::TempDir temp;
    const std::string dir = temp.path();
    fs::create_directory(dir + "/d");
    std::ofstream(dir + "/d/f") << "x";
    DiskFileSystem disk;
    for (const std::string& path : {dir + "/d/f" + std::string(1, '\0') + "g", dir + "/d" + std::string(1, '\0')}) {
        EXPECT_EQ(disk.info(path).type, FileType::Missing);
        EXPECT_EQ(disk.info_following(path).type, FileType::Missing);
        EXPECT_EQ(disk.real_path(path), std::nullopt);
        for (const std::function<void()>& reach : std::initializer_list<std::function<void()>>{
                 [&] { disk.open(path); }, [&] { disk.list(path); }}) {
            try {
                reach();
                ADD_FAILURE() << "reached " << path.substr(0, path.find('\0'));
            } catch (const FileError& error) {
                EXPECT_EQ(error.code(), ENOENT);
            }
        }
    }
    EXPECT_EQ(disk.info(dir + "/d/f").type, FileType::Regular);
}

TEST(HostileInputTest, DeepRepliesEndWithTheClientsErrorInEitherMode) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"deep arrays with a sibling", 200, "{\"a\":" + deep_array(55000) + ",\"b\":1}"},
        {"deep objects with a sibling", 200, "{\"b\":1,\"a\":" + deep_object(55000) + "}"},
        {"one level past the bound", 200, "{\"a\":" + deep_array(512) + "}"},
        {"deep refusal", 500, "{\"a\":" + deep_array(55000) + ",\"detail\":\"hidden\"}"},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            FakeServer server;
            server.on("GET", "/memories/x", FakeReply::text(c.status, c.body, "application/json"));
            std::vector<std::string> args = {"memories", "show", "x"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            const auto result = test::run_against(server, args);
            const std::string expected =
                c.status == 200 ? "error: parsing JSON from /memories/x: JSON nested deeper than 512 levels\n"
                                : "error: /memories/x returned 500: " + c.body.substr(0, 200) + "\n";
            EXPECT_EQ(result.code, 1) << c.what << (json ? " --json" : "");
            EXPECT_EQ(result.out, "") << c.what;
            EXPECT_EQ(result.err, expected) << c.what << (json ? " --json" : "");
        }
    }
}

// A member that is only passed through may nest up to the bound; copying and printing it is safe.
TEST(HostileInputTest, DeepPassThroughMembersAreCopiedAndPrinted) {
    const std::string deep = deep_array(510);
    FakeServer server;
    server.on("GET", "/memories/x",
              FakeReply::text(200,
                              "{\"id\":\"x\",\"title\":\"t\",\"label_ids\":" + deep +
                                  ",\"created_at\":" + deep_object(510) + ",\"score_breakdown\":" + deep + "}",
                              "application/json"));
    const auto json = test::run_against(server, {"--json", "memories", "show", "x"});
    EXPECT_EQ(json.code, 0) << json.err;
    const Json output = Json::parse(json.out);
    EXPECT_EQ(output["label_ids"], Json::parse(deep));
    EXPECT_EQ(output["created_at"], nullptr);

    const auto text = test::run_against(server, {"memories", "show", "x"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("ID: x\n"), std::string::npos) << text.out;
}

// The body cap is lowered to 1 MiB here; the program's is 256 MiB (bench/reply_memory.sh runs it).
TEST(HostileInputTest, BodiesPastTheCapEndTheCommand) {
    constexpr std::size_t kCap = 1024 * 1024;
    FakeReply endless;
    endless.chunks = {repeated(" ", 64 * 1024)};
    endless.endless = true;
    FakeReply chunked;
    chunked.chunks = {"{\"memories\":[", repeated(" ", 400 * 1024), repeated(" ", 400 * 1024),
                      repeated(" ", 400 * 1024), "]}"};
    struct Case {
        const char* what;
        FakeReply reply;
    };
    const std::vector<Case> cases = {
        {"gzip bomb", FakeReply::gzip(200, "{\"memories\":[" + repeated(" ", 16 * kCap) + "]}")},
        {"endless body", endless},
        {"announced length past the cap", FakeReply::text(200, repeated(" ", kCap + 1), "application/json")},
        {"announced length of 19 digits",
         FakeReply::text(200, "[", "application/json").with_header("Content-Length", "1000000000000000000")},
        {"chunked past the cap", chunked},
        {"refusal past the cap", FakeReply::gzip(500, "{\"detail\":\"" + repeated("x", 2 * kCap) + "\"}")},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            FakeServer server;
            server.on("GET", "/memories", c.reply);
            std::vector<std::string> args = {"memories", "list"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            test::LineOptions options;
            options.env["TOLV_API_URL"] = server.base_url();
            options.transport = std::make_shared<http::CurlTransport>(http::ProxySettings{}, kCap);
            const auto result = test::run_line(args, options);
            EXPECT_EQ(result.code, 1) << c.what;
            EXPECT_EQ(result.out, "") << c.what;
            EXPECT_EQ(result.err, "error: reading response body from /memories: reply body larger than 1 MiB\n")
                << c.what << (json ? " --json" : "");
        }
    }
}

TEST(HostileInputTest, BodiesUpToTheCapAreReadWholeGzipIncluded) {
    constexpr std::size_t kCap = 1024 * 1024;
    const std::string head = "{\"memories\":[{\"id\":\"m1\",\"title\":\"zipped\"}],";
    const std::string tail = "\"pagination\":{\"has_more\":false}}";
    const std::string body = head + repeated(" ", kCap - head.size() - tail.size()) + tail;
    ASSERT_EQ(body.size(), kCap) << "exactly at the cap";
    for (const auto& reply : {FakeReply::gzip(200, body), FakeReply::text(200, body, "application/json")}) {
        FakeServer server;
        server.on("GET", "/memories", reply);
        test::LineOptions options;
        options.env["TOLV_API_URL"] = server.base_url();
        options.transport = std::make_shared<http::CurlTransport>(http::ProxySettings{}, kCap);
        const auto result = test::run_line({"--json", "memories", "list"}, options);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(Json::parse(result.out)["memories"][0]["title"], "zipped");
    }
}

// Whatever stands at config.json, the command runs with no configuration: the key in it is not sent.
TEST(HostileInputTest, HostileConfigFilesCountAsNoConfiguration) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool key_sent;
    };
    const std::string key_and = "{\"apiKey\":\"k\",\"pad\":";
    const std::vector<Case> cases = {
        {"a sound file sends its key", [&](const std::string& p) { test::write_file(p, key_and + "1}"); }, true},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, false},
        {"deep", [&](const std::string& p) { test::write_file(p, key_and + deep_array(100000) + "}"); }, false},
        {"over 1 MiB",
         [&](const std::string& p) { test::write_file(p, key_and + "\"" + repeated("x", 1 << 20) + "\"}"); }, false},
        {"a NUL after the object",
         [&](const std::string& p) { test::write_file(p, key_and + "1}" + std::string(1, '\0') + "x"); }, false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        c.make(dir.file("config.json"));
        FakeServer server;
        server.on("GET", "/memories/x", FakeReply::json(200, {{"id", "x"}, {"title", "t"}}));
        const auto result =
            test::run_against(server, {"memories", "show", "x"}, {.env = {{"TOLV_CLI_CONFIG_DIR", dir.path()}}});
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(server.only_request().header("Authorization").has_value(), c.key_sent) << c.what;
    }
}

// Standard input held whole is read up to its cap and never further: an endless pipe ends the read
// one byte past the cap.
TEST(HostileInputTest, InputHeldWholeStopsOneBytePastItsCap) {
    struct Case {
        std::size_t size;
        std::size_t cap;
        bool read_whole;
    };
    const Case cases[] = {{0, 0, true}, {0, 10, true}, {10, 10, true}, {11, 10, false},
                          {200000, 131072, false}, {131072, 131072, true}, {1, 0, false}};
    for (const auto& c : cases) {
        std::istringstream in(std::string(c.size, 'x'));
        const auto read = read_stream_capped(in, c.cap);
        EXPECT_EQ(read.has_value(), c.read_whole) << c.size << " of " << c.cap;
        if (read) {
            EXPECT_EQ(read->size(), c.size);
        } else {
            in.clear();
            EXPECT_EQ(static_cast<std::size_t>(in.tellg()), c.cap + 1) << c.size << " of " << c.cap;
        }
    }
}

// Whatever a reply holds, its error line stays readable: a long detail is cut, a parse error quotes
// only the end of what the parser last read, and a NUL byte is refused rather than taken as the end.
TEST(HostileInputTest, ErrorLinesEchoNoMoreThanAReadableLength) {
    const std::string long_detail = repeated("d", 200000);
    struct Case {
        const char* what;
        FakeReply reply;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"long detail", FakeReply::json(500, {{"detail", long_detail}, {"pad", Json::array({deep_array(100)})}}),
         "error: /memories/x returned 500: " + repeated("d", 1000) + "...\n"},
        {"long message", FakeReply::json(422, {{"message", "\u00e9" + long_detail}}),
         "error: /memories/x returned 422: \u00e9" + repeated("d", 999) + "...\n"},
        {"short detail whole", FakeReply::json(500, {{"detail", repeated("d", 1000)}}),
         "error: /memories/x returned 500: " + repeated("d", 1000) + "\n"},
        {"long bad string",
         FakeReply::text(200, "{\"title\":\"" + repeated("t", 300000) + "\x01\"}", "application/json"),
         "error: parsing JSON from /memories/x: [json.exception.parse_error.101] parse error at line 1, column "
         "300011: syntax error while parsing value - invalid string: control character U+0001 (SOH) must be "
         "escaped to \\u0001; last read: '..." +
             repeated("t", 32) + "<U+0001>'\n"},
        {"NUL after the value",
         FakeReply::text(200, std::string("{\"id\":\"x\"}\0{\"evil\":1}", 24), "application/json"),
         "error: parsing JSON from /memories/x: JSON text holds a NUL byte at byte 10\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/memories/x", c.reply);
        const auto result = test::run_against(server, {"memories", "show", "x"});
        EXPECT_EQ(result.code, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
    }
}

TEST(HostileInputTest, ControlTextInJsonOutputIsEscaped) {
    FakeServer server;
    server.on("GET", "/memories/x",
              FakeReply::json(200, {{"id", "x"},
                                    {"title",
                                     "a\x7f\xc2\x9b"
                                     "31mb\x1b]0;t\x07"},
                                    {"content", "c\xc2\x85\xc2\xa0"}}));
    const auto result = test::run_against(server, {"--json", "memories", "show", "x"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("  \"title\": \"a\\u007f\\u009b31mb\\u001b]0;t\\u0007\",\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  \"content\": \"c\\u0085\xc2\xa0\",\n"), std::string::npos) << result.out;
    for (const std::string raw : {"\x7f", "\x1b", "\x07", "\xc2\x9b", "\xc2\x85"}) {
        EXPECT_EQ(result.out.find(raw), std::string::npos);
    }
}

TEST(HostileInputTest, ControlCharactersInArgumentsAreNeutralisedOnTheTerminal) {
    const std::string token = "--f\x1b[31m\x07\x7f\r\noo";
    const std::string shown = "--f" + kR + "[31m" + kR + kR + kR + kR + "oo";
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"status", token},
         "error: unexpected argument '" + shown +
             "' found\n\nUsage: tolv status [OPTIONS]\n\nFor more information, try '--help'.\nhint: '" + shown +
             "' isn't valid in this command. Run the same command with --help to see the exact flags.\n"},
        {{"memories", "search", "--limit", "1\n\tx", "q"},
         "error: invalid value '1" + kR + kR +
             "x' for '--limit <LIMIT>': invalid digit found in string\n\nUsage: tolv memories search [OPTIONS] "
             "<QUERY>...\n\nFor more information, try '--help'.\nhint: '--limit <LIMIT>' isn't valid in this "
             "command. Run the same command with --help to see the exact flags.\n"},
        {{"memories", "search", "--limit=\x1b\n", "q"},
         "error: invalid value '" + kR + kR +
             "' for '--limit <LIMIT>': invalid digit found in string\n\nUsage: tolv memories search [OPTIONS] "
             "<QUERY>...\n\nFor more information, try '--help'.\nhint: '--limit <LIMIT>' isn't valid in this "
             "command. Run the same command with --help to see the exact flags.\n"},
    };
    for (const auto& c : cases) {
        const auto result = test::run_line(c.args);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.expected);
    }
    const auto word = test::run_line({"memo\x1b\nries"});
    EXPECT_EQ(word.err.substr(0, word.err.find("\n\n")), "error: unrecognized subcommand 'memo" + kR + kR + "ries'");

    // In JSON the token stays as typed, escaped.
    const auto json = test::run_line({"--json", "status", token});
    EXPECT_EQ(json.code, 2);
    EXPECT_EQ(json.err, "");
    EXPECT_NE(json.out.find("  \"invalid_arg\": \"--f\\u001b[31m\\u0007\\u007f\\r\\noo\",\n"), std::string::npos)
        << json.out;
    EXPECT_EQ(Json::parse(json.out)["invalid_arg"], token);
}

// An address read from the environment or from config.json with a line break inside: every line that
// shows it (a request that could not be sent, doctor's report, connect's refusal) shows it escaped,
// and none is split.
TEST(HostileInputTest, ALineBreakInTheServerAddressIsShownEscaped) {
    const std::string address = "http://127.0.0.1:9/a\nb";
    const std::string shown = "\"http://127.0.0.1:9/a\\nb\"";
    const std::string unsent = "connecting to " + shown;
    for (const bool from_config : {false, true}) {
        SCOPED_TRACE(from_config ? "config.json" : "TOLV_API_URL");
        const std::string home = test::make_temp_dir();
        test::LineOptions options;
        options.env = {{"HOME", home}};
        const std::string config = home + "/.vantorel-orvane/config.json";
        if (from_config) {
            fs::create_directories(home + "/.vantorel-orvane");
            test::write_file(config, Json{{"apiUrl", address}}.dump());
        } else {
            options.env["TOLV_API_URL"] = address;
        }
        const std::string source = from_config ? "config" : "env";
        const struct {
            std::vector<std::string> args;
            std::string out;  // a part of standard output
            std::string err;
        } cases[] = {
            {{"memories", "show", "x"}, "", "error: " + unsent + ": no server in this test\n"},
            {{"status"}, "", "error: " + unsent + " for /health/details: no server in this test\n"},
            {{"doctor"},
             " (" + source + "), no api key\n  [FAIL] server reachable " + shown + ": " + unsent +
                 ": no server in this test\n  [warn] api key          skipped (server unreachable)\n",
             ""},
            {{"connect", "--tool", "cursor"}, "\n  server     " + shown + "\n",
             "error: the server at " + shown + " is not reachable (" + unsent +
                 ": no server in this test). The credential was saved; fix the server or URL and run `tolv "
                 "doctor`.\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args.front());
            const auto result = test::run_line(c.args, options);
            EXPECT_EQ(result.code, 1);
            EXPECT_EQ(result.err, c.err);
            EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("/a\nb"), std::string::npos) << result.out;
        }
    }
}

TEST(HostileInputTest, PasswordsInTheUrlAreNeverShown) {
    const auto result = test::run_line({"--api-url", "http://user:PW@127.0.0.1:9", "memories", "show", "x"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: connecting to http://***@127.0.0.1:9: no server in this test\n");

    MapEnv env;
    auto transport = std::make_shared<test::RecordedTransport>();
    transport->fail("refused");
    ApiClient client = build_api_client("https://user:PW@example.invalid", "", env, transport);
    ApiResult reply = client.try_get_json("/health", {}, 5);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().chain(), "connecting to https://***@example.invalid for /health: refused");
    EXPECT_EQ(reply.error().debug_string().find("PW"), std::string::npos) << reply.error().debug_string();

    // libcurl quotes a proxy it cannot use whole; it fails before any connection is tried.
    for (const std::string proxy : {"foo://user:PW@127.0.0.1:1", "http://user:P#W@127.0.0.1:1"}) {
        auto curl = std::make_shared<http::CurlTransport>(http::ProxySettings{.http = proxy}, std::size_t{1} << 20);
        ApiClient proxied = build_api_client("http://example.invalid", "", env, curl);
        ApiResult refused = proxied.try_get_json("/health", {}, 5);
        ASSERT_FALSE(refused.ok()) << proxy;
        const std::string shown = refused.error().debug_string();
        EXPECT_EQ(shown.find("PW"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("P#W"), std::string::npos) << shown;
        EXPECT_NE(shown.find("***@127.0.0.1:1"), std::string::npos) << shown;
    }
}

// The one run of the built program: the deep reply that once ended it with SIGSEGV.
TEST(HostileInputTest, TheProgramEndsADeepReplyWithExitOne) {
    FakeServer server;
    server.on("GET", "/memories/x",
              FakeReply::text(200, "{\"a\":" + deep_array(55000) + ",\"b\":1}", "application/json"));
    const auto result = test::run_against_process(server, {"--json", "memories", "show", "x"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: parsing JSON from /memories/x: JSON nested deeper than 512 levels\n");
}

}  // namespace
}  // namespace tolv
