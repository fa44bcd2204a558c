// A loopback HTTP/1.1 server for benchmarks: answers every request with the same JSON body and closes
// the connection. Usage: canned_server BODY_FILE [CONTENT_ENCODING|-] [CONTENT_TYPE]; prints the port
// it listens on, then serves until killed. One request at a time, which is all a sequential benchmark
// needs. With a content encoding (gzip), BODY_FILE holds the body so encoded; "-" names none. A
// request body (an upload) is read and dropped before the reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

void write_all(int fd, const std::string& data);

// Reads the request head and drops its body (of Content-Length bytes; "100-continue" is answered).
bool read_request(int fd) {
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
    std::size_t have = head.size() - end - 4;
    while (have < length) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    return true;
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
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: canned_server BODY_FILE [CONTENT_ENCODING|-] [CONTENT_TYPE]\n");
        return 2;
    }
    // A client that stops reading (a body past its cap) must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    // Held once: a body of hundreds of megabytes is served without copies.
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::string body(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    const std::string type = argc == 4 ? argv[3] : "application/json";
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (argc >= 3 && std::string(argv[2]) != "-") {
        head += "Content-Encoding: " + std::string(argv[2]) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";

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
        if (read_request(fd)) {
            write_all(fd, head);
            write_all(fd, body);
        }
        shutdown(fd, SHUT_WR);
        close(fd);
    }
}
