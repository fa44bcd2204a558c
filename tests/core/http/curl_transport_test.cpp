// The libcurl transport over connections that a loopback server keeps open: they are reused unless
// bytes nothing asked for wait on them, and a request is never sent a second time when its connection
// ends before an answer. What a reply makes it hold: no more room than a mebibyte before the bytes an
// announced length promises arrive, and no reading past the request's time while a body is inflated.
#include "core/http/curl_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_server/fake_server.h"

namespace tolv::http {
namespace {

using test::FakeReply;
using test::FakeServer;

// A source handing out `text` in reads of at most `piece` bytes, as a file read while it is sent.
PartSource streamed_text(std::string text, std::size_t piece = 4) {
    auto data = std::make_shared<std::string>(std::move(text));
    auto offset = std::make_shared<std::size_t>(0);
    return PartSource{data->size(), [data, offset, piece](char* buffer, std::size_t capacity) {
                          const std::size_t taken = std::min({capacity, piece, data->size() - *offset});
                          std::memcpy(buffer, data->data() + *offset, taken);
                          *offset += taken;
                          return taken;
                      }};
}

struct SentRequest {
    const char* what;
    std::string method;
    std::optional<std::string> body;
    bool streamed = false;   // the body read while it is sent
    bool multipart = false;  // the body sent as one part of a form
};

const std::vector<SentRequest>& kept_connection_rows() {
    static const std::vector<SentRequest> rows = {
        {"POST with a fixed body", "POST", R"({"content":"probe one"})"},
        {"streamed POST", "POST", R"({"content":"probe one"})", true},
        {"PATCH", "PATCH", R"({"title":"t"})"},
        {"PUT", "PUT", R"({"value":1})"},
        {"DELETE", "DELETE", std::nullopt},
        {"GET", "GET", std::nullopt},
        {"multipart POST", "POST", "file bytes", false, true},
        {"multipart POST read while sent", "POST", "file bytes", true, true},
    };
    return rows;
}

HttpRequest request_to(const FakeServer& server, const std::string& path, const SentRequest& row) {
    HttpRequest request;
    request.method = row.method;
    request.url = server.base_url() + path;
    request.timeout_seconds = 10;
    request.use_proxy = false;
    if (row.multipart) {
        MultipartPart part{"file", "", "f.bin", "application/octet-stream", std::nullopt};
        if (row.streamed) {
            part.source = streamed_text(*row.body);
        } else {
            part.data = *row.body;
        }
        request.parts.push_back(std::move(part));
    } else if (row.streamed) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body_source = streamed_text(*row.body);
    } else if (row.body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = row.body;
    }
    return request;
}

std::string failure_of(CurlTransport& transport, const HttpRequest& request) {
    try {
        const HttpReply reply = transport.send(request);
        return "(a reply: " + std::to_string(reply.status) + ")";
    } catch (const TransportError& failure) {
        return failure.what();
    }
}

// The body the server recorded, whichever way it was sent.
std::string recorded_body(const test::RecordedRequest& request, const SentRequest& row) {
    if (row.multipart) {
        return request.parts.size() == 1 ? request.parts[0].data
                                         : "(" + std::to_string(request.parts.size()) + " parts)";
    }
    return request.body;
}

// How a kept connection ends under a request, and the words a client then fails with.
struct Ending {
    FakeReply::HangUp how;
    const char* failure;
};
constexpr Ending kEndings[] = {{FakeReply::HangUp::Close, "Empty reply from server"},
                               {FakeReply::HangUp::Reset, "Recv failure: Connection reset by peer"}};

const SentRequest kFirst{"GET", "GET", std::nullopt};

// Runs `check` for every kind of request and every ending, on a transport that has sent GET /one on a
// connection the server keeps open and then ends under the request to /two.
template <typename Check>
void over_every_ending(const Check& check) {
    for (const Ending& ending : kEndings) {
        for (const auto& row : kept_connection_rows()) {
            const std::string what = std::string(row.what) + (ending.how == FakeReply::HangUp::Reset ? ", reset" : "");
            FakeServer server;
            server.on("GET", "/one", FakeReply::text(200, "{}", "application/json").kept_alive());
            server.on(row.method, "/two", FakeReply::hung_up(ending.how));
            CurlTransport transport(ProxySettings{});
            ASSERT_EQ(transport.send(request_to(server, "/one", kFirst)).status, 200) << what;
            check(server, transport, row, ending, what);
        }
    }
}

TEST(CurlTransportTest, ARequestWhoseKeptConnectionEndsUnansweredIsSentOnce) {
    over_every_ending([](FakeServer& server, CurlTransport& transport, const SentRequest& row, const Ending& ending,
                         const std::string& what) {
        EXPECT_EQ(failure_of(transport, request_to(server, "/two", row)), ending.failure) << what;
        const auto copies = server.requests_to(row.method, "/two");
        ASSERT_EQ(copies.size(), 1u) << what;
        EXPECT_EQ(recorded_body(copies[0], row), row.body.value_or("")) << what;
        EXPECT_EQ(server.requests().size(), 2u) << what;

        // The same request as the first on its connection fails in the same words.
        FakeServer fresh;
        fresh.on(row.method, "/two", FakeReply::hung_up(ending.how));
        CurlTransport fresh_transport(ProxySettings{});
        EXPECT_EQ(failure_of(fresh_transport, request_to(fresh, "/two", row)), ending.failure) << what;
        EXPECT_EQ(fresh.requests().size(), 1u) << what;
    });
}

// A failure says whether the request had gone out on its connection, so that the server may have acted
// on it: not when nothing took the connection, but when the connection ended under the request or its
// time ran out while the answer was awaited.
TEST(CurlTransportTest, AFailureSaysWhetherTheRequestHadGoneOut) {
    struct Case {
        const char* what;
        std::optional<FakeReply> reply;  // none: nothing listens
        bool left;
    };
    FakeReply late = FakeReply::text(200, R"({"ok":true})", "application/json");
    late.delay = std::chrono::seconds(5);
    const Case cases[] = {
        {"nothing listens", std::nullopt, false},
        {"closed unanswered", FakeReply::hung_up(FakeReply::HangUp::Close), true},
        {"reset unanswered", FakeReply::hung_up(FakeReply::HangUp::Reset), true},
        {"answered too late", late, true},
    };
    for (const Case& row : cases) {
        FakeServer server;
        const SentRequest post{"POST", "POST", R"({"token":"t"})"};
        HttpRequest request = request_to(server, "/redeem", post);
        if (row.reply) {
            server.on("POST", "/redeem", *row.reply);
        } else {
            request.url = "http://127.0.0.1:9/redeem";
        }
        request.timeout_milliseconds = 1000;
        CurlTransport transport(ProxySettings{});
        try {
            transport.send(request);
            ADD_FAILURE() << row.what << ": a reply came";
        } catch (const TransportError& failure) {
            EXPECT_EQ(failure.request_left(), row.left) << row.what << ": " << failure.what();
        }
        EXPECT_EQ(server.requests().size(), row.reply ? 1u : 0u) << row.what;
    }
}

TEST(CurlTransportTest, RequestsOfEveryKindReuseTheKeptConnection) {
    FakeServer server;
    server.on("GET", "/one", FakeReply::text(200, "{}", "application/json").kept_alive());
    // An idle bound far past any pause a busy machine puts between two requests: what is checked here is
    // that every kind of request goes out on the kept connection, not the bound (tested below).
    CurlTransport transport(ProxySettings{}, kMaxReplyBodyBytes, std::chrono::seconds(30));
    SentRequest first{"GET", "GET", std::nullopt};
    ASSERT_EQ(transport.send(request_to(server, "/one", first)).status, 200);
    const auto& rows = kept_connection_rows();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const std::string path = "/" + std::to_string(index);
        server.on(rows[index].method, path, FakeReply::text(200, "{}", "application/json").kept_alive());
        EXPECT_EQ(transport.send(request_to(server, path, rows[index])).status, 200) << rows[index].what;
    }
    EXPECT_EQ(server.requests().size(), rows.size() + 1);
    EXPECT_EQ(server.connections(), 1);
}

