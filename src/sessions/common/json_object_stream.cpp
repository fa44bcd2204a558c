#include "sessions/common/json_object_stream.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/line_reader.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kChunkBytes = 256u << 10;

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Offset of the first '"' or '\\' in the `size` bytes at `text` (`size` when there is none), eight
// bytes at a time: texts are most of a chat file.
std::size_t quote_or_backslash(const char* text, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::size_t pos = 0;
    for (; std::endian::native == std::endian::little && pos + sizeof(std::uint64_t) <= size;
         pos += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + pos, sizeof word);
        const std::uint64_t quotes = word ^ (kOnes * '"');
        const std::uint64_t backslashes = word ^ (kOnes * '\\');
        // A byte of zero in either marks a match; the lowest one found is exact.
        const std::uint64_t found =
            ((quotes - kOnes) & ~quotes & kHighs) | ((backslashes - kOnes) & ~backslashes & kHighs);
        if (found != 0) {
            return pos + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    for (; pos < size; ++pos) {
        if (text[pos] == '"' || text[pos] == '\\') {
            return pos;
        }
    }
    return size;
}

// Where the scan of a container (an object or an array) stands between bytes.
struct ContainerScan {
    std::size_t depth = 0;
    bool in_string = false;
    // The byte before was a backslash inside a text.
    bool escaped = false;
};

// Scans bytes [from, to) of `text` on from `scan`; the offset just past the bracket that closes the
// container, or `npos` when it does not close within them.
std::size_t scan_container_bytes(const char* text, std::size_t from, std::size_t to, ContainerScan& scan) {
    std::size_t pos = from;
    while (pos < to) {
        const char c = text[pos];
        if (scan.in_string) {
            if (scan.escaped) {
                scan.escaped = false;
            } else if (c == '\\') {
                scan.escaped = true;
            } else if (c == '"') {
                scan.in_string = false;
            } else {
                // The bulk of a text: run to the next quote or backslash.
                pos = pos + 1 + quote_or_backslash(text + pos + 1, to - pos - 1);
                continue;
            }
            ++pos;
            continue;
        }
        ++pos;
        if (c == '"') {
            scan.in_string = true;
        } else if (c == '{' || c == '[') {
            ++scan.depth;
        } else if ((c == '}' || c == ']') && --scan.depth == 0) {
            return pos;
        }
    }
    return std::string_view::npos;
}

#if defined(__SSE2__)
constexpr std::size_t kBlockBytes = 64;

// One bit per byte of a block of 64, the lowest bit for the first byte.
struct BlockMasks {
    std::uint64_t quotes = 0;
    std::uint64_t backslashes = 0;
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
};

BlockMasks block_masks(const char* text) {
    BlockMasks masks;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // '[' and '{' differ only in the bit 0x20, as do ']' and '}': no other byte gives either with it set.
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    for (std::size_t part = 0; part < kBlockBytes / 16; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + part * 16));
        const __m128i folded = _mm_or_si128(bytes, case_bit);
        const auto bits = [&](__m128i equal) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal))) << (part * 16);
        };
        masks.quotes |= bits(_mm_cmpeq_epi8(bytes, quote));
        masks.backslashes |= bits(_mm_cmpeq_epi8(bytes, backslash));
        masks.opens |= bits(_mm_cmpeq_epi8(folded, open));
        masks.closes |= bits(_mm_cmpeq_epi8(folded, close));
    }
    return masks;
}

