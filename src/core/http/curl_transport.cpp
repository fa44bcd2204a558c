#include "core/http/curl_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/curl_library.h"
#include "core/http/loopback.h"
#include "core/http/url_parts.h"
#include "core/memory_reserve.h"

namespace tolv::http {
namespace {

// What the callbacks of one exchange share.
struct Exchange {
    const StreamCallbacks* callbacks = nullptr;
    std::size_t max_body_bytes = 0;
    // When the request's time is up. libcurl looks at its own time-out only between reads from the
    // socket, and one read of a compressed body may inflate to hundreds of megabytes: the body's
    // pieces are held to the same deadline as they come.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point started;
    // Set when a piece of the body came past the deadline: how long the exchange had taken then.
    std::optional<std::chrono::milliseconds> timed_out_after;
    HttpReply reply;
    // The length a plain body announced, which the collected body grows toward.
    std::optional<std::size_t> announced;
    bool head_done = false;
    bool streaming = false;
    bool stopped_by_caller = false;
    bool body_too_large = false;
    std::exception_ptr failure;  // an exception of a callback, rethrown after the exchange
};

std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

// Whether the reply's body is sent as it is, without a content encoding.
bool plain_content(const HttpReply& reply) {
    const auto encoding = reply.header("Content-Encoding");
    return !encoding || *encoding == "identity";
}

// The length a reply announces for a body sent as it is, or none. Nineteen digits and more are past
// any cap (and past what `stoull` reads safely): they count as the most.
std::optional<std::size_t> announced_plain_length(const HttpReply& reply) {
    const auto length = reply.header("Content-Length");
    if (!plain_content(reply) || !length || length->empty() ||
        length->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::string_view digits = *length;
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    return digits.empty()       ? std::size_t{0}
           : digits.size() > 18 ? std::numeric_limits<std::size_t>::max()
                                : static_cast<std::size_t>(std::stoull(std::string(digits)));
}

// The room a body's announced length sets aside when the whole of it cannot be had (a limit on the
// process's address space refuses it): the room then grows with what arrives.
constexpr std::size_t kReservedAhead = std::size_t{1024} * 1024;

// A plain body of announced length is collected into room of that length, taken at once: it is only
// address space until the bytes come, so a reply that announces more than it sends costs no memory it
// never sent, and an honest one ends in one allocation of its own size, never copied while it grows.
// Where the whole length cannot be had, as under a limit on address space that a lie of hundreds of
// megabytes would pass, the room is a mebibyte and doubles with what arrives, never past that length.
// A length over the cap ends the exchange at once. An encoded body's length says nothing of its
// inflated size and is left to grow.
bool prepare_body(Exchange& exchange) {
    if (exchange.streaming) {
        return true;
    }
    const auto announced = announced_plain_length(exchange.reply);
    if (!announced) {
        return true;
    }
    if (*announced > exchange.max_body_bytes) {
        exchange.body_too_large = true;
        return false;
    }
    exchange.announced = announced;
    try {
        // Refused, the room is asked again smaller: the memory reserve is not spent on it.
        const WishedAllocation wish;
        exchange.reply.body.reserve(*announced);
    } catch (const std::bad_alloc&) {
        exchange.reply.body.reserve(std::min(*announced, kReservedAhead));
    }
    return true;
}

// Makes room in `exchange.reply.body` for `length` more bytes: double what it holds, but not past the
// announced length. The new room is made afresh and the body moved in, for `reserve` of a grown string
// may round the room up to double its old size.
void make_room(Exchange& exchange, std::size_t length) {
    std::string& body = exchange.reply.body;
    const std::size_t wanted = body.size() + length;
    if (!exchange.announced || wanted <= body.capacity() || wanted > *exchange.announced) {
        return;
    }
    std::string grown;
    grown.reserve(std::min(*exchange.announced, std::max(wanted, 2 * body.capacity())));
    grown.append(body);
    body.swap(grown);
}

// Whether the request's time ran out before this piece of the body; notes how long it had taken.
bool past_deadline(Exchange& exchange) {
    const auto now = std::chrono::steady_clock::now();
    if (now < exchange.deadline) {
        return false;
    }
    exchange.timed_out_after = std::chrono::duration_cast<std::chrono::milliseconds>(now - exchange.started);
    return true;
}

// `message` with every copy of `url` shown with its user info masked.
std::string with_user_info_masked(std::string message, const std::string& url) {
    if (url.empty()) {
        return message;
    }
    const std::string masked = mask_url_user_info(url);
    if (masked == url) {
        return message;
    }
    for (std::size_t at = message.find(url); at != std::string::npos; at = message.find(url, at + masked.size())) {
        message.replace(at, url.size(), masked);
    }
    return message;
}

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

size_t on_header_line(char* buffer, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (exchange.head_done) {
        return length;  // trailers of a chunked body
    }
    std::string_view line(buffer, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    if (line.rfind("HTTP/", 0) == 0) {
        exchange.reply.headers.clear();
        const auto space = line.find(' ');
        exchange.reply.status =
            space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        return length;
    }
    if (line.empty()) {
        if (exchange.reply.status >= 200) {
            exchange.head_done = true;
            if (exchange.callbacks != nullptr && exchange.callbacks->on_head) {
                try {
                    exchange.streaming = exchange.callbacks->on_head(exchange.reply);
                } catch (...) {
                    exchange.failure = std::current_exception();
                    return 0;
                }
            }
            try {
                if (!prepare_body(exchange)) {
                    return 0;
                }
            } catch (...) {
                exchange.failure = std::current_exception();
                return 0;
            }
        }
        return length;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        exchange.reply.headers.emplace_back(std::string(line.substr(0, colon)),
                                            std::string(trim_ows(line.substr(colon + 1))));
    }
    return length;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (past_deadline(exchange)) {
        return 0;
    }
    if (!exchange.streaming) {
        if (length > exchange.max_body_bytes - exchange.reply.body.size()) {
            exchange.body_too_large = true;
            return 0;
        }
        // No exception may cross libcurl: running out of memory ends the exchange and is rethrown after it.
        try {
            make_room(exchange, length);
            exchange.reply.body.append(data, length);
        } catch (...) {
            exchange.failure = std::current_exception();
            return 0;
        }
        return length;
    }
    try {
        if (!exchange.callbacks->on_body(std::string_view(data, length))) {
            exchange.stopped_by_caller = true;
            return 0;
        }
    } catch (...) {
        exchange.failure = std::current_exception();
        return 0;
    }
    return length;
}

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_library().slist_free_all(list); }
};

// Adds a line to a list handed to libcurl.
void append_line(std::unique_ptr<curl_slist, SlistDeleter>& list, const std::string& line) {
    curl_slist* grown = curl_library().slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        throw TransportError("out of memory building the request");
    }
    list.release();
    list.reset(grown);
}

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_library().mime_free(mime); }
};

