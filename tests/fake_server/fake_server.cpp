/*
 * Runs an HTTP/1.1 server on a loopback port inside the test process, answers from replies
 * scripted per method and path, and records what clients sent so that a test can check it. One
 * thread accepts connections and starts a thread for each; that thread repeats an exchange (read a
 * request, take its reply, send it) while the reply keeps the connection open. The same scripts
 * and records can be reached without sockets through a transport object that takes replies
 * directly. Routes, recorded requests, counters and the stop flag are shared by these threads
 * under one mutex. Replies are scripted before the requests that need them, and the destructor
 * checks for unused ones before it stops and joins the threads.
 */
#include "fake_server/fake_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/http/http_transport.h"

namespace tolv::test {
namespace {

// Limits each single wait for bytes, not a whole request: a client that keeps sending something
// within this time is read to the end.
constexpr int kReadTimeoutMs = 30000;

// Works on ASCII letters alone, so comparing header names does not depend on the process locale.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Gives the first match, so with a repeated header the later values are not seen here, though they
// stay in the list.
std::optional<std::string> find_header(const HeaderPairs& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Strips '\r' at the back but not at the front, which takes care of a carriage return left over at
// the end of a line.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Reads more bytes into `buffer`; false when the peer closed, the wait timed out or the socket was shut.
bool read_more(int fd, std::string& buffer) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, kReadTimeoutMs) <= 0) {
        return false;
    }
    char chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
        return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// `size` is the total length the buffer must reach, counting what it already holds, not the number
// of new bytes. One receive can bring in more than was asked for, so the buffer may end up longer
// and callers must work by positions.
bool read_until(int fd, std::string& buffer, std::size_t size) {
    while (buffer.size() < size) {
        if (!read_more(fd, buffer)) {
            return false;
        }
    }
    return true;
}

// False when the client has gone.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a send to a client that has gone fail with an error; without it
        // SIGPIPE would by default end the whole test process. A send may take just part of the
        // data, hence the loop.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A deflate stream of one block with the fixed codes: literals, and runs of the previous byte as
// matches at distance 1 (lengths 258, or 3 to 10, which need no extra bits).
class DeflateWriter {
public:
    // Each turn writes one literal and then covers the equal bytes after it with matches. Twelve
    // times 'a' becomes a literal, a match of 10 for the 11 bytes that follow, and a literal for
    // the last one. Empty data gives a block with nothing but its end code.
    std::string finish(std::string_view data) {
        put(1, 1);  // the last block
        put(1, 2);  // fixed codes
        std::size_t pos = 0;
        while (pos < data.size()) {
            const char byte = data[pos];
            literal(static_cast<unsigned char>(byte));
            ++pos;
            std::size_t run = 0;
            while (pos + run < data.size() && data[pos + run] == byte) {
                ++run;
            }
            for (; run >= 258; run -= 258, pos += 258) {
                code(0xC5, 8);  // length 258 (code 285)
                put(0, 5);      // distance 1
            }
            while (run >= 3) {
                const std::size_t length = std::min<std::size_t>(run, 10);
                // The fixed code for symbols 256 to 279 is the symbol less 256, in 7 bits. Length
                // 3 is symbol 257 and so code 1; length 10 is symbol 264 and code 8.
                code(static_cast<unsigned>(length - 2), 7);  // lengths 3-10: codes 257-264
                put(0, 5);
                run -= length;
                pos += length;
            }
            // One or two bytes left of the run go as literals on the next turn.
        }
        return end_block();
    }

    // `count` copies of `byte` without holding them: the literal, then matches of 258 at distance 1.
    // Eight of those fill 13 bytes exactly, so past the first eight the stream repeats 13 bytes.
    std::string finish_run(unsigned char byte, std::size_t count) {
        put(1, 1);
        put(1, 2);
        if (count == 0) {
            return end_block();
        }
        literal(byte);
        std::size_t runs = (count - 1) / 258;
        std::size_t rest = (count - 1) % 258;
        const auto run_codes = [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                code(0xC5, 8);
                put(0, 5);
            }
        };
        // Sixteen matches rather than eight come first because the 13 bytes copied below must hold
        // match bits alone. The stream opens with 3 header bits and a literal of 8 or 9 bits, so
        // after just eight matches the last 13 whole bytes would still include the end of that
        // literal.
        const std::size_t first = std::min<std::size_t>(runs, 16);
        run_codes(first);
        runs -= first;
        if (runs >= 8) {
            // The 13 bytes of the last eight codes start and end where the next eight would.
            const std::string unit = m_out.substr(m_out.size() - 13);
            m_out.reserve(m_out.size() + runs / 8 * 13 + 64);
            // The bits waiting in `m_bits` need no change here: eight matches are 104 bits, so the
            // bit position within a byte and the unfinished bits are the same after each unit as
            // before it.
            for (std::size_t i = 0; i < runs / 8; ++i) {
                m_out += unit;
            }
            runs %= 8;
        }
        run_codes(runs);
        // What is left of the run (0 to 257 bytes) goes as short matches and literals.
        while (rest >= 3) {
            const std::size_t length = std::min<std::size_t>(rest, 10);
            code(static_cast<unsigned>(length - 2), 7);
            put(0, 5);
            rest -= length;
        }
        for (; rest > 0; --rest) {
            literal(byte);
        }
        return end_block();
    }

private:
    std::string end_block() {
        code(0, 7);  // end of block
        // Pads the last byte with zero bits; when the bits ended exactly on a byte there is
        // nothing to flush.
        if (m_filled > 0) {
            m_out.push_back(static_cast<char>(m_bits));
        }
        return std::move(m_out);
    }