// A request that meets an ended kept connection goes out on no second one: with the server taking no
// more connections, the request fails with what ended the first.
TEST(CurlTransportTest, AnEndedKeptConnectionOpensNoSecondOne) {
    over_every_ending([](FakeServer& server, CurlTransport& transport, const SentRequest& row, const Ending& ending,
                         const std::string& what) {
        server.refuse_new_connections();
        EXPECT_EQ(failure_of(transport, request_to(server, "/two", row)), ending.failure) << what;
        EXPECT_EQ(server.requests_to(row.method, "/two").size(), 1u) << what;
        EXPECT_EQ(server.connections(), 1) << what;
    });
}

// A server that closes connections idle for 1.6 s, whose close may cross a request on its way: a
// connection idle for less than the transport's bound (1 s here) is reused, one idle longer is not,
// and each request reaches the server once. The times leave a busy machine's pauses room on each side.
TEST(CurlTransportTest, AConnectionIdlePastTheBoundIsNotReused) {
    using std::chrono::milliseconds;
    const auto& rows = kept_connection_rows();
    // The rows run side by side: each waits on the clock.
    std::vector<std::thread> runs;
    for (const auto& row : rows) {
        runs.emplace_back([&row] {
            FakeServer server;
            server.close_idle_after(milliseconds(1600));
            server.on("GET", "/one", FakeReply::text(200, "{}", "application/json").kept_alive());
            server.on(row.method, "/soon", FakeReply::text(200, "{}", "application/json").kept_alive());
            server.on(row.method, "/later", FakeReply::text(200, "{}", "application/json").kept_alive());
            CurlTransport transport(ProxySettings{}, kMaxReplyBodyBytes, milliseconds(1000));
            ASSERT_EQ(failure_of(transport, request_to(server, "/one", kFirst)), "(a reply: 200)") << row.what;

            std::this_thread::sleep_for(milliseconds(100));
            EXPECT_EQ(failure_of(transport, request_to(server, "/soon", row)), "(a reply: 200)") << row.what;
            EXPECT_EQ(server.connections(), 1) << row.what;

            std::this_thread::sleep_for(milliseconds(2000));
            EXPECT_EQ(failure_of(transport, request_to(server, "/later", row)), "(a reply: 200)") << row.what;
            EXPECT_EQ(server.connections(), 2) << row.what;
            for (const char* path : {"/soon", "/later"}) {
                const auto copies = server.requests_to(row.method, path);
                ASSERT_EQ(copies.size(), 1u) << row.what << " " << path;
                EXPECT_EQ(recorded_body(copies[0], row), row.body.value_or("")) << row.what << " " << path;
            }
        });
    }
    for (auto& run : runs) {
        run.join();
    }
}