// Each bit the parity of the bits at and below it.
std::uint64_t prefix_parity(std::uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// The number of bits set, without the instruction the baseline processor may lack (the library
// call in its place cost more than the scan).
std::size_t bit_count(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ULL;
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::size_t>((bits * 0x0101010101010101ULL) >> 56);
}

// The scan of one block of 64 bytes, as `scan_container_bytes` would do it, from masks: most of a
// message is texts and keys, which this passes without a step per byte.
std::size_t scan_container_block(const char* text, ContainerScan& scan) {
    const BlockMasks masks = block_masks(text);
    // The bytes escaped, taking every backslash as inside a text (checked below).
    std::uint64_t escaped = 0;
    std::uint64_t escapes = masks.backslashes;
    if (scan.escaped) {
        escaped = 1;
        escapes &= ~std::uint64_t{1};
    }
    bool carry = false;
    while (escapes != 0) {
        const int at = std::countr_zero(escapes);
        if (at == 63) {
            carry = true;
            break;
        }
        escaped |= std::uint64_t{2} << at;
        escapes &= at == 62 ? 0 : ~((std::uint64_t{4} << at) - 1);
    }
    const std::uint64_t inside = prefix_parity(masks.quotes & ~escaped) ^ (scan.in_string ? ~std::uint64_t{0} : 0);
    if ((masks.backslashes & ~inside) != 0) {
        // A backslash outside texts (no JSON, but scanned as the byte loop does): up to the first,
        // the masks agree with the bytes, and the byte loop takes it from there.
        return scan_container_bytes(text, 0, kBlockBytes, scan);
    }
    const std::uint64_t opens = masks.opens & ~inside;
    const std::uint64_t closes = masks.closes & ~inside;
    const std::size_t close_count = bit_count(closes);
    if (scan.depth > close_count) {
        scan.depth = scan.depth + bit_count(opens) - close_count;
    } else {
        for (std::uint64_t brackets = opens | closes; brackets != 0; brackets &= brackets - 1) {
            const int at = std::countr_zero(brackets);
            if ((opens >> at & 1) != 0) {
                ++scan.depth;
            } else if (--scan.depth == 0) {
                return static_cast<std::size_t>(at) + 1;
            }
        }
    }
    scan.in_string = (inside >> 63) != 0;
    scan.escaped = carry;
    return std::string_view::npos;
}
#endif

// `scan_container_bytes`, 64 bytes at a time where the processor allows.
std::size_t scan_container(const char* text, std::size_t from, std::size_t to, ContainerScan& scan) {
#if defined(__SSE2__)
    for (; from + kBlockBytes <= to; from += kBlockBytes) {
        const std::size_t end = scan_container_block(text + from, scan);
        if (end != std::string_view::npos) {
            return from + end;
        }
    }
#endif
    return scan_container_bytes(text, from, to, scan);
}

// Why the scan stopped early.
enum class Stop : unsigned char { None, Unreadable, Malformed, TooLarge };

class Scanner {
public:
    // The buffer has room past its bytes for the padding a parse in place reads.
    Scanner(ReadStream& stream, std::size_t max_piece)
        : m_stream(stream),
          m_max_piece(max_piece),
          m_buffer(std::make_unique_for_overwrite<char[]>(kChunkBytes + kJsonTextPadding)) {}

    Stop stop() const { return m_stop; }
    const std::string& reason() const { return m_reason; }

    // The next byte that is no JSON white space, left unread; -1 at the end or after a failure.
    int peek() {
        for (;;) {
            while (m_pos < m_len) {
                const char c = m_buffer[m_pos];
                if (!is_json_space(c)) {
                    return static_cast<unsigned char>(c);
                }
                ++m_pos;
            }
            if (!fill()) {
                return -1;
            }
        }
    }

    void skip() { ++m_pos; }

    // The text of the value that begins at the next byte (white space already passed), valid until
    // the next call or `release`, and followed by padding: a view into the read buffer when the value
    // lies inside it, else gathered. False when the file ends inside it, or it is too large.
    bool capture(std::string_view& out) {
        const char first = m_buffer[m_pos];
        m_spilled = false;
        m_spill.clear();
        if (first == '{' || first == '[') {
            ContainerScan scan;
            std::size_t start = m_pos;
            for (;;) {
                const std::size_t end = scan_container(m_buffer.get(), m_pos, m_len, scan);
                if (end != std::string_view::npos) {
                    m_pos = end;
                    return take(start, out);
                }
                if (!spill(start, m_len)) {
                    return false;
                }
                if (!fill()) {
                    return fail(Stop::Malformed);
                }
                start = 0;
            }
        }
        const bool scalar = first != '"';
        bool in_string = false;
        bool escaped = false;
        std::size_t start = m_pos;
        for (;;) {
            if (m_pos == m_len) {
                if (!spill(start, m_len)) {
                    return false;
                }
                if (!fill()) {
                    if (m_stop == Stop::None && scalar && !m_spill.empty()) {
                        out = m_spill;
                        gathered();
                        return true;
                    }
                    return fail(Stop::Malformed);
                }
                start = 0;
            }
            const char c = m_buffer[m_pos];
            if (in_string) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    ++m_pos;
                    return take(start, out);
                } else {
                    // The bulk of a text: run to the next quote or backslash.
                    m_pos = m_pos + 1 + quote_or_backslash(m_buffer.get() + m_pos + 1, m_len - m_pos - 1);
                    continue;
                }
                ++m_pos;
                continue;
            }
            if (scalar) {
                if (c == ',' || c == '}' || c == ']' || is_json_space(c)) {
                    return take(start, out) && (!out.empty() || fail(Stop::Malformed));
                }
                ++m_pos;
                continue;
            }
            // The opening quote.
            ++m_pos;
            in_string = true;
        }
    }

    bool fail(Stop stop) {
        if (m_stop == Stop::None) {
            m_stop = stop;
        }
        return false;
    }

    // Gives up the memory of a long value gathered across buffers (the text captured is gone then).
    void release() {
        if (m_spill.capacity() >= kLongValueBytes) {
            std::string().swap(m_spill);
        }
    }

