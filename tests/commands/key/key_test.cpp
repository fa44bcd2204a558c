// `key` in process against the fake server: which requests it sends, the key, the login link and its
// QR code (decoded back from the printed block), the notes on stderr and the failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands/key/login_link.h"
#include "command_kit/connect_link.h"
#include "core/error.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// These are the paths sent when the API URL is the bare server. A path within the API URL goes in
// front of them, as in the first test below.
constexpr const char* kReveal = "/api/remote-access/reveal-key";
constexpr const char* kRotate = "/api/remote-access/rotate-key";
constexpr const char* kConnectToken = "/api/remote-access/connect-token";
// Expected on stderr when the link carries a connect token. Links that carry the API key print no
// such note.
constexpr const char* kNote = "This login link is single-use and expires in 60 seconds.\n";

// The command line in process against `server`, with the API URL given.
RunResult run_key(FakeServer& server, const std::string& api_url, const std::vector<std::string>& args) {
    // The URL goes in through the environment and the transport comes from the server, so a test
    // decides the exact spelling of the URL, including its path and a trailing slash.
    test::LineOptions options;
    options.env["TOLV_API_URL"] = api_url;
    options.transport = server.transport();
    return test::run_line(args, std::move(options));
}

// Joins method and target into one string for each request, so a single vector comparison covers
// which requests were sent, how many and in what order.
std::vector<std::string> paths_of(const FakeServer& server) {
    std::vector<std::string> paths;
    for (const auto& request : server.requests()) {
        paths.push_back(request.method + " " + request.target);
    }
    return paths;
}

// Two fallbacks in one run. The 400 on reveal makes the command rotate the key, which puts the
// note about a new key on stderr. The 404 on connect-token makes the link carry the key itself, so
// the single-use note is absent.
TEST(KeyCommandTest, RefusedRevealRotatesAndTheOldServerGetsTheKeyLink) {
    FakeServer server;
    // Replies are registered under `/remote-api` because the API URL given below has that path.
    // Its trailing slash must not show up as a double slash in the request targets.
    server.on("POST", std::string("/remote-api") + kReveal, FakeReply::json(400, {{"detail", "cannot reveal"}}));
    server.on("POST", std::string("/remote-api") + kRotate, FakeReply::json(200, {{"api_key", "tvk_a b/c"}}));
    server.on("POST", std::string("/remote-api") + kConnectToken, FakeReply::json(404, {{"detail", "no"}}));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    const auto run = run_key(server, url + "/remote-api/", {"key", "--show-login"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The link leaves out `/remote-api`, although the requests keep it. Only the link encodes the
    // key: `tvk_a b/c` becomes `tvk_a%20b%2Fc` there, and the last line prints it raw.
    EXPECT_EQ(run.out, "Login URL: " + url + "/app?tolv_api_key=tvk_a%20b%2Fc\ntvk_a b/c\n");
    EXPECT_EQ(run.err, "Generated a new Farlink API key.\n");
    EXPECT_EQ(paths_of(server), (std::vector<std::string>{"POST /remote-api" + std::string(kReveal),
                                                          "POST /remote-api" + std::string(kRotate),
                                                          "POST /remote-api" + std::string(kConnectToken)}));
    // No request has parameters to send, yet the body is an empty JSON object with its content
    // type, not an empty string.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.body, "{}") << request.path;
        EXPECT_EQ(request.header("Content-Type"), "application/json") << request.path;
    }
}

// A row lists the replies its run needs, and the number of requests must equal the number of
// replies, so a skipped or extra call fails the row. The rotation asked for with `--rotate` goes
// straight to the rotate path and leaves stderr empty, unlike a rotation that follows a refused
// reveal.
TEST(KeyCommandTest, KeyAloneRotateAndOldServers) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, FakeReply>> replies;
        std::string out;  // "{url}" stands for the server's base URL
        std::string err;
    };
    // Spaces around a returned key or token are kept: ` k1 ` is printed as it came and ` t/1 `
    // becomes `%20t%2F1%20`. The characters `~._-` are unreserved in URLs and stay as they are in
    // the link.
    const std::vector<Case> cases = {
        {"revealed", {"key"}, {{kReveal, FakeReply::json(200, {{"api_key", " k1 "}})}}, " k1 \n", ""},
        {"rotated on request, no note",
         {"key", "--rotate"},
         {{kRotate, FakeReply::json(200, {{"api_key", "k2"}, {"extra", true}})}},
         "k2\n",
         ""},
        {"405 also means the key link",
         {"key", "--show-login"},
         {{kReveal, FakeReply::json(200, {{"api_key", "k3~._-"}})}, {kConnectToken, FakeReply::empty(405)}},
         "Login URL: {url}/app?tolv_api_key=k3~._-\nk3~._-\n",
         ""},
        {"connect token percent-encoded, as returned",
         {"key", "--show-login"},
         {{kReveal, FakeReply::json(200, {{"api_key", "k4"}})},
          {kConnectToken, FakeReply::json(200, {{"connect_token", " t/1 "}, {"expires_in", 60}})}},
         "Login URL: {url}/app?tolv_connect=%20t%2F1%20\nk4\n",
         kNote},
    };
    for (const auto& c : cases) {
        FakeServer server;
        for (const auto& [path, reply] : c.replies) {
            server.on("POST", path, reply);
        }
        const auto run = test::run_against(server, c.args);
        std::string out = c.out;
        // The base URL is known only once the server exists, so it is filled in here. 5 is the
        // length of `{url}`; rows that print the key alone have no placeholder.
        if (const auto at = out.find("{url}"); at != std::string::npos) {
            out.replace(at, 5, server.base_url());
        }
        EXPECT_EQ(run.code, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(server.requests().size(), c.replies.size()) << c.what;
    }
}

