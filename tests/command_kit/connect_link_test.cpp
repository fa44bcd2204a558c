// Connect links: what a pasted link yields, the redemption of a one-time token against the fake server,
// and the masked form of a key.
#include "command_kit/connect_link.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "core/http/http_transport.h"
#include "fake_server/fake_server.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Hands back the full error chain so tests can compare the exact wording. A link that parses gives
// the marker text instead, so a link wrongly accepted shows up as a plain mismatch. Only Error is
// caught; an exception of another type leaves the helper and fails the test by itself.
std::string failure_of(std::string_view link) {
    try {
        parse_connect_link(link);
    } catch (const Error& error) {
        return error.chain();
    }
    return "(no failure)";
}

// Three rules meet in this table: how the server address is normalised, which parameter supplies
// the secret, and how that secret is decoded. The expected value is written as either a
// ConnectToken or a ConnectApiKey, so a row states the kind of secret as well as its text.
TEST(ParseConnectLinkTest, LinksGiveTheirServerAndSecret) {
    struct Case {
        const char* link;
        ConnectLink expected;
    };
    // The host is lowercased, user info is dropped, and a port goes only when it is the scheme's
    // default: 443 for https, 80 for http, while 8443 stays. Known path endings are cut, not known
    // words anywhere: /remote-api/app/ vanishes, /remote-api/team/app keeps /remote-api/team, and
    // /app/connect loses just /connect. A token beats a key whatever their order, the first of two
    // tokens wins, and a blank token (%20) lets the key through. In +a%2Bb%2F+ the bare pluses
    // become spaces and are trimmed, leaving a+b/.
    const std::vector<Case> cases = {
        {"https://H/app?tolv_connect=T", ConnectToken{"https://h", "T"}},
        {"  https://H:8443/remote-api/app/?token=T  ", ConnectToken{"https://h:8443", "T"}},
        {"https://H/team/connect?key=K", ConnectApiKey{"https://h/team", "K"}},
        {"https://H:443/app?token=T", ConnectToken{"https://h", "T"}},
        {"http://H:80/app?tolv_api_key=K", ConnectApiKey{"http://h", "K"}},
        {"http://H/app?tolv_connect=%20&key=K", ConnectApiKey{"http://h", "K"}},
        {"http://H/?tolv_connect=T1&tolv_connect=T2", ConnectToken{"http://h", "T1"}},
        {"http://H/app?key=K&token=T", ConnectToken{"http://h", "T"}},
        {"http://H/app?tolv_api_key=+a%2Bb%2F+&key=other", ConnectApiKey{"http://h", "a+b/"}},
        {"http://H/remote-api/team/app?token=T", ConnectToken{"http://h/remote-api/team", "T"}},
        {"http://H/team/remote-api/?token=T", ConnectToken{"http://h/team", "T"}},
        {"http://H/app/connect?token=T", ConnectToken{"http://h/app", "T"}},
        {"http://H/x/app//?token=T#key=K", ConnectToken{"http://h/x", "T"}},
        {"http://user:pw@H/app?token=T", ConnectToken{"http://h", "T"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_connect_link(c.link), c.expected) << c.link;
    }
}

// Pins the whole message for each refusal, since this text is what tells the user how to go on.
// The quoted link is the trimmed one, and user info is masked as *** even when the text cannot be
// parsed as a URL, so a password does not reach the terminal.
TEST(ParseConnectLinkTest, RefusedLinksSayWhy) {
    // Some rows turn on a detail. In localhost:8080 the part before the colon is read as a scheme,
    // so the complaint is about the scheme and not the host. Parameter names are case-sensitive,
    // so TOKEN does not count. A token of ++ decodes to two spaces and is blank, and key= is
    // empty, so that link carries no secret at all.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  \t ", "the connect link is empty"},
        {"  just some words ", "'just some words' is not a valid URL"},
        {"http://user:secret@h h/app?token=T", "'http://***@h h/app?token=T' is not a valid URL"},
        {"vantorelorvane://connect?token=T",
         "That is a desktop deep link; it does not carry the server address, so the CLI cannot redeem it. Ask for "
         "the workspace login link instead, or run: tolv connect --url <SERVER_URL> --api-key <KEY>"},
        {"ftp://H/?token=T", "unsupported URL scheme 'ftp'; expected an http(s) connect link"},
        {"localhost:8080/app?token=T", "unsupported URL scheme 'localhost'; expected an http(s) connect link"},
        {"http:///?token=T", "the connect link has no host"},
        {"https://H/app?TOKEN=T",
         "'https://H/app?TOKEN=T' does not look like a Vantorel Orvane connect link (no tolv_connect/token or "
         "tolv_api_key/key parameter). Use --url and --api-key for a manual pair."},
        {"https://H/app?token=++&key=",
         "'https://H/app?token=++&key=' does not look like a Vantorel Orvane connect link (no tolv_connect/token or "
         "tolv_api_key/key parameter). Use --url and --api-key for a manual pair."},
    };
    for (const auto& [link, message] : cases) {
        EXPECT_EQ(failure_of(link), message) << link;
    }
}