// libcurl sends a request again on a fresh connection, on its own, when the kept-alive connection it
// went out on closes or resets before the first byte of the answer. The server may have acted on the
// first copy before it hung up, so a write would be done twice: every exchange sends its request
// once. A resend is refused at the places libcurl starts one: the connection it opens for it (once a
// request has gone out, the exchange opens no other, so it fails with what ended the first one, not
// with a second connection's failure), right before a request goes out on a connection (the
// pre-request callback, called once per request sent) and when a body read while sent must be
// rewound for it. Kept-alive connections are still reused while they have been idle for less than the
// transport's bound, short of the idle time after which servers close them: one that the server
// closed anyway is found out before anything is sent on it; only one that ends just as a request goes
// out fails that request.
struct SendOnce {
    const char* error_text = nullptr;  // the exchange's error buffer
    int sends = 0;
    bool refused = false;
    // libcurl had written why the first copy failed when the resend was refused: the buffer keeps that
    // text, for libcurl only writes a transfer's first failure.
    bool failure_written = false;

    void refuse() {
        if (!refused) {
            refused = true;
            failure_written = error_text[0] != '\0';
        }
    }
};

int before_send(void* user, char*, char*, int, int) {
    auto& once = *static_cast<SendOnce*>(user);
    if (++once.sends == 1) {
        return CURL_PREREQFUNC_OK;
    }
    once.refuse();
    return CURL_PREREQFUNC_ABORT;
}