    // The fixed codes give byte values 0 to 143 eight bits, starting at 0x30, and 144 to 255 nine
    // bits, starting at 0x190. For example 'a' (97) is 0x91 in 8 bits, and 200 is 0x1C8 in 9 bits.
    void literal(unsigned value) {
        if (value < 144) {
            code(0x30 + value, 8);
        } else {
            code(0x190 + value - 144, 9);
        }
    }
    // Huffman codes go most significant bit first.
    void code(unsigned value, int length) {
        // `put` writes the lowest bit first, so the code is mirrored before it is handed over: the
        // 7-bit code 0000001 becomes 1000000. Header bits and distances of zero go straight to
        // `put`.
        unsigned reversed = 0;
        for (int i = 0; i < length; ++i) {
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        }
        put(reversed, length);
    }
    void put(unsigned value, int length) {
        for (int i = 0; i < length; ++i) {
            m_bits |= ((value >> i) & 1u) << m_filled;
            if (++m_filled == 8) {
                m_out.push_back(static_cast<char>(m_bits));
                m_bits = 0;
                m_filled = 0;
            }
        }
    }

    std::string m_out;
    unsigned m_bits = 0;
    int m_filled = 0;
};

// Built on the first call and kept for the life of the process. The initialisation of a local
// static is thread-safe, so connection threads and the test may both arrive here first.
const std::array<std::uint32_t, 256>& crc32_table() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

// The register starts with all bits set and is inverted at the end, as CRC-32 in gzip requires.
// Empty data therefore gives 0.
std::uint32_t crc32_of(std::string_view data) {
    const auto& table = crc32_table();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// A map of the CRC register of the form x -> L(x) ^ constant, L linear over bits: L is kept as the
// images of the 32 single bits.
struct AffineMap {
    std::array<std::uint32_t, 32> columns{};
    std::uint32_t constant = 0;

    std::uint32_t linear(std::uint32_t x) const {
        std::uint32_t image = 0;
        for (int bit = 0; bit < 32; ++bit) {
            if (((x >> bit) & 1u) != 0) {
                image ^= columns[static_cast<std::size_t>(bit)];
            }
        }
        return image;
    }
    std::uint32_t operator()(std::uint32_t x) const { return linear(x) ^ constant; }
    // This map after `first`.
    AffineMap after(const AffineMap& first) const {
        AffineMap both;
        for (std::size_t bit = 0; bit < 32; ++bit) {
            both.columns[bit] = linear(first.columns[bit]);
        }
        both.constant = (*this)(first.constant);
        return both;
    }
};

// The CRC-32 of `count` copies of `byte` in steps of doubling length: feeding one byte is an affine
// map of the register (the table is linear), and a run of n bytes that map taken n times.
std::uint32_t crc32_of_run(unsigned char byte, std::uint64_t count) {
    const auto& table = crc32_table();
    AffineMap step;
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        const std::uint32_t x = 1u << bit;
        // Feeding a byte b turns the register x into table[(x ^ b) & 0xFF] ^ (x >> 8). As the
        // table is linear, that splits into a part that depends on x, taken here one bit at a
        // time, and the constant table[b].
        step.columns[bit] = table[x & 0xFFu] ^ (x >> 8);
    }
    step.constant = table[byte];
    // A default AffineMap sends everything to zero, so the identity has to be filled in. It is
    // also what makes a count of 0 come out as the CRC of empty data.
    AffineMap run;  // the identity
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        run.columns[bit] = 1u << bit;
    }
    // Walks the binary digits of `count`, while `step` stands for 1, 2, 4, 8 and so on bytes. A
    // count of 5 is 101 in binary, so `run` takes in the steps of 1 and 4 bytes. The order of
    // joining does not matter, since all of them are powers of the same map.
    for (; count > 0; count >>= 1, step = step.after(step)) {
        if ((count & 1u) != 0) {
            run = step.after(run);
        }
    }
    return run(0xFFFFFFFFu) ^ 0xFFFFFFFFu;
}

void append_le32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

// The body that follows the head at `buffer[start]`: Content-Length bytes or a chunked body. `end` is
// set to where the body ends in `buffer`.
std::optional<std::string> read_body(int fd, std::string& buffer, std::size_t start, const HeaderPairs& headers,
                                     std::size_t& end) {
    auto encoding = find_header(headers, "Transfer-Encoding");
    if (encoding && encoding->find("chunked") != std::string::npos) {
        std::string body;
        std::size_t pos = start;
        while (true) {
            std::size_t line_end;
            while ((line_end = buffer.find("\r\n", pos)) == std::string::npos) {
                if (!read_more(fd, buffer)) {
                    return std::nullopt;
                }
            }
            // The size line is hexadecimal and parsing stops at the first character that is not a
            // digit, so a chunk extension is ignored: "1a;x" is 26 bytes.
            const std::size_t size = std::stoul(buffer.substr(pos, line_end - pos), nullptr, 16);
            pos = line_end + 2;
            if (size == 0) {
                // The empty line that closes a chunked body may stay in the buffer after this
                // point. `exchange` skips such line ends before the next request line.
                end = pos;
                return body;  // trailers, if any, are not read
            }
            // The 2 covers the CRLF after the chunk's data, which is waited for and skipped but
            // not added to the body.
            if (!read_until(fd, buffer, pos + size + 2)) {
                return std::nullopt;
            }
            body.append(buffer, pos, size);
            pos += size + 2;
        }
    }
    const std::size_t length = std::stoul(find_header(headers, "Content-Length").value_or("0"));
    if (!read_until(fd, buffer, start + length)) {
        return std::nullopt;
    }
    end = start + length;
    return buffer.substr(start, length);
}