// The mask may show the prefix up to the last underscore and the final four bytes, but it must
// always hide something. Keys shorter than 12 bytes after trimming show nothing: the 11 letters up
// to k give a bare ellipsis, and one letter more reveals ijkl.
TEST(MaskApiKeyTest, PrefixWordEllipsisAndLastFour) {
    // The prefix is kept only if something stays hidden between it and the tail. abcdefgh_ijklm
    // has 14 bytes and shows 9 + 4 = 13, while abcdefgh_ijkl has 13 and would be shown whole, so
    // its prefix is dropped. The tail starts four bytes from the end and moves back to the start
    // of a character, which is why the euro sign comes out entire. That move is at most three
    // bytes: the run of \x97 gives 4 + 3 = 7 bytes of tail.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abcdefghijk", "\u2026"},
        {"  abcdefghijk  ", "\u2026"},
        {"abcdefghijkl", "\u2026ijkl"},
        {"tvk_abcdefgh1234", "tvk_\u20261234"},
        {"a_b_cdefghijkl", "a_b_\u2026ijkl"},
        {"abcdefgh_ijklm", "abcdefgh_\u2026jklm"},
        // Found by fuzzing: the word and the last four together once showed a short key whole.
        {"abcdefgh_ijkl", "\u2026ijkl"},
        {"abcdefg_ijkl", "\u2026ijkl"},
        {"abcdefghi_jkl", "\u2026_jkl"},
        {"", "\u2026"},
        {"abcdefghi\u20acxy", "\u2026\u20acxy"},
        // Found by fuzzing: stray continuation bytes once pulled the whole key into the tail.
        {"s" + std::string(40, '\x97') + "/h1", "\u2026\x97\x97\x97\x97/h1"},
    };
    for (const auto& [key, masked] : cases) {
        EXPECT_EQ(mask_api_key(key), masked) << key;
    }
}

// The outcome of one redemption. The key stays empty when the call throws, because the assignment
// is never reached, and the failure stays empty when it does not.
struct RedeemRun {
    std::string key;
    std::string failure;
};

// Runs against an empty MapEnv, so nothing saved in the environment can affect the outcome. An
// Error is turned into text so that one table loop can check the message, the key and the request
// count together.
RedeemRun redeem(FakeServer& server, std::string_view token = "T1") {
    MapEnv env;
    RedeemRun run;
    try {
        run.key = redeem_connect_token(server.base_url(), token, env, server.transport());
    } catch (const Error& error) {
        run.failure = error.chain();
    }
    return run;
}

// Used to script the fake server and to check the request target. The expected messages spell the
// path out again, so changing it here alone breaks them.
constexpr const char* kRedeemPath = "/api/remote-access/redeem-connect-token";

// A redemption must not carry a key that is already saved. The environment therefore holds one on
// purpose; with an empty environment the missing headers would prove nothing.
TEST(RedeemConnectTokenTest, SendsTheTokenWithoutKeyHeaders) {
    FakeServer server;
    // The padded key shows that the reply's value is trimmed, and the extra field shows that
    // unknown members are ignored.
    server.on("POST", kRedeemPath, FakeReply::json(200, {{"api_key", "  tvk_new  "}, {"other", 1}}));
    MapEnv env{{"TOLV_API_KEY", "saved-key"}};
    // The space and the slash in the token would change under URL encoding. The body check below
    // shows that they travel unchanged as a JSON string.
    EXPECT_EQ(redeem_connect_token(server.base_url(), "T 1/x", env, server.transport()), "tvk_new");
    const auto request = server.only_request();
    EXPECT_EQ(request.target, kRedeemPath);
    EXPECT_EQ(request.body, R"({"token":"T 1/x"})");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.header("X-TOLV-API-Key"), std::nullopt);
    EXPECT_EQ(request.header("X-Tolv-Client"), "tolv-cli");
}