// The sockets of one exchange.
struct SocketOpener {
    SendOnce* once = nullptr;
    // The request's host names this machine: it is connected to loopback addresses alone, whatever a
    // resolver answers for the name.
    bool loopback_only = false;
    int opened = 0;
    int failure = 0;  // errno of the last socket that could not be made
    std::string refused_address;  // the first address not connected for not being a loopback one

    // Whether no socket could be made because the process or the system had no descriptor left:
    // libcurl then says only that it could not connect.
    bool out_of_descriptors() const { return opened == 0 && (failure == EMFILE || failure == ENFILE); }
};

// The text of a socket address, for a message.
std::string address_text(const curl_sockaddr& address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.family == AF_INET && address.addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in v4{};
        std::memcpy(&v4, &address.addr, sizeof v4);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address.family == AF_INET6 && address.addrlen >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &address.addr, sizeof v6);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return text;
}

// Sockets are made here so that none opens for a request already sent, none to an address other than
// this machine's for a host judged to be this machine (before anything is sent, before it connects),
// and none is inherited by a child process.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& opener = *static_cast<SocketOpener*>(user);
    if (opener.once->sends > 0) {
        opener.once->refuse();
        return CURL_SOCKET_BAD;
    }
    if (opener.loopback_only && !is_loopback_address(&address->addr, address->addrlen)) {
        if (opener.refused_address.empty()) {
            try {
                opener.refused_address = address_text(*address);
            } catch (...) {
                // No exception may cross libcurl; the address is refused all the same.
            }
        }
        return CURL_SOCKET_BAD;
    }
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) {
        opener.failure = errno;
        return CURL_SOCKET_BAD;
    }
    ++opener.opened;
    return fd;
}

// libcurl's words for a request whose connection closed before any byte of an answer, which it does
// not write when it means to send the request again instead.
constexpr const char* kEmptyReply = "Empty reply from server";
// A URL holding a NUL byte: refused before any connection.
constexpr std::string_view kNulInAddress = "the address holds a NUL byte: not connected";

// One part whose body is read while the request is sent.
struct PartFeed {
    const PartSource* source = nullptr;
    std::uint64_t left = 0;
    SendOnce* once = nullptr;
    std::exception_ptr failure;  // of the source, rethrown after the exchange
};

// libcurl rewinds a body read while sent only to send its request again.
int refuse_rewind(void* user, curl_off_t, int) {
    static_cast<PartFeed*>(user)->once->refuse();
    return CURL_SEEKFUNC_CANTSEEK;
}

size_t read_part(char* buffer, size_t size, size_t count, void* user) {
    auto& feed = *static_cast<PartFeed*>(user);
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(feed.left, size * count));
    if (room == 0) {
        return 0;
    }
    try {
        const std::size_t taken = feed.source->read(buffer, room);
        if (taken == 0 || taken > room) {
            throw TransportError("a multipart body ended " + std::to_string(feed.left) +
                                 " bytes before its announced size");
        }
        feed.left -= taken;
        return taken;
    } catch (...) {
        feed.failure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

// The kernel's smoothed round-trip time of a TCP connection, from the exchanges so far; 0 when it
// cannot tell.
std::chrono::microseconds measured_round_trip(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_rtt) + sizeof info.tcpi_rtt) {
        return std::chrono::microseconds(0);
    }
    return std::chrono::microseconds(info.tcpi_rtt);
}

// Time that goes on while the machine sleeps, as a server's idle time does.
std::chrono::nanoseconds time_since_boot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Ends a kept connection so that libcurl finds it ended. libcurl takes a socket with bytes waiting
// for a live one, even shut down, so what waits is read away after the shutdown: from then on the
// socket reads as ended, and a peer that sends more only resets it.
void end_connection(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    char discarded[16384];
    while (::recv(fd, discarded, sizeof discarded, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

bool may_reuse_connection(std::chrono::nanoseconds idle, std::chrono::microseconds round_trip,
                          std::chrono::milliseconds max_idle) {
    return idle <= max_idle && round_trip <= max_idle - idle;
}

void check_header(const std::string& name, const std::string& value) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char)) {
        throw TransportError("invalid header name " + name);
    }
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            throw TransportError("invalid value for header " + name);
        }
    }
}

