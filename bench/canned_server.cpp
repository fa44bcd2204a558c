// A loopback HTTP/1.1 server for benchmarks: answers every request with the same JSON body and closes
// the connection. Usage: canned_server BODY_FILE [CONTENT_ENCODING|-] [CONTENT_TYPE] [ANNOUNCED_LENGTH];
// prints the port it listens on, then serves until killed. One request at a time, which is all a
// sequential benchmark needs. With a content encoding (gzip), BODY_FILE holds the body so encoded; "-"
// names none. An announced length longer than the body makes every reply one cut short: the head
// announces it, the body's bytes follow and the connection closes. A request body (an upload) is read
// and dropped before the reply.
//
// A body holding "@thread_id@" has it replaced, request by request, by the "thread_id" the request's
// body names (a thread's creation names it first), so that one file answers each creation as the
// server does, naming the thread it made; by nothing when the request names none.
//
// BODY_FILE may be a folder instead: each request is then answered with the file of that folder named
// by the request's path, the query left out and every "/" written "_" ("/skills/a1" reads "_skills_a1"),
// read when the request comes, so a benchmark can change the replies between runs; 404 without one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

void write_all(int fd, const std::string& data);

constexpr std::size_t kBodyStartKept = 4096;

// Reads the request head and drops its body (of Content-Length bytes; "100-continue" is answered);
// `path` gets the request target up to its query, `body_start` the body's first bytes.
bool read_request(int fd, std::string& path, std::string& body_start) {
    std::string head;
    char buffer[65536];
    std::size_t end = std::string::npos;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    std::string lower;
    for (std::size_t i = 0; i < end; ++i) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(head[i])));
    }
    std::size_t length = 0;
    if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
        length = std::strtoull(lower.c_str() + at + 17, nullptr, 10);
    }
    if (lower.find("100-continue") != std::string::npos) {
        write_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    const std::size_t start = head.find(' ');
    const std::size_t stop = start == std::string::npos ? std::string::npos : head.find_first_of(" ?", start + 1);
    path = stop == std::string::npos ? "" : head.substr(start + 1, stop - start - 1);
    body_start = head.substr(end + 4, kBodyStartKept);
    std::size_t have = head.size() - end - 4;
    while (have < length) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        if (body_start.size() < kBodyStartKept) {
            body_start.append(buffer, std::min(static_cast<std::size_t>(got), kBodyStartKept - body_start.size()));
        }
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// `body` with "@thread_id@" replaced by the "thread_id" string of the request body's `start`.
std::string with_thread_id(const std::string& body, const std::string& start) {
    constexpr std::string_view kMark = "@thread_id@";
    constexpr std::string_view kKey = "\"thread_id\":\"";
    std::string id;
    if (const auto at = start.find(kKey); at != std::string::npos) {
        const std::size_t from = at + kKey.size();
        id = start.substr(from, start.find('"', from) - from);
    }
    std::string reply = body;
    if (const auto at = reply.find(kMark); at != std::string::npos) {
        reply.replace(at, kMark.size(), id);
    }
    return reply;
}

void write_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t wrote = write(fd, data.data() + sent, data.size() - sent);
        if (wrote <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: canned_server BODY_FILE [CONTENT_ENCODING|-] [CONTENT_TYPE] [ANNOUNCED_LENGTH]\n");
        return 2;
    }
    // A client that stops reading (a body past its cap) must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string type = argc >= 4 ? argv[3] : "application/json";
    const std::string encoding = argc >= 3 && std::string(argv[2]) != "-" ? argv[2] : "";
    const auto head_for = [&](int status, std::size_t size) {
        std::string head = "HTTP/1.1 " + std::string(status == 200 ? "200 OK" : "404 Not Found") +
                           "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(size) + "\r\n";
        if (!encoding.empty()) {
            head += "Content-Encoding: " + encoding + "\r\n";
        }
        return head + "Connection: close\r\n\r\n";
    };
    struct stat info{};
    const bool folder = stat(argv[1], &info) == 0 && S_ISDIR(info.st_mode);
    // Held once: a body of hundreds of megabytes is served without copies.
    std::string body;
    if (!folder) {
        std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
        body.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
    }
    const std::string head = head_for(200, argc == 5 ? std::strtoull(argv[4], nullptr, 10) : body.size());
    const bool names_thread = body.find("@thread_id@") != std::string::npos;

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0) {
        std::perror("canned_server");
        return 1;
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    while (true) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string path;
        std::string start;
        if (read_request(fd, path, start)) {
            if (names_thread) {
                const std::string reply = with_thread_id(body, start);
                write_all(fd, head_for(200, reply.size()));
                write_all(fd, reply);
            } else if (!folder) {
                write_all(fd, head);
                write_all(fd, body);
            } else {
                std::string name = path;
                for (char& c : name) {
                    c = c == '/' ? '_' : c;
                }
                std::ifstream in(std::string(argv[1]) + "/" + name, std::ios::binary);
                const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const int status = in && !name.empty() && name.find("..") == std::string::npos ? 200 : 404;
                write_all(fd, head_for(status, status == 200 ? reply.size() : 0));
                if (status == 200) {
                    write_all(fd, reply);
                }
            }
        }
        shutdown(fd, SHUT_WR);
        close(fd);
    }
}