// The server has been idle a round trip longer than this side when the next request reaches it: a
// connection is reused only while both together stay within the bound. With 300 ms each way, none is.
TEST(CurlTransportTest, TheRoundTripCountsAgainstTheIdleBound) {
    using std::chrono::hours;
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Row {
        std::chrono::nanoseconds idle;
        microseconds round_trip;
        bool reused;
    };
    const Row rows[] = {
        {milliseconds(0), microseconds(0), true},
        {milliseconds(100), microseconds(40), true},    // loopback
        {milliseconds(499), microseconds(1000), true},  // exactly the bound
        {milliseconds(499), microseconds(1001), false},
        {milliseconds(500), microseconds(0), true},
        {milliseconds(500) + std::chrono::nanoseconds(1), microseconds(0), false},
        {milliseconds(200), milliseconds(300), true},  // 150 ms each way
        {milliseconds(201), milliseconds(300), false},
        {milliseconds(0), milliseconds(600), false},  // 300 ms each way
        {milliseconds(400), milliseconds(600), false},
        {hours(24), microseconds(0), false},
        {milliseconds(0), microseconds(UINT32_MAX), false},  // the most the kernel can report
    };
    for (const Row& row : rows) {
        EXPECT_EQ(may_reuse_connection(row.idle, row.round_trip, kMaxConnectionIdle), row.reused)
            << row.idle.count() << " ns idle, " << row.round_trip.count() << " us round trip";
    }
}