private:
    // A value this long or longer is long: its room is not kept, and gathering it gives back what its
    // growth freed.
    static constexpr std::size_t kLongValueBytes = std::size_t{1} << 20;

    void gathered() {
        if (m_spill.size() >= kLongValueBytes) {
            give_back_freed_memory(m_spill.size());
        }
    }

    // Keeps bytes [from, to) of the buffer, the start of a value that runs past it, with room past
    // them for the padding.
    bool spill(std::size_t from, std::size_t to) {
        if (m_spill.size() + (to - from) > m_max_piece) {
            return fail(Stop::TooLarge);
        }
        reserve_padded(m_spill, m_spill.size() + (to - from));
        m_spill.append(m_buffer.get() + from, to - from);
        m_spilled = true;
        return true;
    }

    // The value that ends before the current byte, begun at `from` in this buffer or before it.
    bool take(std::size_t from, std::string_view& out) {
        if (m_spilled) {
            if (!spill(from, m_pos)) {
                return false;
            }
            out = m_spill;
            gathered();
            return true;
        }
        if (m_pos - from > m_max_piece) {
            return fail(Stop::TooLarge);
        }
        out = std::string_view(m_buffer.get() + from, m_pos - from);
        return true;
    }

    bool fill() {
        if (m_stop != Stop::None || m_end) {
            return false;
        }
        m_pos = 0;
        m_len = 0;
        try {
            m_len = m_stream.read(m_buffer.get(), kChunkBytes);
        } catch (const FileError& error) {
            m_reason = error.what();
            fail(Stop::Unreadable);
            return false;
        }
        if (m_len == 0) {
            m_end = true;
            return false;
        }
        return true;
    }

    ReadStream& m_stream;
    std::size_t m_max_piece;
    // Left uninitialised, as the line reader's: zeroing it cost more than reading a small file.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_end = false;
    Stop m_stop = Stop::None;
    std::string m_reason;
    // A value read across buffers.
    std::string m_spill;
    bool m_spilled = false;
};