CurlTransport::CurlTransport(ProxySettings proxies, std::size_t max_body_bytes, std::chrono::milliseconds max_idle,
                             ShortBody short_body)
    : m_proxies(std::move(proxies)), m_max_body_bytes(max_body_bytes), m_max_idle(max_idle), m_short_body(short_body) {}

CurlTransport::~CurlTransport() {
    if (m_idle.empty()) {
        return;
    }
    const CurlLibrary& curl = curl_library();
    for (const PooledHandle& pooled : m_idle) {
        curl.easy_cleanup(static_cast<CURL*>(pooled.handle));
    }
}

HttpReply CurlTransport::send(const HttpRequest& request) {
    return perform(request, nullptr);
}

HttpReply CurlTransport::send_streamed(const HttpRequest& request, const StreamCallbacks& callbacks) {
    return perform(request, &callbacks);
}

CurlTransport::PooledHandle CurlTransport::take_handle() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            PooledHandle pooled = std::move(m_idle.back());
            m_idle.pop_back();
            return pooled;
        }
    }
    CURL* handle = curl_library().easy_init();
    if (handle == nullptr) {
        // Once the library is set up, a handle fails only for want of memory; under a limit on it that
        // is what ran out.
        if (memory_limit()) {
            throw std::bad_alloc();
        }
        throw TransportError("creating a libcurl handle failed");
    }
    return PooledHandle{handle, {}};
}

void CurlTransport::give_back(PooledHandle pooled) {
    curl_library().easy_reset(static_cast<CURL*>(pooled.handle));
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(pooled));
}