// A server that answers every request 417 as soon as its head has come, before its body, as one that
// refuses a request's expectation does; it counts the request heads that reach it.
class AnsweringBeforeTheBody {
public:
    AnsweringBeforeTheBody() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("loopback listener");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~AnsweringBeforeTheBody() {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int heads() const { return m_heads; }
    std::string first_head() const {
        const std::lock_guard lock(m_mutex);
        return m_first_head;
    }

private:
    void serve() {
        while (!m_stopping) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                pollfd readable{fd, POLLIN, 0};
                const ssize_t got = ::poll(&readable, 1, 2000) > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : 0;
                if (got <= 0) {
                    break;
                }
                head.append(buffer, static_cast<std::size_t>(got));
            }
            if (head.find("\r\n\r\n") != std::string::npos) {
                if (m_heads++ == 0) {
                    const std::lock_guard lock(m_mutex);
                    m_first_head = head.substr(0, head.find("\r\n\r\n"));
                }
                const std::string reply = "HTTP/1.1 417 Expectation Failed\r\nContent-Length: 0\r\n\r\n";
                (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::shutdown(fd, SHUT_WR);
            while (true) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, 200) <= 0 || ::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                    break;
                }
            }
            ::close(fd);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_heads{0};
    mutable std::mutex m_mutex;
    std::string m_first_head;
    std::thread m_thread;
};

// A body over a mebibyte goes out at once, with no "Expect: 100-continue" to hold it back; a 417
// answered before the body is the answer, not a cue to send the request again.
TEST(CurlTransportTest, ALargeBodyGoesOutWithoutAnExpectationAndOnce) {
    for (const bool streamed : {false, true}) {
        AnsweringBeforeTheBody server;
        HttpRequest request;
        request.method = "POST";
        request.url = server.base_url() + "/threads";
        request.timeout_seconds = 10;
        request.use_proxy = false;
        request.headers.emplace_back("Content-Type", "application/json");
        const std::string body = "{\"content\":\"" + std::string(std::size_t{2} << 20, 'a') + "\"}";
        if (streamed) {
            request.body_source = streamed_text(body);
        } else {
            request.body = body;
        }
        CurlTransport transport(ProxySettings{});
        EXPECT_EQ(transport.send(request).status, 417) << streamed;
        EXPECT_EQ(server.heads(), 1) << streamed;
        EXPECT_NE(server.first_head().find("Content-Length: " + std::to_string(body.size())), std::string::npos)
            << streamed;
        EXPECT_EQ(server.first_head().find("Expect"), std::string::npos) << streamed;
    }
}

// A 417 to a large body carries the server's words whether the server keeps the connection open after
// it or closes it: with no expectation sent, libcurl never reads it past the caller to send again.
TEST(CurlTransportTest, ALargeBodysRefusalCarriesTheServersText) {
    const std::string refusal = R"({"detail":"expectations are not taken here"})";
    const std::string body = "{\"content\":\"" + std::string(std::size_t{2} << 20, 'a') + "\"}";
    for (const bool kept : {true, false}) {
        for (const bool streamed : {false, true}) {
            const std::string what = std::string(kept ? "kept" : "closed") + (streamed ? ", streamed" : "");
            FakeServer server;
            const FakeReply reply = FakeReply::text(417, refusal, "application/json");
            server.on("POST", "/threads", kept ? reply.kept_alive() : reply);
            CurlTransport transport(ProxySettings{});
            HttpRequest request = request_to(server, "/threads", {"large", "POST", body, false});
            if (streamed) {
                // Read whole by the server: in pieces of a file's reads, not the few bytes that show
                // partial reads elsewhere, which would make two mebibytes a load-bound wait.
                request.body.reset();
                request.body_source = streamed_text(body, std::size_t{64} << 10);
            }
            const HttpReply answer = transport.send(request);
            EXPECT_EQ(answer.status, 417) << what;
            EXPECT_EQ(answer.body, refusal) << what;
            EXPECT_EQ(answer.body_error, std::nullopt) << what;
            ASSERT_EQ(server.requests().size(), 1u) << what;
            EXPECT_EQ(server.requests()[0].header("Expect"), std::nullopt) << what;
            EXPECT_EQ(server.requests()[0].body.size(), body.size()) << what;
        }
    }
}