// name="value" parameters of a Content-Disposition or Content-Type value.
std::optional<std::string> header_parameter(std::string_view value, std::string_view name) {
    std::size_t pos = 0;
    while ((pos = value.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view rest = trim(value.substr(pos));
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos || !equal_ignoring_case(trim(rest.substr(0, equals)), name)) {
            continue;
        }
        std::string_view raw = rest.substr(equals + 1);
        std::string result;
        if (!raw.empty() && raw.front() == '"') {
            // A backslash in a quoted value stands for the character after it, so an escaped quote
            // becomes part of the result instead of ending it.
            for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    ++i;
                }
                result.push_back(raw[i]);
            }
        } else {
            result = std::string(trim(raw.substr(0, raw.find(';'))));
        }
        return result;
    }
    return std::nullopt;
}

// At the top of each turn `pos` stands just behind a delimiter, where "--" marks the last one and
// CRLF opens another part. A part whose head or closing delimiter is not found ends the loop, and
// the parts gathered before it are still returned.
std::vector<RecordedPart> parse_multipart(const std::string& body, const std::string& boundary) {
    std::vector<RecordedPart> parts;
    const std::string delimiter = "--" + boundary;
    std::size_t pos = body.find(delimiter);
    if (pos == std::string::npos) {
        return parts;
    }
    pos += delimiter.size();
    while (pos + 2 <= body.size() && body.compare(pos, 2, "--") != 0) {
        pos += 2;  // CRLF after the delimiter
        const std::size_t head_end = body.find("\r\n\r\n", pos);
        if (head_end == std::string::npos) {
            break;
        }
        RecordedPart part;
        std::string_view head(body.data() + pos, head_end - pos);
        std::size_t line_start = 0;
        while (line_start <= head.size()) {
            std::size_t line_end = head.find("\r\n", line_start);
            if (line_end == std::string_view::npos) {
                line_end = head.size();
            }
            std::string_view line = head.substr(line_start, line_end - line_start);
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = trim(line.substr(0, colon));
                std::string_view value = trim(line.substr(colon + 1));
                if (equal_ignoring_case(name, "Content-Disposition")) {
                    part.name = header_parameter(value, "name").value_or("");
                    part.file_name = header_parameter(value, "filename");
                } else if (equal_ignoring_case(name, "Content-Type")) {
                    part.content_type = std::string(value);
                }
            }
            line_start = line_end + 2;
        }
        const std::size_t data_start = head_end + 4;
        // The CRLF in front of a delimiter belongs to the delimiter and not to the data, so it is
        // part of the search. Data that ends in its own line break keeps it.
        const std::size_t next = body.find("\r\n" + delimiter, data_start);
        if (next == std::string::npos) {
            break;
        }
        part.data = body.substr(data_start, next - data_start);
        parts.push_back(std::move(part));
        pos = next + 2 + delimiter.size();
    }
    return parts;
}

// Keeps the order and the duplicates of the query. "a=1&&b&c=x=y" gives a with "1", b with an
// empty value and c with "x=y": empty pieces are dropped and only the first '=' separates.
HeaderPairs parse_query(std::string_view raw_query) {
    HeaderPairs pairs;
    std::size_t pos = 0;
    while (pos <= raw_query.size() && !raw_query.empty()) {
        std::size_t end = raw_query.find('&', pos);
        if (end == std::string_view::npos) {
            end = raw_query.size();
        }
        std::string_view piece = raw_query.substr(pos, end - pos);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            pairs.emplace_back(form_decode(piece.substr(0, equals)), equals == std::string_view::npos
                                                                         ? std::string()
                                                                         : form_decode(piece.substr(equals + 1)));
        }
        pos = end + 1;
    }
    return pairs;
}

std::string reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 422:
            return "Unprocessable Entity";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        // Any other status is still sent with its number; a 417, for instance, goes out as "417
        // Status".
        default:
            return "Status";
    }
}

}  // namespace

// A percent sign without two hexadecimal digits after it is kept as it stands: "a%20b+c%" gives "a
// b c%". Names and values must be split before they are decoded, or an encoded '&' or '=' would
// separate pairs.
std::string form_decode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

FakeReply FakeReply::json(int status, const Json& body) {
    FakeReply reply;
    reply.status = status;
    reply.body = body.dump();
    reply.headers.emplace_back("Content-Type", "application/json");
    return reply;
}

FakeReply FakeReply::text(int status, std::string body, std::string content_type) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", std::move(content_type));
    return reply;
}