// libcurl's own bound on idle connections (CURLOPT_MAXAGE_CONN) counts whole seconds, as long as the
// idle time after which servers close them. A connection idle past the transport's bound is shut down
// here instead: when libcurl looks for a connection to reuse it finds this one ended, closes it and
// opens a new one, so none piles up. So is one with bytes waiting on it: nothing was asked on it since
// its last reply was read, so they answer nothing the next request asks (a stray answer, the start of
// a close), and libcurl, which takes a connection with bytes waiting for a live one, would hand them
// to that request as its answer. A descriptor that no longer holds the socket recorded (libcurl closed
// that connection, and the number may have been given out again) is forgotten untouched. The round
// trip is asked of the socket only when the idle time alone leaves room for one.
void CurlTransport::end_idle_connections(PooledHandle& pooled) const {
    const auto now = time_since_boot();
    std::erase_if(pooled.sockets, [&](const KeptSocket& kept) {
        struct stat status {};
        if (::fstat(kept.fd, &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_ino != kept.inode) {
            return true;
        }
        const auto idle = now - kept.last_used;
        pollfd waiting{kept.fd, POLLIN, 0};
        if (idle <= m_max_idle && ::poll(&waiting, 1, 0) == 0 &&
            may_reuse_connection(idle, measured_round_trip(kept.fd), m_max_idle)) {
            return false;
        }
        end_connection(kept.fd);
        return true;
    });
}

void CurlTransport::note_connection_used(PooledHandle& pooled) {
    curl_socket_t active = CURL_SOCKET_BAD;
    struct stat status {};
    // No socket: the connection was closed at the end of the exchange.
    if (curl_library().easy_getinfo(static_cast<CURL*>(pooled.handle), CURLINFO_ACTIVESOCKET, &active) != CURLE_OK ||
        active == CURL_SOCKET_BAD || ::fstat(active, &status) != 0) {
        return;
    }
    const auto now = time_since_boot();
    for (KeptSocket& kept : pooled.sockets) {
        if (kept.fd == active && kept.inode == status.st_ino) {
            kept.last_used = now;
            return;
        }
    }
    std::erase_if(pooled.sockets, [&](const KeptSocket& kept) { return kept.fd == active; });
    pooled.sockets.push_back(KeptSocket{active, static_cast<std::uint64_t>(status.st_ino), now});
}

HttpReply CurlTransport::perform(const HttpRequest& request, const StreamCallbacks* callbacks) {
    // libcurl reads the URL as a C string, up to its first NUL, while every judgement of the address
    // (this machine or not, which proxy) reads it whole: the two would name different hosts.
    if (request.url.find('\0') != std::string::npos) {
        throw TransportError(std::string(kNulInAddress));
    }
    for (const auto& [name, value] : request.headers) {
        check_header(name, value);
    }
    const CurlLibrary& curl = curl_library();
    struct HandleReturn {
        CurlTransport* transport;
        PooledHandle pooled;
        ~HandleReturn() { transport->give_back(std::move(pooled)); }
    } handle_return{this, take_handle()};
    CURL* handle = static_cast<CURL*>(handle_return.pooled.handle);

    char error_text[CURL_ERROR_SIZE] = {0};
    SendOnce once;
    once.error_text = error_text;
    // The one judgement of whether the request goes to this machine decides both that no proxy sees
    // it and that it reaches nothing but this machine.
    const bool to_this_machine = is_loopback_url(request.url);
    SocketOpener opener;
    opener.once = &once;
    opener.loopback_only = to_this_machine;
    CURLcode setup = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK) {
            setup = curl.easy_setopt(handle, option, value);
        }
    };
    set(CURLOPT_ERRORBUFFER, static_cast<char*>(error_text));
    set(CURLOPT_PREREQFUNCTION, &before_send);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&once));
    set(CURLOPT_OPENSOCKETFUNCTION, &open_socket);
    set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(&opener));
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    const long timeout_ms = request.timeout_milliseconds != 0
                                ? static_cast<long>(request.timeout_milliseconds)
                                : std::max(1L, static_cast<long>(request.timeout_seconds) * 1000L);
    set(CURLOPT_TIMEOUT_MS, timeout_ms);
    if (request.timeout_milliseconds != 0) {
        set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    }
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // No proxy for a URL of this machine: `proxy_for_url` judges it as the socket opener above does.
    const std::string proxy = request.use_proxy ? proxy_for_url(m_proxies, request.url) : std::string();
    set(CURLOPT_PROXY, proxy.c_str());
    set(CURLOPT_NOPROXY, request.use_proxy ? m_proxies.no_proxy.c_str() : "");
    std::unique_ptr<curl_slist, SlistDeleter> answered_lookups;
    for (const std::string& entry : m_answered_lookups) {
        append_line(answered_lookups, entry);
    }
    if (answered_lookups) {
        set(CURLOPT_RESOLVE, answered_lookups.get());
    }

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        append_line(headers, value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl would hold a body over a mebibyte back behind "Expect: 100-continue" until the server
    // says go on: a box in between that refuses the expectation (417) would fail every large write,
    // and one that ignores it would cost a second per body. A body goes out at once instead.
    append_line(headers, "Expect:");
    set(CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, MimeDeleter> form;
    // libcurl keeps pointers to these while it sends: no reallocation after the first one is handed out.
    std::vector<PartFeed> feeds;
    feeds.reserve(request.parts.size() + 1);
    if (!request.parts.empty()) {
        form.reset(curl.mime_init(handle));
        for (const auto& part : request.parts) {
            curl_mimepart* mime_part = curl.mime_addpart(form.get());
            if (mime_part == nullptr) {
                throw TransportError("out of memory building a multipart form");
            }
            curl.mime_name(mime_part, part.name.c_str());
            if (part.source) {
                feeds.push_back(PartFeed{&*part.source, part.source->size, &once, nullptr});
                curl.mime_data_cb(mime_part, static_cast<curl_off_t>(part.source->size), &read_part, &refuse_rewind,
                                  nullptr, &feeds.back());
            } else {
                curl.mime_data(mime_part, part.data.data(), part.data.size());
            }
            if (part.file_name) {
                curl.mime_filename(mime_part, part.file_name->c_str());
            }
            if (part.mime_type) {
                curl.mime_type(mime_part, part.mime_type->c_str());
            }
        }
        set(CURLOPT_MIMEPOST, form.get());
        if (request.method != "POST") {
            set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (request.body_source) {
        feeds.push_back(PartFeed{&*request.body_source, request.body_source->size, &once, nullptr});
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_source->size));
        set(CURLOPT_READFUNCTION, &read_part);
        set(CURLOPT_READDATA, static_cast<void*>(&feeds.back()));
        set(CURLOPT_SEEKFUNCTION, &refuse_rewind);
        set(CURLOPT_SEEKDATA, static_cast<void*>(&feeds.back()));
        if (request.method != "POST") {
            set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else {
        if (request.method == "POST" || request.body) {
            const char* data = request.body ? request.body->data() : "";
            const std::size_t size = request.body ? request.body->size() : 0;
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            set(CURLOPT_POSTFIELDS, data);
        }
        if (request.method != "POST") {
            set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    }

    Exchange exchange;
    exchange.callbacks = callbacks;
    exchange.max_body_bytes = m_max_body_bytes;
    set(CURLOPT_HEADERFUNCTION, &on_header_line);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&exchange));
    set(CURLOPT_WRITEFUNCTION, &on_body_bytes);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&exchange));
    if (setup != CURLE_OK) {
        throw TransportError(std::string("configuring the request: ") + curl.easy_strerror(setup));
    }

    end_idle_connections(handle_return.pooled);
    exchange.started = std::chrono::steady_clock::now();
    exchange.deadline = exchange.started + std::chrono::milliseconds(timeout_ms);
    const CURLcode code = curl.easy_perform(handle);
    note_connection_used(handle_return.pooled);
    for (const auto& feed : feeds) {
        if (feed.failure) {
            std::rethrow_exception(feed.failure);
        }
    }
    if (exchange.failure) {
        std::rethrow_exception(exchange.failure);
    }
    if (exchange.body_too_large) {
        // What arrived is of no use and may be large: let it go at once.
        std::string().swap(exchange.reply.body);
        exchange.reply.body_error = "reply body larger than " + size_text(m_max_body_bytes);
        return std::move(exchange.reply);
    }
    if (exchange.timed_out_after) {
        // Told in libcurl's words for its own time-out, counting the bytes as they came over the wire.
        curl_off_t received = 0;
        if (curl.easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received) != CURLE_OK) {
            received = 0;
        }
        std::string().swap(exchange.reply.body);
        exchange.reply.body_error = "Operation timed out after " + std::to_string(exchange.timed_out_after->count()) +
                                    " milliseconds with " + std::to_string(received) + " bytes received";
        return std::move(exchange.reply);
    }
    if (once.refused) {
        // The one copy sent was answered, and libcurl meant to send it again: that answer is the reply.
        if (exchange.head_done) {
            return std::move(exchange.reply);
        }
        // Otherwise its connection ended before any answer; it fails as it would have on a fresh one.
        if (!once.failure_written) {
            throw TransportError(kEmptyReply, true);
        }
    }
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && exchange.stopped_by_caller)) {
        return std::move(exchange.reply);
    }
    if (opener.opened == 0 && !opener.refused_address.empty()) {
        const auto authority = parse_url_authority(request.url);
        throw TransportError((authority ? authority->host : std::string("the host")) +
                             " names this machine but resolved to " + opener.refused_address +
                             ", which is not a loopback address: not connected");
    }
    std::string message = opener.out_of_descriptors() ? std::string(std::strerror(opener.failure))
                          : error_text[0] != '\0'     ? std::string(error_text)
                                                      : std::string(curl.easy_strerror(code));
    // libcurl quotes a proxy or URL it cannot use whole, password included.
    message = with_user_info_masked(std::move(message), proxy);
    message = with_user_info_masked(std::move(message), request.url);
    if (exchange.head_done) {
        exchange.reply.body_error = std::move(message);
        if (m_short_body == ShortBody::Kept) {
            // A body that came short of its announced length lets go of the room it never filled.
            exchange.reply.body.shrink_to_fit();
        } else {
            std::string().swap(exchange.reply.body);
        }
        return std::move(exchange.reply);
    }
    // A request handed to its connection may have reached the server, whatever ended the exchange then.
    throw TransportError(message, once.sends > 0);
}

}  // namespace tolv::http