// A listener on an address of this machine that is not a loopback one, where the machine has one:
// a connection there would reach it. Without one, `address()` is empty.
class OutsideListener {
public:
    OutsideListener() {
        ifaddrs* all = nullptr;
        if (::getifaddrs(&all) != 0) {
            return;
        }
        for (const ifaddrs* entry = all; entry != nullptr && m_fd < 0; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
                (entry->ifa_flags & IFF_UP) == 0) {
                continue;
            }
            sockaddr_in address{};
            std::memcpy(&address, entry->ifa_addr, sizeof address);
            if (ntohl(address.sin_addr.s_addr) >> 24 == 127) {
                continue;
            }
            address.sin_port = 0;
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = sizeof address;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                ::close(fd);
                continue;
            }
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            m_fd = fd;
            m_address = text;
            m_port = ntohs(address.sin_port);
        }
        ::freeifaddrs(all);
    }
    ~OutsideListener() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    // Whether a connection is waiting to be taken.
    bool reached() const {
        pollfd waiting{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&waiting, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    std::string m_address;
    int m_port = 0;
};

// A name judged to be this machine (trailing dots and all, so no proxy ever sees its requests) is
// connected to loopback addresses alone, whatever the resolver answers for it: an outside answer is
// refused before any connection is made, and with a loopback address among the answers, that one is
// taken.
TEST(CurlTransportTest, ANameJudgedThisMachineIsConnectedOnlyToLoopback) {
    FakeServer server;
    server.on("GET", "/x", FakeReply::text(200, "{}", "application/json"));
    const OutsideListener outside;
    // Without an outside address of its own, the machine is given one nobody answers at.
    const std::string outside_address = outside.address().empty() ? "192.0.2.1" : outside.address();
    const std::string outside_port = std::to_string(outside.address().empty() ? server.port() : outside.port());
    const std::string port = std::to_string(server.port());
    for (const std::string host : {"localhost.", "x.localhost.", "127.0.0.1.", "LOCALHOST.."}) {
        for (const auto& [answer, shown] : std::vector<std::pair<std::string, std::string>>{
                 {outside_address, outside_address}, {"[2001:db8::1]", "2001:db8::1"}}) {
            CurlTransport transport(ProxySettings{});
            transport.answer_lookups({host + ":" + outside_port + ":" + answer});
            HttpRequest request = request_to(server, "/x", kFirst);
            request.url = "http://" + host + ":" + outside_port + "/x";
            request.timeout_seconds = 5;
            EXPECT_EQ(failure_of(transport, request),
                      host + " names this machine but resolved to " + shown +
                          ", which is not a loopback address: not connected")
                << host;
        }
        CurlTransport transport(ProxySettings{});
        transport.answer_lookups({host + ":" + port + ":" + outside_address + ",[2001:db8::1],127.0.0.1"});
        HttpRequest request = request_to(server, "/x", kFirst);
        request.url = "http://" + host + ":" + port + "/x";
        EXPECT_EQ(transport.send(request).status, 200) << host;
    }
    EXPECT_EQ(server.requests().size(), 4u) << "the loopback answer of each name";
    EXPECT_FALSE(outside.reached()) << outside.address();
}

// A kept connection with bytes waiting on it that nothing asked for (here a whole stray answer the
// server sent after its reply) is not reused: the next request goes out on a new connection and gets
// its own answer, never the stray one, whatever its kind.
TEST(CurlTransportTest, AConnectionWithBytesWaitingIsNotReused) {
    const std::string stray_body = R"({"id":"mem_FAKE"})";
    const std::string stray = "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(stray_body.size()) + "\r\n\r\n" + stray_body;
    for (const auto& row : kept_connection_rows()) {
        FakeServer server;
        std::promise<void> first_read;
        std::shared_future<void> first_read_done = first_read.get_future().share();
        FakeReply first = FakeReply::text(200, "{}", "application/json").kept_alive();
        first.unasked = stray;
        // Sent only once the client has read the reply, so that the bytes wait on the idle connection.
        first.before_unasked = [first_read_done] { first_read_done.wait_for(std::chrono::seconds(10)); };
        server.on("GET", "/one", first);
        server.on(row.method, "/two", FakeReply::text(201, R"({"id":"mem_REAL"})", "application/json").kept_alive());
        CurlTransport transport(ProxySettings{});
        ASSERT_EQ(transport.send(request_to(server, "/one", kFirst)).body, "{}") << row.what;
        first_read.set_value();
        for (int waited = 0; server.unasked_sent() == 0 && waited < 10000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(server.unasked_sent(), 1) << row.what;

        const HttpReply reply = transport.send(request_to(server, "/two", row));
        EXPECT_EQ(reply.status, 201) << row.what;
        EXPECT_EQ(reply.body, R"({"id":"mem_REAL"})") << row.what;
        const auto copies = server.requests_to(row.method, "/two");
        ASSERT_EQ(copies.size(), 1u) << row.what;
        EXPECT_EQ(recorded_body(copies[0], row), row.body.value_or("")) << row.what;
        EXPECT_EQ(server.connections(), 2) << row.what;
    }
}

// A body served at /blob under a length announced for it (none: its own), and what its transfer ends
// with.
struct AnnouncedBlob {
    const char* what;
    std::string sent;
    std::optional<std::size_t> announced;
    std::optional<std::string> error;
};

void serve_blob(FakeServer& server, const AnnouncedBlob& row) {
    FakeReply reply = FakeReply::text(200, row.sent, "application/octet-stream");
    if (row.announced) {
        reply = reply.with_header("Content-Length", std::to_string(*row.announced));
    }
    server.on("GET", "/blob", reply);
}

// A reply's announced length sets aside at most a mebibyte before its bytes come: two bytes
// announcing 256 MiB (the cap) fail as the transfer they are, holding no room for what never came.
// As bytes come the room grows, never to more than twice them, nor past the length: an honest body
// ends in room of its own size.
TEST(CurlTransportTest, AnAnnouncedLengthSetsAsideAtMostAMebibyteAhead) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const AnnouncedBlob rows[] = {
        {"two bytes of 256 MiB", "ab", 256 * kMiB, "transfer closed with 268435454 bytes remaining to read"},
        {"two bytes of 255 MiB and one byte", "ab", 255 * kMiB + 1,
         "transfer closed with 267386879 bytes remaining to read"},
        {"3 MiB of 200 MiB", std::string(3 * kMiB, 'x'), 200 * kMiB,
         "transfer closed with " + std::to_string(197 * kMiB) + " bytes remaining to read"},
        {"3 MiB and one byte as announced", std::string(3 * kMiB + 1, 'x'), std::nullopt, std::nullopt},
        {"a mebibyte as announced", std::string(kMiB, 'x'), std::nullopt, std::nullopt},
        {"512 bytes as announced", std::string(512, 'x'), std::nullopt, std::nullopt},
    };
    for (const AnnouncedBlob& row : rows) {
        FakeServer server;
        serve_blob(server, row);
        CurlTransport transport(ProxySettings{});
        const HttpReply got = transport.send(request_to(server, "/blob", kFirst));
        EXPECT_EQ(got.status, 200) << row.what;
        EXPECT_EQ(got.body_error, row.error) << row.what;
        EXPECT_TRUE(got.body == row.sent) << row.what << ": " << got.body.size() << " bytes";
        if (row.error) {
            EXPECT_LE(got.body.capacity(), std::max(kMiB, 2 * got.body.size())) << row.what;
        } else {
            EXPECT_EQ(got.body.capacity(), row.sent.size()) << row.what;
        }
    }
}

// A transport whose callers read nothing of a body that broke off lets all of it go at once, with the
// same error: nothing of it is copied into room of its own size. A body that came whole is the reply's.
TEST(CurlTransportTest, AShortBodyLetGoLeavesNothingBehind) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const AnnouncedBlob rows[] = {
        {"two bytes of 256 MiB", "ab", 256 * kMiB, "transfer closed with 268435454 bytes remaining to read"},
        {"3 MiB of 200 MiB", std::string(3 * kMiB, 'x'), 200 * kMiB,
         "transfer closed with " + std::to_string(197 * kMiB) + " bytes remaining to read"},
        {"3 MiB as announced", std::string(3 * kMiB, 'x'), std::nullopt, std::nullopt},
    };
    for (const AnnouncedBlob& row : rows) {
        FakeServer server;
        serve_blob(server, row);
        CurlTransport transport(ProxySettings{}, kMaxReplyBodyBytes, kMaxConnectionIdle, ShortBody::LetGo);
        const HttpReply got = transport.send(request_to(server, "/blob", kFirst));
        EXPECT_EQ(got.status, 200) << row.what;
        EXPECT_EQ(got.body_error, row.error) << row.what;
        if (row.error) {
            EXPECT_EQ(got.body, "") << row.what;
            EXPECT_LT(got.body.capacity(), kMiB) << row.what;
        } else {
            EXPECT_TRUE(got.body == row.sent) << row.what << ": " << got.body.size() << " bytes";
        }
    }
}