// In the later rows the reveal has already returned a key when the connect-token step fails, yet
// stdout must be empty. Nothing may be printed until the last request has succeeded and its reply
// has been checked.
TEST(KeyCommandTest, FailuresPrintNoKey) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, FakeReply>> replies;
        std::string err;
    };
    // Shared by the rows whose key step succeeds, so that their failure comes from the
    // connect-token reply.
    const auto key_reply = FakeReply::json(200, {{"api_key", "tvk_secret"}});
    // The statuses here sit next to the ones that trigger a fallback: reveal rotates on 400 but
    // not on 403, and the key link replaces the token link on 404 or 405 but not on 401. A key
    // must be a string with more than whitespace in it, so ` \t ` and the number 12 both count as
    // not returned. The row with `--json` still gets its error as plain text.
    const std::vector<Case> cases = {
        {"reveal refused otherwise",
         {"key"},
         {{kReveal, FakeReply::json(403, {{"detail", "forbidden"}})}},
         "error: /api/remote-access/reveal-key returned 403: forbidden\n"},
        {"rotate refused",
         {"key", "--rotate"},
         {{kRotate, FakeReply::json(500, {{"detail", "boom"}})}},
         "error: /api/remote-access/rotate-key returned 500: boom\n"},
        {"empty reveal body", {"key"}, {{kReveal, FakeReply::empty(200)}}, "error: remote-access API did not return api_key\n"},
        {"blank key",
         {"key"},
         {{kReveal, FakeReply::json(200, {{"api_key", " \t "}})}},
         "error: remote-access API did not return api_key\n"},
        {"key of another type",
         {"key", "--json"},
         {{kReveal, FakeReply::json(200, {{"api_key", 12}})}},
         "error: remote-access API did not return api_key\n"},
        {"token reply without expires_in",
         {"key", "--show-login"},
         {{kReveal, key_reply}, {kConnectToken, FakeReply::json(200, {{"connect_token", "T1"}})}},
         "error: remote-access connect-token response was malformed: missing field `expires_in`\n"},
        {"blank token",
         {"key", "--qr"},
         {{kReveal, key_reply}, {kConnectToken, FakeReply::json(200, {{"connect_token", "  "}, {"expires_in", 60}})}},
         "error: remote-access connect-token response returned an empty token\n"},
        {"token request refused otherwise",
         {"key", "--qr"},
         {{kReveal, key_reply}, {kConnectToken, FakeReply::json(401, {{"detail", "no"}})}},
         "error: /api/remote-access/connect-token returned 401: no\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        for (const auto& [path, reply] : c.replies) {
            server.on("POST", path, reply);
        }
        const auto run = test::run_against(server, c.args);
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        // Checks that a failed step ends the run, for example that a 403 on reveal is not followed
        // by a rotation.
        EXPECT_EQ(server.requests().size(), c.replies.size()) << c.what;
    }
}