FakeReply FakeReply::empty(int status) {
    FakeReply reply;
    reply.status = status;
    return reply;
}

// Each frame becomes a chunk of its own, so a client can receive the events one at a time.
// `dump()` without an indent writes no line breaks, which keeps a frame on its single data line;
// the blank line ends the event.
FakeReply FakeReply::events(const std::vector<Json>& frames) {
    FakeReply reply;
    reply.headers.emplace_back("Content-Type", "text/event-stream");
    for (const auto& frame : frames) {
        reply.chunks.push_back("data: " + frame.dump() + "\n\n");
    }
    return reply;
}

namespace {

// Wraps a finished deflate stream in the gzip format: a 10-byte header, the stream, then the CRC
// and the length of the uncompressed data, both little-endian. `crc` and `size` must describe the
// data before compression, or a client that checks the trailer rejects the body.
FakeReply gzip_reply(int status, std::string deflated, std::uint32_t crc, std::uint64_t size,
                     std::string content_type) {
    FakeReply reply;
    reply.status = status;
    // The explicit length is needed because the header holds zero bytes, at the first of which a
    // plain C string would end.
    reply.body = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    reply.body += deflated;
    append_le32(reply.body, crc);
    // The gzip trailer holds the length modulo 2^32, so cutting it to 32 bits is what the format
    // asks for.
    append_le32(reply.body, static_cast<std::uint32_t>(size));
    reply.headers.emplace_back("Content-Type", std::move(content_type));
    reply.headers.emplace_back("Content-Encoding", "gzip");
    return reply;
}

}  // namespace

FakeReply FakeReply::gzip(int status, std::string_view body, std::string content_type) {
    return gzip_reply(status, DeflateWriter().finish(body), crc32_of(body), body.size(), std::move(content_type));
}

// Serves a body of `count` equal bytes without building it in memory. The stream and its CRC are
// both computed from the byte and the count, which allows bodies far larger than a test could
// hold.
FakeReply FakeReply::gzip_run(int status, char byte, std::size_t count, std::string content_type) {
    const auto value = static_cast<unsigned char>(byte);
    return gzip_reply(status, DeflateWriter().finish_run(value, count), crc32_of_run(value, count), count,
                      std::move(content_type));
}

FakeReply FakeReply::hung_up(HangUp how) {
    FakeReply reply;
    reply.hang_up = how;
    return reply;
}

// Leaves this reply as it was and returns a changed copy, so calls can be chained. The header is
// added, not replaced: a name that is already there is sent twice.
FakeReply FakeReply::with_header(std::string name, std::string value) const {
    FakeReply copy = *this;
    copy.headers.emplace_back(std::move(name), std::move(value));
    return copy;
}

FakeReply FakeReply::kept_alive() const {
    FakeReply copy = *this;
    copy.keep_alive = true;
    return copy;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    return find_header(headers, name);
}