// A compressed body is held to the request's time while it is inflated, which libcurl does between
// its own looks at the clock: here the time runs out while the reply's head is taken in, and the
// bomb that follows (16 MiB inflated from a tenth of a megabyte, all on the socket at once) is given
// up at its first piece, collected or handed over, with the time-out as the body's error. One that
// comes within its time comes whole.
TEST(CurlTransportTest, TheDeadlineHoldsWhileABodyIsInflated) {
    constexpr std::size_t kInflated = std::size_t{16} * 1024 * 1024;
    constexpr unsigned kTimeoutMs = 1000;
    for (const bool streamed : {false, true}) {
        for (const bool slow_head : {true, false}) {
            const std::string what = std::string(streamed ? "streamed" : "collected") +
                                     (slow_head ? ", time up at the head" : ", within its time");
            FakeServer server;
            server.on("GET", "/bomb", FakeReply::gzip_run(200, ' ', kInflated));
            HttpRequest request = request_to(server, "/bomb", kFirst);
            // A body read whole is given room to spare on a loaded machine.
            request.timeout_milliseconds = slow_head ? kTimeoutMs : 30 * kTimeoutMs;
            std::size_t handed_over = 0;
            StreamCallbacks callbacks;
            callbacks.on_head = [&](const HttpReply&) {
                if (slow_head) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs + 100));
                }
                return streamed;
            };
            callbacks.on_body = [&](std::string_view piece) {
                handed_over += piece.size();
                return true;
            };
            CurlTransport transport(ProxySettings{});
            const HttpReply reply = transport.send_streamed(request, callbacks);
            EXPECT_EQ(reply.status, 200) << what;
            if (!slow_head) {
                EXPECT_EQ(reply.body_error, std::nullopt) << what;
                if (streamed) {
                    EXPECT_EQ(handed_over, kInflated) << what;
                } else {
                    EXPECT_TRUE(reply.body == std::string(kInflated, ' ')) << what << ": " << reply.body.size();
                }
                continue;
            }
            ASSERT_TRUE(reply.body_error.has_value()) << what;
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(*reply.body_error, parts,
                                         std::regex("Operation timed out after ([0-9]+) milliseconds with "
                                                    "([0-9]+) bytes received")))
                << what << ": " << *reply.body_error;
            EXPECT_GE(std::stoul(parts[1].str()), kTimeoutMs) << what;
            EXPECT_EQ(reply.body, "") << what;
            EXPECT_EQ(handed_over, 0u) << what;
        }
    }
}

}  // namespace
}  // namespace tolv::http