// With `--json` the flags `--show-login` and `--qr` change nothing: no connect token is requested,
// and loginUrl carries the key. The rotation after the 400 is told by `rotated` in the object, and
// stderr stays empty. The output is compared byte for byte, including member order and the
// two-space indent.
TEST(KeyCommandTest, JsonSendsOnlyTheRevealAndPrintsTheKeyObject) {
    FakeServer server;
    server.on("POST", kReveal, FakeReply::json(400, {}));
    server.on("POST", kRotate, FakeReply::json(200, {{"api_key", "tvk_a b"}}));
    const auto run = test::run_against(server, {"--json", "key", "--show-login", "--qr"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string url = server.base_url();
    EXPECT_EQ(run.out, "{\n  \"apiKey\": \"tvk_a b\",\n  \"apiUrl\": \"" + url + "\",\n  \"loginUrl\": \"" + url +
                           "/app?tolv_api_key=tvk_a%20b\",\n  \"rotated\": true\n}\n");
    EXPECT_EQ(paths_of(server), (std::vector<std::string>{std::string("POST ") + kReveal, std::string("POST ") + kRotate}));
}

TEST(LoginLinkTest, WebAppBaseDropsOneRemoteApiSuffix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://127.0.0.1:14242", "http://127.0.0.1:14242"},
        {" https://h/remote-api// ", "https://h"},
        {"https://h/remote-api/remote-api", "https://h/remote-api"},
        {"https://h/remote-api/team", "https://h/remote-api/team"},
        {"https://h/x/", "https://h/x"},
    };
    for (const auto& [api_url, web_app] : cases) {
        EXPECT_EQ(web_app_base_url(api_url), web_app) << api_url;
    }
    // Both link builders take the API URL as configured and drop the suffix themselves, so callers
    // don't pass it through web_app_base_url first.
    EXPECT_EQ(api_key_login_url("http://127.0.0.1:14242", "k/1"), "http://127.0.0.1:14242/app?tolv_api_key=k%2F1");
    EXPECT_EQ(connect_token_login_url("https://h/remote-api", "t.1"), "https://h/app?tolv_connect=t.1");
}

// Encoding and parsing have to undo each other exactly. The plus in `T+1` is a telling case, since
// form decoding reads a bare plus as a space. The base that comes back is the web app's: the port
// is kept, `/remote-api` is gone.
TEST(LoginLinkTest, BothLinkFormsParseBackAsConnectLinks) {
    EXPECT_EQ(parse_connect_link(api_key_login_url("https://h:8443/remote-api", "tvk_a b/c")),
              ConnectLink(ConnectApiKey{"https://h:8443", "tvk_a b/c"}));
    EXPECT_EQ(parse_connect_link(connect_token_login_url("https://h/", "T+1")),
              ConnectLink(ConnectToken{"https://h", "T+1"}));
}

// The code points of a rendered line.
std::vector<std::string> glyphs_of(const std::string& line) {
    std::vector<std::string> glyphs;
    for (std::size_t i = 0; i < line.size();) {
        // A byte below 0x80 is a glyph of its own; any other lead byte is taken to start three
        // bytes, which fits the block characters U+2580, U+2584 and U+2588. Characters of two or
        // four bytes would be split wrongly, so this suits QR lines only. Without the cast, a
        // signed char would make those lead bytes negative and count them as ASCII.
        const std::size_t length = static_cast<unsigned char>(line[i]) < 0x80 ? 1 : 3;
        glyphs.push_back(line.substr(i, length));
        i += length;
    }
    return glyphs;
}

// getline yields no extra empty line after a final newline, so a block gives the same count
// whether or not its last newline is still there.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Returns the first match in PATH order, or an empty string if there is none. Empty entries, which
// shells read as the current directory, are skipped.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream entries(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string entry; std::getline(entries, entry, ':');) {
        const auto candidate = std::filesystem::path(entry) / name;
        if (!entry.empty() && std::filesystem::exists(candidate)) {
            return candidate.string();
        }
    }
    return "";
}

// The block drawn as a grey-scale image, four pixels per module, then read by zbarimg (zbar-tools, a
// test dependency).
std::string decode_block(const std::vector<std::string>& block) {
    const std::string zbarimg = find_program("zbarimg");
    // A missing decoder fails the test instead of skipping it. ADD_FAILURE is used because the
    // ASSERT macros need a function that returns void; the empty result then fails the caller's
    // comparison as well.
    if (zbarimg.empty()) {
        ADD_FAILURE() << "zbarimg not found: install zbar-tools (scripts/install-deps)";
        return "";
    }
    constexpr int kScale = 4;
    // Width is counted in glyphs because a block character takes three bytes. Each text line holds
    // two rows of modules, hence the doubled height. The block must not be empty, as front() reads
    // its first line.
    const int columns = static_cast<int>(glyphs_of(block.front()).size());
    const int rows = static_cast<int>(block.size()) * 2;
    std::string pixels;
    for (const auto& line : block) {
        const auto glyphs = glyphs_of(line);
        for (int half = 0; half < 2; ++half) {
            std::string row;
            for (const auto& glyph : glyphs) {
                // Half 0 is the upper row of the text line and half 1 the lower. A full block is
                // dark in both, U+2580 in the upper only, U+2584 in the lower only, and a space in
                // neither.
                const bool dark = glyph == "\u2588" || (half == 0 ? glyph == "\u2580" : glyph == "\u2584");
                row.append(kScale, dark ? '\0' : '\xff');
            }
            // The row is already four pixels wide per module; repeating it four times makes the
            // modules square. A block of 19 lines and 37 glyphs gives an image 148 pixels wide and
            // 152 high.
            for (int i = 0; i < kScale; ++i) {
                pixels += row;
            }
        }
    }
    const std::string folder = test::make_temp_dir();
    const std::string image = folder + "/code.pgm";
    // Binary PGM: `P5`, width and height, the maximum 255, then one raw byte per pixel. The sizes
    // in the header must match the bytes in `pixels`, which holds zero bytes and so must be
    // handled by length, not as a C string.
    test::write_file(image, "P5\n" + std::to_string(columns * kScale) + " " + std::to_string(rows * kScale) +
                                "\n255\n" + pixels);
    test::RunOptions options;
    // run_tolv starts the program named in the options, here zbarimg. `--raw` leaves out the
    // symbology prefix and `-q` the status lines, so stdout is the decoded text and a newline.
    options.program = zbarimg;
    const auto decoded = test::run_tolv({"--raw", "-q", image}, options);
    EXPECT_EQ(decoded.code, 0) << decoded.err;
    return decoded.out;
}