// The key's text: a quoted text as written, or decoded when it holds escapes.
bool decode_key(std::string_view quoted, std::string& key) {
    if (quoted.find('\\') == std::string_view::npos) {
        key.assign(quoted.substr(1, quoted.size() - 2));
        return is_valid_utf8(key);
    }
    auto value = try_parse_outside_json(quoted);
    if (!value || !value->is_string()) {
        return false;
    }
    key = value->get<std::string>();
    return true;
}

// Reads the object; false when it is no JSON object.
bool scan_object(Scanner& scanner, std::string_view list_key, JsonObjectSink& sink) {
    if (scanner.peek() != '{') {
        return false;
    }
    const std::function<void()> release = [&scanner] { scanner.release(); };
    scanner.skip();
    std::string_view piece;
    std::string key;
    int next = scanner.peek();
    if (next == '}') {
        scanner.skip();
        return scanner.peek() == -1;
    }
    for (;;) {
        if (next != '"' || !scanner.capture(piece) || !decode_key(piece, key)) {
            return false;
        }
        if (scanner.peek() != ':') {
            return false;
        }
        scanner.skip();
        next = scanner.peek();
        if (next == -1) {
            return false;
        }
        if (key == list_key && next == '[') {
            scanner.skip();
            sink.list_start();
            next = scanner.peek();
            if (next == ']') {
                scanner.skip();
            } else {
                for (;;) {
                    if (next == -1 || !scanner.capture(piece) || !sink.padded_element(piece, release)) {
                        return false;
                    }
                    next = scanner.peek();
                    scanner.skip();
                    if (next == ']') {
                        break;
                    }
                    if (next != ',') {
                        return false;
                    }
                    next = scanner.peek();
                }
            }
        } else if (!scanner.capture(piece) || !sink.member(key, piece)) {
            return false;
        }
        next = scanner.peek();
        scanner.skip();
        if (next == '}') {
            return scanner.peek() == -1;
        }
        if (next != ',') {
            return false;
        }
        next = scanner.peek();
    }
}

}  // namespace

std::size_t json_value_end(std::string_view text, std::size_t from) {
    if (from >= text.size()) {
        return std::string_view::npos;
    }
    const char first = text[from];
    if (first == '{' || first == '[') {
        ContainerScan scan;
        return scan_container(text.data(), from, text.size(), scan);
    }
    if (first == '"') {
        for (std::size_t pos = from + 1; pos < text.size();) {
            pos += quote_or_backslash(text.data() + pos, text.size() - pos);
            if (pos >= text.size()) {
                break;
            }
            if (text[pos] == '"') {
                return pos + 1;
            }
            pos += 2;  // a backslash and the byte it escapes
        }
        return std::string_view::npos;
    }
    std::size_t pos = from;
    while (pos < text.size() && text[pos] != ',' && text[pos] != '}' && text[pos] != ']' && !is_json_space(text[pos])) {
        ++pos;
    }
    return pos;
}

std::optional<SessionError> stream_json_object(const FileSystem& fs, const std::string& path, std::string_view list_key,
                                               JsonObjectSink& sink, std::size_t max_piece_bytes) {
    std::unique_ptr<ReadStream> stream;
    try {
        stream = fs.open(path);
    } catch (const FileError& error) {
        return SessionError(SessionFailure::Unreadable, error.what());
    }
    Scanner scanner(*stream, max_piece_bytes);
    const bool read = scan_object(scanner, list_key, sink);
    switch (scanner.stop()) {
        case Stop::Unreadable:
            return SessionError(SessionFailure::Unreadable, scanner.reason());
        case Stop::TooLarge:
            return SessionError(SessionFailure::TooLarge,
                                "a member or element is larger than " + std::to_string(max_piece_bytes) + " bytes");
        case Stop::None:
        case Stop::Malformed:
            break;
    }
    if (!read) {
        return SessionError(SessionFailure::Malformed, "the text is no JSON object");
    }
    return std::nullopt;
}

}  // namespace tolv::sessions