// A success that gives no key (an empty 200 among them) may come after the server spent the token: the
// link is called possibly used, as when no answer came.
TEST(RedeemConnectTokenTest, RefusalsAndOddRepliesSayWhatToDo) {
    // Stands in for the server address in the table, because each fake server is created only
    // inside the loop and its address is not known before then.
    const std::string base = "(base)";
    const std::string kMaySpent = "the connect link may have been used, but ";
    const std::string kNoKey = "the server's redeem response did not include an API key";
    const std::string kAdvice =
        "Connect links are single-use: ask for a fresh link \u2014 on the server that is `tolv key --show-login`, or "
        "a new invite from the workspace \u2014 then run tolv connect again.";
    // Error statuses get their own wording and do not say the link may have been used: 404 and 405
    // share one message, 410 and 429 have theirs, and 401 falls to the general form with the path,
    // the status and the server's detail. A 200 or 201 without a usable string key, whether blank,
    // a number, under another name or not in an object, gets the possibly-used wording.
    const std::vector<std::pair<FakeReply, std::string>> cases = {
        {FakeReply::json(404, {{"detail", "no"}}),
         "This server does not support connect links (older server version). Run: tolv connect --url (base) "
         "--api-key <KEY>"},
        {FakeReply::empty(405),
         "This server does not support connect links (older server version). Run: tolv connect --url (base) "
         "--api-key <KEY>"},
        {FakeReply::json(410, {{"detail", "gone"}}),
         "This connect link has expired or was already used (connect links are single-use). Ask for a fresh link "
         "\u2014 on the server that is `tolv key --show-login`, or a new invite from the workspace \u2014 then run "
         "tolv connect again."},
        {FakeReply::empty(429),
         "The server is rate-limiting connect-link redemptions right now. Wait a minute, then try again with a "
         "fresh link."},
        {FakeReply::json(401, {{"detail", "bad token"}}),
         "/api/remote-access/redeem-connect-token returned 401: bad token"},
        {FakeReply::json(200, {{"api_key", "   "}}), kMaySpent + kNoKey + ". " + kAdvice},
        {FakeReply::json(200, {{"api_key", 7}}), kMaySpent + kNoKey + ". " + kAdvice},
        {FakeReply::json(200, {{"key", "k"}}), kMaySpent + kNoKey + ". " + kAdvice},
        {FakeReply::json(200, Json::object()), kMaySpent + kNoKey + ". " + kAdvice},
        {FakeReply::empty(200),
         kMaySpent + kNoKey + " (/api/remote-access/redeem-connect-token returned 200 with an empty body). " + kAdvice},
        {FakeReply::json(201, Json::array({"tvk_in_an_array"})),
         kMaySpent + kNoKey +
             " (/api/remote-access/redeem-connect-token returned 201 with a body that is not a JSON object). " +
             kAdvice},
    };
    for (const auto& [reply, message] : cases) {
        // A new server for each row keeps the request count below to that row's single redemption.
        FakeServer server;
        server.on("POST", kRedeemPath, reply);
        std::string expected = message;
        // Only the first placeholder is replaced, which is enough because no message holds more
        // than one. Rows without it are compared as written.
        if (const auto at = expected.find(base); at != std::string::npos) {
            expected.replace(at, base.size(), server.base_url());
        }
        const RedeemRun run = redeem(server);
        EXPECT_EQ(run.failure, expected) << reply.status << " " << reply.body;
        // Has force for the array row, whose body contains this text; it names the leak directly,
        // where the comparison above would only show a mismatch.
        EXPECT_EQ(run.failure.find("tvk_in_an_array"), std::string::npos) << "the reply is never quoted";
        EXPECT_EQ(run.key, "");
        EXPECT_EQ(server.requests().size(), 1u) << "never retried";
    }
}