// The shape of the block is checked before it is decoded, so a fault in size or margin is reported
// as such and not just as an unreadable code.
TEST(KeyCommandTest, QrBlockDecodesToTheLoginLink) {
    FakeServer server;
    server.on("POST", kReveal, FakeReply::json(200, {{"api_key", "tvk_k1"}}));
    server.on("POST", kConnectToken, FakeReply::json(200, {{"connect_token", "T1"}, {"expires_in", 60}}));
    const auto run = test::run_against(server, {"key", "--qr"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, kNote);
    const std::string link = server.base_url() + "/app?tolv_connect=T1";
    const std::string tail = "\nLogin URL: " + link + "\ntvk_k1\n";
    // Has to stop the test on failure: with output shorter than the tail, the subtraction below
    // would wrap around.
    ASSERT_TRUE(run.out.ends_with(tail)) << run.out;
    const auto block = lines_of(run.out.substr(0, run.out.size() - tail.size()));
    ASSERT_GT(block.size(), 12u);
    const std::size_t width = glyphs_of(block.front()).size();
    for (const auto& line : block) {
        const auto glyphs = glyphs_of(line);
        EXPECT_EQ(glyphs.size(), width);
        for (const auto& glyph : glyphs) {
            EXPECT_TRUE(glyph == " " || glyph == "\u2580" || glyph == "\u2584" || glyph == "\u2588") << glyph;
        }
    }
    // The quiet margin is four modules, which is two text lines of spaces. The third line holds
    // the top edge of the symbol and can't be blank.
    EXPECT_EQ(block[0], std::string(width, ' '));
    EXPECT_EQ(block[1], std::string(width, ' '));
    EXPECT_NE(block[2], std::string(width, ' '));
    // A symbol of odd size plus eight quiet modules: the last line covers one row, quiet.
    EXPECT_EQ(block.size(), (width + 1) / 2);
    EXPECT_EQ(block.back(), std::string(width, ' '));
    EXPECT_EQ(decode_block(block), link + "\n");
}

// The 404 puts the key into the link, and 3000 lower-case letters exceed the 2953 bytes that the
// largest QR symbol holds. The key itself was available, but stdout must stay empty because the
// block is rendered before anything is printed.
TEST(KeyCommandTest, LinkTooLongForAnyQrVersionFailsBeforePrinting) {
    FakeServer server;
    server.on("POST", kReveal, FakeReply::json(200, {{"api_key", std::string(3000, 'k')}}));
    server.on("POST", kConnectToken, FakeReply::empty(404));
    const auto run = test::run_against(server, {"key", "--qr"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: could not render QR payload: data too long\n");
}

// The same command through the built program. Decoding is covered in process, so only both ends of
// the output are checked; the ten spaces are the start of the quiet margin.
TEST(KeyCommandTest, AsAProcess) {
    FakeServer server;
    server.on("POST", kReveal, FakeReply::json(200, {{"api_key", "tvk_k1"}}));
    server.on("POST", kConnectToken, FakeReply::json(200, {{"connect_token", "T1"}, {"expires_in", 60}}));
    const auto run = test::run_against_process(server, {"key", "--qr"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, kNote);
    EXPECT_TRUE(run.out.ends_with("\nLogin URL: " + server.base_url() + "/app?tolv_connect=T1\ntvk_k1\n")) << run.out;
    EXPECT_TRUE(run.out.starts_with(std::string(10, ' '))) << run.out;
}

}  // namespace
}  // namespace tolv