// Names are compared after decoding and with their case, unlike header names. The first of several
// equal names is returned.
std::optional<std::string> RecordedRequest::query_value(std::string_view name) const {
    for (const auto& [key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

Json RecordedRequest::json() const {
    return Json::parse(body);
}

FakeServer::FakeServer() {
    m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen_fd < 0 || ::pipe2(m_wake_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("fake server: cannot create sockets");
    }
    int yes = 1;
    ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide. The
    // choice is read back below with getsockname.
    address.sin_port = 0;
    if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen_fd, 64) != 0) {
        throw std::runtime_error("fake server: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, when the socket is listening and the port is known: a client can connect as
    // soon as the constructor returns, even before the thread runs.
    m_acceptor = std::thread([this] { accept_loop(); });
}

// The order matters. The flag is set and the open sockets are shut under the lock, which ends
// blocked reads. Then sleeping replies and the acceptor are woken, and the acceptor is joined
// first, so that no connection thread can be added while the others are collected.
FakeServer::~FakeServer() {
    if (!m_allow_unused) {
        EXPECT_TRUE(all_replies_used());
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (int fd : m_open_fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    m_stop_signal.notify_all();
    const char wake = 1;
    [[maybe_unused]] auto ignored = ::write(m_wake_pipe[1], &wake, 1);
    m_acceptor.join();
    // The threads are moved out and joined without the lock, because each of them takes the mutex
    // before it ends; joining while holding it would wait forever.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& connection : connections) {
        connection.join();
    }
    ::close(m_listen_fd);
    ::close(m_wake_pipe[0]);
    ::close(m_wake_pipe[1]);
}

std::string FakeServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Calls for the same method and path queue replies in order. The path is matched without its query
// string. The key enters `m_route_order` with the first reply alone, so that the report of unused
// replies lists a route once.
FakeServer& FakeServer::on(std::string method, std::string path, FakeReply reply) {
    std::lock_guard lock(m_mutex);
    auto key = std::make_pair(std::move(method), std::move(path));
    auto& route = m_routes[key];
    if (route.replies.empty()) {
        m_route_order.push_back(key);
    }
    route.replies.push_back(std::move(reply));
    return *this;
}

// The responder takes precedence over replies queued for the same route. Such a route does not
// enter `m_route_order` here, so a responder that is not called does not count as unused.
FakeServer& FakeServer::on_each(std::string method, std::string path,
                                std::function<FakeReply(const RecordedRequest&)> responder) {
    std::lock_guard lock(m_mutex);
    m_routes[std::make_pair(std::move(method), std::move(path))].responder = std::move(responder);
    return *this;
}

// Returns a copy made under the lock, so a test can read it while connections go on recording.
std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int FakeServer::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections_accepted;
}

int FakeServer::unasked_sent() const {
    std::lock_guard lock(m_mutex);
    return m_unasked_sent;
}

std::vector<RecordedRequest> FakeServer::requests_to(std::string_view method, std::string_view path) const {
    std::vector<RecordedRequest> found;
    for (auto& request : requests()) {
        if (request.method == method && request.path == path) {
            found.push_back(std::move(request));
        }
    }
    return found;
}

// A wrong count fails the test without stopping it, and an empty request is returned so that the
// checks after it have something to read.
RecordedRequest FakeServer::only_request() const {
    auto all = requests();
    EXPECT_EQ(all.size(), 1u) << "the fake server received " << all.size() << " requests";
    return all.size() == 1 ? all.front() : RecordedRequest{};
}

::testing::AssertionResult FakeServer::all_replies_used() const {
    std::lock_guard lock(m_mutex);
    std::string unused;
    for (const auto& key : m_route_order) {
        const Route& route = m_routes.at(key);
        // `served` stops at the number of replies, so repeats of the last reply cannot hide an
        // unused one. With three replies and one request the line says "2 of 3 replies unused".
        if (route.served < route.replies.size()) {
            unused += "\n  " + key.first + " " + key.second + ": " +
                      std::to_string(route.replies.size() - route.served) + " of " +
                      std::to_string(route.replies.size()) + " replies unused";
        }
    }
    if (unused.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "scripted replies were not used:" << unused;
}

::testing::AssertionResult FakeServer::no_unmatched_requests() const {
    std::lock_guard lock(m_mutex);
    std::string unmatched;
    for (const auto& request : m_requests) {
        if (!request.matched) {
            unmatched += "\n  " + request.method + " " + request.target;
        }
    }
    if (unmatched.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "requests met no script:" << unmatched;
}

// The limit is looked at when the next request arrives and not by a timer: the connection stays
// open until then, and that request is read but gets no answer.
void FakeServer::close_idle_after(std::chrono::milliseconds idle) {
    std::lock_guard lock(m_mutex);
    m_idle_close = idle;
}

void FakeServer::refuse_expectations() {
    std::lock_guard lock(m_mutex);
    m_refusing_expectations = true;
}

void FakeServer::refuse_new_connections() {
    std::lock_guard lock(m_mutex);
    // Set before the socket is shut, because the shutdown wakes the accept loop, which must then
    // see the flag and stop polling the dead socket; polling it would return at once every time.
    m_refusing = true;
    // A listening socket shut down takes no more connections: they are refused at once.
    ::shutdown(m_listen_fd, SHUT_RDWR);
}

// The result is a regular expression: the dots of the address are escaped and the elapsed time may
// be any number. `endpoint` is inserted as it is, so special characters in it act as part of the
// pattern.
std::string FakeServer::refused_request_pattern(std::string_view endpoint) const {
    const std::string port = std::to_string(m_port);
    return "connecting to http://127\\.0\\.0\\.1:" + port + " for " + std::string(endpoint) +
           ": Failed to connect to 127\\.0\\.0\\.1 port " + port + " after [0-9]+ ms: Couldn't connect to server";
}

void FakeServer::accept_loop() {
    while (true) {
        bool refusing = false;
        {
            std::lock_guard lock(m_mutex);
            refusing = m_refusing;
        }
        // Once connections are refused only the wake-up is waited for.
        pollfd waiting[2] = {{m_wake_pipe[0], POLLIN, 0}, {m_listen_fd, POLLIN, 0}};
        if (::poll(waiting, refusing ? 1 : 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The wake-up comes before any waiting connection. The byte is not read, since the loop
        // ends here.
        if (waiting[0].revents != 0) {
            return;
        }
        const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        // Checked under the same lock that the destructor holds while it shuts the open sockets. A
        // connection is therefore either in the list in time to be shut or closed here, and none
        // is left blocking a join.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_open_fds.push_back(fd);
        ++m_connections_accepted;
        m_connections.emplace_back([this, fd] { serve_connection(fd); });
    }
}

// True when the full time has passed, false when the server is stopping. The lock is released
// during the wait, so a delayed reply does not hold up other connections.
bool FakeServer::wait_or_stop(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_stop_signal.wait_for(lock, duration, [this] { return m_stopping; });
}

// The caller holds `m_mutex`, and a responder runs under it too, so no two responders run at the
// same time. An empty result means that nothing is scripted.
std::optional<FakeReply> FakeServer::take_reply(const RecordedRequest& request) {
    auto it = m_routes.find({request.method, request.path});
    if (it == m_routes.end()) {
        return std::nullopt;
    }
    Route& route = it->second;
    if (route.responder) {
        return route.responder(request);
    }
    if (route.replies.empty()) {
        return std::nullopt;
    }
    // The last reply repeats once the queue is used up. With two replies, the requests get index
    // 0, then 1, then 1 again, while `served` goes to 1, 2 and stays at 2.
    const std::size_t index = std::min(route.served, route.replies.size() - 1);
    route.served = std::min(route.served + 1, route.replies.size());
    return route.replies[index];
}

// Looks at the reply `take_reply` would give next, without using it up, so the decision can be
// made before the body is read. Routes with a responder are left out, as their answer is not known
// until the whole request is there. The caller holds `m_mutex`.
bool FakeServer::refuses_expectation(const RecordedRequest& request) const {
    const auto it = m_routes.find({request.method, request.path});
    if (it == m_routes.end() || it->second.responder || it->second.replies.empty()) {
        return false;
    }
    const Route& route = it->second;
    return route.replies[std::min(route.served, route.replies.size() - 1)].status == 417;
}

void FakeServer::serve_connection(int fd) {
    std::string buffer;  // what was read past a request, on a connection kept open
    Ending ending = Ending::Close;
    // Empty for the first request, so a new connection cannot count as idle; afterwards it holds
    // the time the last exchange ended.
    std::optional<std::chrono::steady_clock::time_point> idle_since;
    try {
        do {
            ending = exchange(fd, buffer, idle_since);
            idle_since = std::chrono::steady_clock::now();
        } while (ending == Ending::KeepOpen);
    } catch (const std::exception&) {
        // A malformed request: drop the connection, as a server would.
        ending = Ending::Close;
    }
    if (ending == Ending::Reset) {
        // Closing with a zero linger sends a reset instead of the end of the stream.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
        ::shutdown(fd, SHUT_WR);
    }
    // The descriptor leaves the list before it is closed, under one lock. Otherwise the system
    // could give its number to something else and the destructor would shut that down.
    std::lock_guard lock(m_mutex);
    m_open_fds.erase(std::remove(m_open_fds.begin(), m_open_fds.end(), fd), m_open_fds.end());
    ::close(fd);
}

// Handles one request and tells `serve_connection` how the connection goes on. `buffer` may
// already hold the start of this request and keeps whatever follows it. A connection that ends
// before the request is whole leaves no record and takes no reply.
FakeServer::Ending FakeServer::exchange(int fd, std::string& buffer,
                                        std::optional<std::chrono::steady_clock::time_point> idle_since) {
    std::size_t head_end;
    bool complete = true;
    while (true) {
        // Empty lines before a request line are skipped, as HTTP lets a server do (the end of a chunked
        // body on a connection kept open).
        buffer.erase(0, std::min(buffer.find_first_not_of("\r\n"), buffer.size()));
        if ((head_end = buffer.find("\r\n\r\n")) != std::string::npos) {
            break;
        }
        if (!read_more(fd, buffer)) {
            complete = false;
            break;
        }
    }
    RecordedRequest request;
    std::optional<FakeReply> reply;
    if (complete) {
        const std::size_t line_end = buffer.find("\r\n");
        std::string_view line(buffer.data(), line_end);
        // Splits "GET /v1/items?limit=2 HTTP/1.1" at its two spaces: the target is
        // "/v1/items?limit=2", the path "/v1/items" and the raw query "limit=2". The version is
        // not looked at.
        const std::size_t first_space = line.find(' ');
        const std::size_t second_space = line.find(' ', first_space + 1);
        request.method = std::string(line.substr(0, first_space));
        request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
        const std::size_t question = request.target.find('?');
        request.path = request.target.substr(0, question);
        request.raw_query = question == std::string::npos ? "" : request.target.substr(question + 1);
        request.query = parse_query(request.raw_query);
        std::size_t pos = line_end + 2;
        while (pos < head_end) {
            std::size_t end = buffer.find("\r\n", pos);
            std::string_view header(buffer.data() + pos, end - pos);
            const std::size_t colon = header.find(':');
            if (colon != std::string_view::npos) {
                request.headers.emplace_back(std::string(header.substr(0, colon)),
                                             std::string(trim(header.substr(colon + 1))));
            }
            pos = end + 2;
        }
        auto expect = request.header("Expect");
        const bool expects = expect && equal_ignoring_case(*expect, "100-continue");
        bool crossed = false;
        bool refused = false;
        bool refused_in_front = false;  // by the box in front of the server, not by a scripted reply
        {
            std::lock_guard lock(m_mutex);
            // A request that arrives too late on an idle connection is neither recorded nor given
            // a reply, so a client that sends it again on a new connection finds the script
            // untouched.
            crossed = idle_since && m_idle_close && std::chrono::steady_clock::now() - *idle_since > *m_idle_close;
            refused_in_front = !crossed && expects && m_refusing_expectations;
            refused = refused_in_front || (!crossed && expects && refuses_expectation(request));
        }
        std::size_t body_end = 0;
        if (crossed) {
            // Read whole, so that the client sees the stream end rather than a reset.
            (void)read_body(fd, buffer, head_end + 4, request.headers, body_end);
            return Ending::Close;
        }
        if (refused) {
            // The 417 goes out at once and the body is never read: the request is recorded without it.
            buffer.erase(0, head_end + 4);
        } else {
            // A client that expects this may hold its body back until the interim answer arrives,
            // so it has to go out before the body is read.
            if (expects) {
                send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
            }
            auto body = read_body(fd, buffer, head_end + 4, request.headers, body_end);
            complete = body.has_value();
            if (complete) {
                // Removes this request alone; bytes of a following one stay for the next exchange.
                buffer.erase(0, body_end);
                request.body = std::move(*body);
                auto content_type = request.header("Content-Type");
                if (content_type && content_type->rfind("multipart/form-data", 0) == 0) {
                    request.parts =
                        parse_multipart(request.body, header_parameter(*content_type, "boundary").value_or(""));
                }
            }
        }
        if (complete) {
            // Taking the reply and recording the request happen under one lock, so with several
            // connections the recorded order is the order in which replies were handed out.
            std::lock_guard lock(m_mutex);
            if (refused_in_front) {
                reply = FakeReply::text(417, "<!DOCTYPE html><html><body>417 Expectation Failed</body></html>",
                                        "text/html");
            } else {
                reply = take_reply(request);
                request.matched = reply.has_value();
            }
            m_requests.push_back(request);
        }
    }
    if (complete) {
        if (!reply) {
            reply = FakeReply::json(
                404, Json{{"detail", "fake server: nothing scripted for " + request.method + " " + request.path}});
        }
        // Nothing is sent before the connection ends, yet the request has been recorded and its
        // reply counts as used.
        if (reply->hang_up != FakeReply::HangUp::No) {
            return reply->hang_up == FakeReply::HangUp::Reset ? Ending::Reset : Ending::Close;
        }
        if (reply->delay.count() == 0 || wait_or_stop(reply->delay)) {
            std::string head =
                "HTTP/1.1 " + std::to_string(reply->status) + " " + reason_phrase(reply->status) + "\r\n";
            // Chunks take precedence: when there are any, `body` is not sent.
            const bool chunked = !reply->chunks.empty();
            const bool has_body = chunked || !reply->body.empty();
            for (const auto& [name, value] : reply->headers) {
                head += name + ": " + value + "\r\n";
            }
            if (has_body && !find_header(reply->headers, "Content-Type")) {
                head += "Content-Type: application/json\r\n";
            }
            if (chunked) {
                // Statuses 204 and 304 carry no body, so neither a length nor a body is sent for
                // them. A Content-Length that the script sets is kept as written instead of being
                // computed.
                head += "Transfer-Encoding: chunked\r\n";
            } else if (reply->status != 204 && reply->status != 304 && !find_header(reply->headers, "Content-Length")) {
                head += "Content-Length: " + std::to_string(reply->body.size()) + "\r\n";
            }
            head += reply->keep_alive ? "\r\n" : "Connection: close\r\n\r\n";
            if (reply->keep_alive) {
                // The body goes out at once rather than after the client acknowledges the head, which
                // it may put off: on a connection that stays open nothing else would push it out.
                const int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            }
            send_all(fd, head);
            if (chunked) {
                bool going = true;
                // An endless reply starts again at its first chunk, so `before_chunk` sees the
                // same indexes each round. It ends when the client is gone or the server stops.
                do {
                    for (std::size_t index = 0; index < reply->chunks.size(); ++index) {
                        const std::string& piece = reply->chunks[index];
                        if (reply->chunk_delay.count() > 0 && !wait_or_stop(reply->chunk_delay)) {
                            going = false;
                            break;
                        }
                        // Called without the lock and just before the chunk is sent, so a test can
                        // act, or wait, at a known point of the stream.
                        if (reply->before_chunk) {
                            reply->before_chunk(index);
                        }
                        char size[32];
                        // The size is written in hexadecimal: a piece of 26 bytes goes out as
                        // "1a". Scripted chunks must not be empty, because a size of 0 ends a
                        // chunked body.
                        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                        if (!send_all(fd, std::string(size) + piece + "\r\n")) {
                            going = false;
                            break;
                        }
                    }
                    if (reply->endless) {
                        std::lock_guard lock(m_mutex);
                        going = going && !m_stopping;
                    }
                } while (going && reply->endless);
                // Leaving out the closing zero chunk is how a cut-off body looks to the client:
                // the connection ends while more data is still expected.
                if (going && !reply->cut_off) {
                    send_all(fd, "0\r\n\r\n");
                }
            } else if (reply->status != 204 && reply->status != 304) {
                send_all(fd, reply->body);
            }
            if (reply->keep_alive) {
                // These bytes follow a complete reply on a connection that stays open, so they
                // reach the client without a request. The counter goes up after the send, so a
                // test that sees it rise knows the attempt has been made.
                if (!reply->unasked.empty()) {
                    if (reply->before_unasked) {
                        reply->before_unasked();
                    }
                    send_all(fd, reply->unasked);
                    std::lock_guard lock(m_mutex);
                    ++m_unasked_sent;
                }
                return Ending::KeepOpen;
            }
        }
    }
    return Ending::Close;
}

}  // namespace tolv::test

namespace tolv::test {

// Answers from the server's scripts in the caller's own thread, with no socket in between. Delays,
// endless repeats, unasked bytes, idle closing and refused expectations play no part here. It
// keeps a reference, so the server must outlive it.
class FakeServerTransport final : public http::HttpTransport {
public:
    explicit FakeServerTransport(FakeServer& server) : m_server(server) {}

    http::HttpReply send(const http::HttpRequest& request) override {
        FakeReply reply = exchange(request);
        http::HttpReply result = head_of(reply);
        if (reply.chunks.empty()) {
            result.body = reply.body;
        } else {
            for (const auto& piece : reply.chunks) {
                result.body += piece;
            }
        }
        return result;
    }

    // When `on_head` returns true the body goes piece by piece to `on_body` and `result.body`
    // stays empty; otherwise the pieces are joined into the result. A plain body counts as one
    // piece. If `on_body` returns false the transfer ends there, without a body error even for a
    // reply that is cut off.
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override {
        FakeReply reply = exchange(request);
        http::HttpReply result = head_of(reply);
        std::vector<std::string> pieces = reply.chunks;
        if (pieces.empty() && !reply.body.empty()) {
            pieces.push_back(reply.body);
        }
        if (callbacks.on_head && callbacks.on_head(result)) {
            for (std::size_t index = 0; index < pieces.size(); ++index) {
                if (reply.before_chunk) {
                    reply.before_chunk(index);
                }
                if (!callbacks.on_body(pieces[index])) {
                    return result;
                }
            }
            if (reply.cut_off) {
                result.body_error = "transfer closed with outstanding read data remaining";
            }
            return result;
        }
        for (const auto& piece : pieces) {
            result.body += piece;
        }
        return result;
    }

private:
    FakeReply exchange(const http::HttpRequest& request) {
        RecordedRequest recorded;
        recorded.method = request.method;
        const auto scheme = request.url.find("://");
        const auto slash = request.url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        recorded.target = slash == std::string::npos ? "/" : request.url.substr(slash);
        const auto question = recorded.target.find('?');
        recorded.path = recorded.target.substr(0, question);
        recorded.raw_query = question == std::string::npos ? "" : recorded.target.substr(question + 1);
        recorded.query = parse_query(recorded.raw_query);
        recorded.headers = request.headers;
        // Sources are read before the lock is taken, so the caller's reading code does not run
        // while the server is locked. A source takes precedence over a body given directly.
        recorded.body = request.body_source ? read_source(*request.body_source) : request.body.value_or("");
        for (const auto& part : request.parts) {
            // Parts are recorded as they were given, without being encoded to multipart text and
            // parsed again, so `body` does not contain them.
            recorded.parts.push_back(RecordedPart{part.name, part.file_name, part.mime_type, read_part(part)});
        }
        std::optional<FakeReply> reply;
        {
            std::lock_guard lock(m_server.m_mutex);
            reply = m_server.take_reply(recorded);
            recorded.matched = reply.has_value();
            m_server.m_requests.push_back(recorded);
        }
        // A scripted hang-up becomes the exception a failed transfer would raise. As on a socket,
        // the request has already been recorded.
        if (reply && reply->hang_up != FakeReply::HangUp::No) {
            throw http::TransportError(reply->hang_up == FakeReply::HangUp::Reset
                                           ? "Recv failure: Connection reset by peer"
                                           : "Empty reply from server",
                                       true);
        }
        if (!reply) {
            return FakeReply::json(
                404, Json{{"detail", "fake server: nothing scripted for " + recorded.method + " " + recorded.path}});
        }
        return *reply;
    }

    // The bytes a part carries, read from its source as a transport would (exactly `size` of them).
    static std::string read_part(const http::MultipartPart& part) {
        return part.source ? read_source(*part.source) : part.data;
    }

    static std::string read_source(const http::PartSource& source) {
        std::string data(source.size, '\0');
        std::size_t filled = 0;
        while (filled < data.size()) {
            // In small reads, as a transport asks for them.
            const std::size_t taken = source.read(data.data() + filled, std::min<std::size_t>(data.size() - filled, 7));
            if (taken == 0) {
                throw http::TransportError("a body ended before its announced size");
            }
            filled += taken;
        }
        return data;
    }

    // Adds the same default Content-Type as the socket path does, so code under test sees it
    // either way. Headers that belong to the connection, such as Content-Length, are present only
    // if the script set them.
    static http::HttpReply head_of(const FakeReply& reply) {
        http::HttpReply result;
        result.status = reply.status;
        result.headers = reply.headers;
        const bool has_body = !reply.chunks.empty() || !reply.body.empty();
        if (has_body && !find_header(reply.headers, "Content-Type")) {
            result.headers.emplace_back("Content-Type", "application/json");
        }
        return result;
    }

    FakeServer& m_server;
};

std::shared_ptr<http::HttpTransport> FakeServer::transport() {
    return std::make_shared<FakeServerTransport>(*this);
}

// Answers one page of a listing that is read by offset, with the items placed under `member` next
// to the fields in `rest`. With 5 items, a page size of 2 and offset 4, the page holds just the
// last item. An offset past the end gives an empty array, and a missing one counts as 0.
FakeReply offset_page(const RecordedRequest& request, const std::vector<Json>& items, std::size_t page_size,
                      const std::string& member, Json rest) {
    const std::size_t offset = std::stoul(request.query_value("offset").value_or("0"));
    Json page = Json::array();
    for (std::size_t at = offset; at < items.size() && at < offset + page_size; ++at) {
        page.push_back(items[at]);
    }
    rest[member] = std::move(page);
    return FakeReply::json(200, rest);
}

}  // namespace tolv::test