// Answers every request with a reply whose body broke off inside the key, as a connection that
// closes early leaves it.
class BrokenOffTransport final : public http::HttpTransport {
public:
    // The failure is reported through body_error beside a status of 200, not by throwing. A caller
    // that looked at the status alone would take the cut body for a normal reply.
    http::HttpReply send(const http::HttpRequest&) override {
        http::HttpReply reply;
        reply.status = 200;
        // Left as broken JSON with part of a key in it, so a message that quoted the reply or a
        // parser's excerpt of it would differ from the expected text.
        reply.body = R"({"api_key": "sk_live_broken0ffSECRET)";
        reply.body_error = "transfer closed with outstanding read data remaining";
        ++sent;
        return reply;
    }
    // Goes through send, so the counter covers both ways of sending.
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks&) override {
        return send(request);
    }
    int sent = 0;
};

// The error of a redemption of "T1" at a loopback address over `transport`; empty when none came.
std::string redemption_failure(std::shared_ptr<http::HttpTransport> transport) {
    MapEnv env;
    try {
        // The returned key is discarded, as only the error matters here. The test keeps its own
        // shared pointer to the transport, so it can still read the counter after this one is
        // moved away.
        redeem_connect_token("http://127.0.0.1:9", "T1", env, std::move(transport));
    } catch (const Error& error) {
        return error.chain();
    }
    return "";
}

// Fails every request as a transport does when no reply came, with the request gone out or not.
class UnansweredTransport final : public http::HttpTransport {
public:
    UnansweredTransport(std::string why, bool request_left) : m_why(std::move(why)), m_left(request_left) {}
    http::HttpReply send(const http::HttpRequest&) override {
        // Counted before the throw, which would otherwise skip it and leave attempts unseen.
        ++sent;
        throw http::TransportError(m_why, m_left);
    }
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks&) override {
        return send(request);
    }
    int sent = 0;

private:
    std::string m_why;
    // Passed on in the TransportError; it decides between the possibly-used message and the plain
    // request error.
    bool m_left;
};

// No reply to a redemption that went out (its time ran out, its connection ended under it): the server
// may have spent the token, so the link is called possibly used. One that never went out is the
// request's own error.
TEST(RedeemConnectTokenTest, NoAnswerToARedemptionThatWentOutMayHaveSpentTheLink) {
    // The context put in front of the transport's own reason. It appears in both expected
    // messages: inside the parentheses when the request went out, and alone when it did not.
    const std::string failed_request = "connecting to http://127.0.0.1:9 for /api/remote-access/redeem-connect-token: ";
    const std::string timed_out = "Operation timed out after 20001 milliseconds with 0 bytes received";
    const std::string refused = "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";
    // The two rows differ in the flag as well as the reason. With true the message warns about the
    // link and advises a fresh one; with false the token cannot have been spent, so no such advice
    // appears.
    const std::tuple<std::string, bool, std::string> cases[] = {
        {timed_out, true,
         "the connect link may have been used, but no answer came from the server (" + failed_request + timed_out +
             "). Connect links are single-use: ask for a fresh link \u2014 on the server that is `tolv key "
             "--show-login`, or a new invite from the workspace \u2014 then run tolv connect again."},
        {refused, false, failed_request + refused},
    };
    for (const auto& [why, left, message] : cases) {
        auto transport = std::make_shared<UnansweredTransport>(why, left);
        EXPECT_EQ(redemption_failure(transport), message) << why;
        // A second attempt could meet a token already spent by the first, so exactly one send is
        // expected in both cases.
        EXPECT_EQ(transport->sent, 1) << "never retried";
    }
}

// A reply that came but could not be read (cut short in transfer, or no JSON): the server may have
// spent the token, so the link is called possibly used, and nothing of the reply is shown.
TEST(RedeemConnectTokenTest, AReplyThatCouldNotBeReadMayHaveSpentTheLink) {
    const std::string advice =
        "Connect links are single-use: ask for a fresh link \u2014 on the server that is `tolv key --show-login`, or "
        "a new invite from the workspace \u2014 then run tolv connect again.";
    auto transport = std::make_shared<BrokenOffTransport>();
    // The full text is compared, so the fragment of the key in the broken body cannot slip into
    // the message unnoticed. The transport's reason is still given in the parentheses.
    EXPECT_EQ(redemption_failure(transport),
              "the connect link may have been used, but the server's reply could not be read (reading response body "
              "from /api/remote-access/redeem-connect-token: transfer closed with outstanding read data remaining). " +
                  advice);
    EXPECT_EQ(transport->sent, 1) << "never retried";
}

}  // namespace
}  // namespace tolv
