#include "core/json/json_scan.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any byte of `word` is zero (exact: no byte is reported that is not).
constexpr std::uint64_t zero_byte(std::uint64_t word) {
    return (word - kOnes) & ~word & kHighBits;
}

// Whether any byte of `word` needs a look inside a string: a control, the quote, the backslash or a
// byte past ASCII.
bool needs_look(std::uint64_t word) {
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
    return (below_space | zero_byte(word ^ (kOnes * '"')) | zero_byte(word ^ (kOnes * '\\')) | (word & kHighBits)) != 0;
}

// Bytes that a string's text holds as they are: visible ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainStringByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return plain;
}();

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_scan_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The four hex digits at `at`, or -1.
long hex_quad(std::string_view text, std::size_t at) {
    if (text.size() - at < 4 || at > text.size()) {
        return -1;
    }
    long code = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) {
            return -1;
        }
        code = code * 16 + digit;
    }
    return code;
}

// The double the library's parser makes of a number token: strtod with the decimal point of the
// current locale, as it does.
double token_double(std::string_view token) {
    std::array<char, 64> small{};
    std::string large;
    char* buffer = small.data();
    if (token.size() + 1 > small.size()) {
        large.assign(token);
        buffer = large.data();
    } else {
        std::memcpy(buffer, token.data(), token.size());
        buffer[token.size()] = '\0';
    }
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && point[0] != '\0' && point[0] != '.' && point[1] == '\0') {
        std::replace(buffer, buffer + token.size(), '.', point[0]);
    }
    return std::strtod(buffer, nullptr);
}

// Where the parts of a number token lie.
struct NumberParts {
    bool negative = false;
    std::string_view integer;   // the digits before any fraction
    std::string_view fraction;  // the digits after ".", if any
    bool has_fraction = false;
    bool has_exponent = false;
    bool exponent_negative = false;
    std::string_view exponent;  // its digits
};

// The digits at `at` (one at least), `at` moved past them; none when there is no digit there.
std::optional<std::string_view> digits_at(std::string_view text, std::size_t& at) {
    const std::size_t begin = at;
    while (at < text.size() && is_scan_digit(text[at])) {
        ++at;
    }
    if (at == begin) {
        return std::nullopt;
    }
    return text.substr(begin, at - begin);
}

// Reads the number at `pos` (JSON's grammar, which the library's lexer follows); npos when the text
// there is no number.
std::size_t read_number_parts(std::string_view text, std::size_t pos, NumberParts& parts) {
    std::size_t at = pos;
    if (at < text.size() && text[at] == '-') {
        parts.negative = true;
        ++at;
    }
    const std::size_t integer_begin = at;
    if (at >= text.size() || !is_scan_digit(text[at])) {
        return std::string_view::npos;
    }
    if (text[at] == '0') {
        ++at;
    } else {
        while (at < text.size() && is_scan_digit(text[at])) {
            ++at;
        }
    }
    parts.integer = text.substr(integer_begin, at - integer_begin);
    if (at < text.size() && text[at] == '.') {
        ++at;
        const auto fraction = digits_at(text, at);
        if (!fraction) {
            return std::string_view::npos;
        }
        parts.has_fraction = true;
        parts.fraction = *fraction;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            parts.exponent_negative = text[at] == '-';
            ++at;
        }
        const auto exponent = digits_at(text, at);
        if (!exponent) {
            return std::string_view::npos;
        }
        parts.has_exponent = true;
        parts.exponent = *exponent;
    }
    return at;
}

// The digits as an unsigned value; false when they do not fit 64 bits.
bool digits_value(std::string_view digits, std::uint64_t& value) {
    value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

JsonNumber number_of(std::string_view token, const NumberParts& parts) {
    JsonNumber number;
    if (!parts.has_fraction && !parts.has_exponent) {
        std::uint64_t magnitude = 0;
        if (digits_value(parts.integer, magnitude)) {
            if (!parts.negative) {
                number.kind = JsonNumber::Kind::Unsigned;
                number.unsigned_integer = magnitude;
                return number;
            }
            constexpr auto kMostNegative = static_cast<std::uint64_t>(INT64_MAX) + 1;
            if (magnitude <= kMostNegative) {
                number.kind = JsonNumber::Kind::Integer;
                number.integer = magnitude == kMostNegative ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
                return number;
            }
        }
    }
    number.kind = JsonNumber::Kind::Float;
    number.floating = token_double(token);
    return number;
}

// The decimal exponent of the number's first significant digit; none for zero.
std::optional<long long> leading_exponent(const NumberParts& parts) {
    long long lead = 0;
    if (parts.integer != "0") {
        lead = static_cast<long long>(parts.integer.size()) - 1;
    } else {
        const std::size_t first = parts.fraction.find_first_not_of('0');
        if (first == std::string_view::npos) {
            return std::nullopt;
        }
        lead = -static_cast<long long>(first) - 1;
    }
    long long exponent = 0;
    for (const char c : parts.exponent) {
        exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    return lead + (parts.exponent_negative ? -exponent : exponent);
}

// Below this decimal exponent of its first significant digit a number is finite as a double, from it
// on it is not; at the one between, its digits decide.
constexpr long long kFiniteBelow = 308;
constexpr long long kInfiniteFrom = 309;

// Whether the number is finite as a double (the library's parser refuses one that is not), decided
// from its digits where that is certain and by converting it where it is close.
bool finite_number(std::string_view token, const NumberParts& parts) {
    // Without an exponent, a number of at most kFiniteBelow integer digits is finite whatever its
    // fraction: nearly every number is decided here, before its first significant digit is looked for.
    if (!parts.has_exponent && parts.integer.size() <= static_cast<std::size_t>(kFiniteBelow)) {
        return true;
    }
    const std::optional<long long> lead = leading_exponent(parts);
    if (!lead || *lead < kFiniteBelow) {
        return true;
    }
    if (*lead >= kInfiniteFrom) {
        return false;
    }
    return std::isfinite(token_double(token));
}

constexpr std::size_t kSmallObjectKeys = 16;

// The keys of one open object, to tell whether it gives one twice: the first few as they are written,
// then as hashes of their decoded texts.
struct KeyRecord {
    struct Span {
        std::size_t begin;  // just past the opening quote
        std::size_t end;    // the closing quote
        bool escaped;
    };
    std::array<Span, kSmallObjectKeys> spans{};
    std::size_t count = 0;
    std::vector<std::uint32_t> hashes;
    bool repeated = false;
};

struct Frame {
    bool object = false;
    std::size_t begin = 0;  // the "{" or "["
    KeyRecord* keys = nullptr;
};

std::string decoded(std::string_view raw) {
    std::string text;
    decode_json_string_into(raw, text);
    return text;
}

std::uint32_t key_hash(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

// The escape at `pos` (its backslash): where the text goes on after it; npos when it is none.
std::size_t escape_end(std::string_view text, std::size_t pos) {
    if (pos + 1 >= text.size()) {
        return std::string_view::npos;
    }
    switch (text[pos + 1]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            return pos + 2;
        case 'u':
            break;
        default:
            return std::string_view::npos;
    }
    const long code = hex_quad(text, pos + 2);
    if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
        return std::string_view::npos;
    }
    if (code < 0xD800 || code > 0xDBFF) {
        return pos + 6;
    }
    if (pos + 8 > text.size() || text[pos + 6] != '\\' || text[pos + 7] != 'u') {
        return std::string_view::npos;
    }
    const long low = hex_quad(text, pos + 8);
    return low >= 0xDC00 && low <= 0xDFFF ? pos + 12 : std::string_view::npos;
}

// How many plain bytes of a string the scanner looks at in place, a word at a time, before it hands the
// rest of the run to skip_plain_string_bytes: keys, ids, dates and short texts end within them.
constexpr std::size_t kPlainRunInPlace = 4 * sizeof(std::uint64_t);

// Past the bytes at `pos` that a string holds as they are. Never inlined: the scanner calls it for a long
// run of such bytes, and on its own the loop keeps its word constants in registers, where inside the
// scanner the compiler has too few left and loads them again for every word (a sixth more a byte).
[[gnu::noinline]] std::size_t skip_plain_string_bytes(std::string_view text, std::size_t pos) {
    const char* data = text.data();
    const std::size_t size = text.size();
    while (size - pos >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + pos, sizeof word);
        if (needs_look(word)) {
            break;
        }
        pos += sizeof word;
    }
    while (pos < size && kPlainStringByte[static_cast<unsigned char>(data[pos])]) {
        ++pos;
    }
    return pos;
}

// Past the character of a string's text at `pos` that is neither a plain byte nor its closing quote: an
// escape or a character beyond ASCII; npos when it is neither (a control character, ill-formed UTF-8, an
// escape the grammar has not).
std::size_t string_character_end(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte == '\\') {
        return escape_end(text, pos);
    }
    if (byte < 0x20) {
        return std::string_view::npos;
    }
    std::size_t skip = 0;
    const std::size_t length = utf8_sequence_length(text, pos, skip);
    return length == 0 ? std::string_view::npos : pos + length;
}

class Scanner {
public:
    Scanner(std::string_view text, const JsonScan& scan) : m_text(text), m_scan(scan) {}

    // The value at `pos`; npos when the text there is not one (or an event said stop).
    std::size_t value(std::size_t pos) {
        std::vector<Frame> frames;
        while (true) {
            pos = skip_json_space(m_text, pos);
            if (pos >= m_text.size()) {
                return std::string_view::npos;
            }
            const char c = m_text[pos];
            bool done = true;  // a whole value was read
            if (c == '{' || c == '[') {
                if (frames.size() >= kMaxJsonDepth) {
                    return std::string_view::npos;
                }
                const bool object = c == '{';
                if (m_scan.events != nullptr && !(object ? m_scan.events->start_object() : m_scan.events->start_array())) {
                    return std::string_view::npos;
                }
                frames.push_back({object, pos, object ? open_keys(frames.size()) : nullptr});
                pos = skip_json_space(m_text, pos + 1);
                if (pos < m_text.size() && m_text[pos] == (object ? '}' : ']')) {
                    ++pos;
                    if (!close(frames)) {
                        return std::string_view::npos;
                    }
                } else if (object) {
                    pos = member_key(frames.back(), pos);
                    if (pos == std::string_view::npos) {
                        return pos;
                    }
                    done = false;
                } else {
                    done = false;
                }
            } else {
                pos = scalar(pos);
                if (pos == std::string_view::npos) {
                    return pos;
                }
            }
            // After a whole value: the next member or element, or the end of the containers it closes.
            while (done) {
                if (frames.empty()) {
                    return pos;
                }
                pos = skip_json_space(m_text, pos);
                if (pos >= m_text.size()) {
                    return std::string_view::npos;
                }
                Frame& top = frames.back();
                const char next = m_text[pos];
                if (next == ',') {
                    pos = skip_json_space(m_text, pos + 1);
                    if (top.object) {
                        pos = member_key(top, pos);
                        if (pos == std::string_view::npos) {
                            return pos;
                        }
                    }
                    done = false;
                } else if (next == (top.object ? '}' : ']')) {
                    ++pos;
                    if (!close(frames)) {
                        return std::string_view::npos;
                    }
                } else {
                    return std::string_view::npos;
                }
            }
        }
    }

private:
    // The record of keys for an object opened at `depth`, reused by the next object at that depth.
    KeyRecord* open_keys(std::size_t depth) {
        if (m_scan.repeated_key_objects == nullptr) {
            return nullptr;
        }
        while (m_keys.size() <= depth) {
            m_keys.push_back(std::make_unique<KeyRecord>());
        }
        KeyRecord& keys = *m_keys[depth];
        keys.count = 0;
        keys.hashes.clear();
        keys.repeated = false;
        return &keys;
    }

    bool close(std::vector<Frame>& frames) {
        const Frame frame = frames.back();
        frames.pop_back();
        if (frame.keys != nullptr && (frame.keys->repeated || hashes_repeat(*frame.keys, frame.begin))) {
            record_repeated(frame.begin);
        }
        if (m_scan.events == nullptr) {
            return true;
        }
        return frame.object ? m_scan.events->end_object() : m_scan.events->end_array();
    }

    // Objects are closed inner first: their offsets are put in order at the end.
    void record_repeated(std::size_t begin) {
        auto& offsets = *m_scan.repeated_key_objects;
        offsets.insert(std::upper_bound(offsets.begin(), offsets.end(), begin), begin);
    }

    // Whether two of the hashed keys are the same text (a shared hash alone proves nothing: the object
    // is read again for the keys of the hashes that repeat).
    bool hashes_repeat(KeyRecord& keys, std::size_t object_begin) {
        if (keys.hashes.size() < 2) {
            return false;
        }
        std::sort(keys.hashes.begin(), keys.hashes.end());
        std::vector<std::uint32_t> shared;
        for (std::size_t i = 1; i < keys.hashes.size(); ++i) {
            if (keys.hashes[i] == keys.hashes[i - 1] && (shared.empty() || shared.back() != keys.hashes[i])) {
                shared.push_back(keys.hashes[i]);
            }
        }
        if (shared.empty()) {
            return false;
        }
        std::vector<std::pair<std::uint32_t, std::string>> candidates;
        std::size_t pos = skip_json_space(m_text, object_begin + 1);
        while (m_text[pos] == '"') {
            const std::size_t end = skip_json_value(m_text, pos);
            std::string key = decoded(m_text.substr(pos + 1, end - pos - 2));
            const std::uint32_t hash = key_hash(key);
            if (std::binary_search(shared.begin(), shared.end(), hash)) {
                candidates.emplace_back(hash, std::move(key));
            }
            pos = skip_json_value(m_text, skip_json_space(m_text, skip_json_space(m_text, end) + 1));
            pos = skip_json_space(m_text, pos);
            if (m_text[pos] != ',') {
                break;
            }
            pos = skip_json_space(m_text, pos + 1);
        }
        std::sort(candidates.begin(), candidates.end());
        return std::adjacent_find(candidates.begin(), candidates.end()) != candidates.end();
    }

    void note_key(KeyRecord& keys, std::size_t begin, std::size_t end, bool escaped) {
        const std::string_view raw = m_text.substr(begin, end - begin);
        if (keys.count < kSmallObjectKeys) {
            for (std::size_t i = 0; i < keys.count && !keys.repeated; ++i) {
                const auto& other = keys.spans[i];
                const std::string_view other_raw = m_text.substr(other.begin, other.end - other.begin);
                keys.repeated = !escaped && !other.escaped ? raw == other_raw : decoded(raw) == decoded(other_raw);
            }
            keys.spans[keys.count++] = {begin, end, escaped};
            return;
        }
        if (keys.count == kSmallObjectKeys) {
            for (const auto& span : keys.spans) {
                const std::string_view span_raw = m_text.substr(span.begin, span.end - span.begin);
                keys.hashes.push_back(span.escaped ? key_hash(decoded(span_raw)) : key_hash(span_raw));
            }
        }
        ++keys.count;
        keys.hashes.push_back(escaped ? key_hash(decoded(raw)) : key_hash(raw));
    }

    // A member's key and its colon at `pos`; where its value begins.
    std::size_t member_key(Frame& frame, std::size_t pos) {
        if (pos >= m_text.size() || m_text[pos] != '"') {
            return std::string_view::npos;
        }
        bool escaped = false;
        const std::size_t end = string(pos + 1, escaped, true);
        if (end == std::string_view::npos) {
            return end;
        }
        if (frame.keys != nullptr) {
            note_key(*frame.keys, pos + 1, end, escaped);
        }
        pos = skip_json_space(m_text, end + 1);
        if (pos >= m_text.size() || m_text[pos] != ':') {
            return std::string_view::npos;
        }
        return pos + 1;
    }

    std::size_t scalar(std::size_t pos) {
        JsonEvents* events = m_scan.events;
        const char c = m_text[pos];
        if (c == '"') {
            bool escaped = false;
            const std::size_t end = string(pos + 1, escaped, false);
            return end == std::string_view::npos ? end : end + 1;
        }
        const auto literal = [&](std::string_view word) { return m_text.substr(pos, word.size()) == word; };
        if (c == 't' && literal("true")) {
            return events == nullptr || events->boolean(true) ? pos + 4 : std::string_view::npos;
        }
        if (c == 'f' && literal("false")) {
            return events == nullptr || events->boolean(false) ? pos + 5 : std::string_view::npos;
        }
        if (c == 'n' && literal("null")) {
            return events == nullptr || events->null() ? pos + 4 : std::string_view::npos;
        }
        NumberParts parts;
        const std::size_t end = read_number_parts(m_text, pos, parts);
        if (end == std::string_view::npos) {
            return end;
        }
        const std::string_view token = m_text.substr(pos, end - pos);
        if (events == nullptr) {
            return finite_number(token, parts) ? end : std::string_view::npos;
        }
        const JsonNumber number = number_of(token, parts);
        bool go_on = false;
        switch (number.kind) {
            case JsonNumber::Kind::Integer: go_on = events->integer(number.integer); break;
            case JsonNumber::Kind::Unsigned: go_on = events->unsigned_integer(number.unsigned_integer); break;
            case JsonNumber::Kind::Float: go_on = std::isfinite(number.floating) && events->floating(number.floating); break;
        }
        return go_on ? end : std::string_view::npos;
    }

    // The string whose text starts at `pos` (past its opening quote): where its closing quote is,
    // handing it to the events as a key or a value.
    std::size_t string(std::size_t pos, bool& escaped, bool is_key) {
        const std::size_t begin = pos;
        // Written out in place rather than through skip_plain_string_bytes and string_character_end, which
        // the reason scanner shares: every string of every text comes through this loop, and through the
        // helpers the compiler lays it out looser (a few instructions more a string, a call more a
        // character past ASCII). A run of plain bytes longer than kPlainRunInPlace goes on in the helper,
        // whose loop costs less a word than one written out here: one call for a long run.
        const char* data = m_text.data();
        const std::size_t size = m_text.size();
        while (true) {
            std::uint64_t word = 0;
            const bool word_left = size - pos >= sizeof word;
            if (word_left) {
                std::memcpy(&word, data + pos, sizeof word);
            }
            if (word_left && !needs_look(word)) {
                // A run of a word at least. A word is read at `pos` while `pos` is below `words_end`.
                const std::size_t words_end = size - sizeof word + 1;
                const std::size_t in_place_end = std::min(words_end, pos + kPlainRunInPlace);
                pos += sizeof word;
                while (pos < in_place_end) {
                    std::memcpy(&word, data + pos, sizeof word);
                    if (needs_look(word)) {
                        break;
                    }
                    pos += sizeof word;
                }
                if (pos >= in_place_end && pos < words_end) {
                    pos = skip_plain_string_bytes(m_text, pos);
                }
            }
            while (pos < size && kPlainStringByte[static_cast<unsigned char>(data[pos])]) {
                ++pos;
            }
            if (pos >= size) {
                return std::string_view::npos;
            }
            const auto byte = static_cast<unsigned char>(data[pos]);
            if (byte == '"') {
                break;
            }
            if (byte == '\\') {
                escaped = true;
                pos = escape_end(m_text, pos);
                if (pos == std::string_view::npos) {
                    return pos;
                }
                continue;
            }
            if (byte < 0x20) {
                return std::string_view::npos;
            }
            std::size_t skip = 0;
            const std::size_t length = utf8_sequence_length(m_text, pos, skip);
            if (length == 0) {
                return std::string_view::npos;
            }
            pos += length;
        }
        if (m_scan.events != nullptr) {
            const std::string_view raw = m_text.substr(begin, pos - begin);
            switch (m_scan.events->upcoming_string(raw.size(), is_key)) {
                case JsonEvents::Upcoming::Decode: break;
                case JsonEvents::Upcoming::Pass: return pos;
                case JsonEvents::Upcoming::Stop: return std::string_view::npos;
            }
            m_value.clear();
            if (escaped) {
                decode_json_string_into(raw, m_value);
            } else {
                m_value.assign(raw);
            }
            if (!(is_key ? m_scan.events->key(m_value) : m_scan.events->string(m_value))) {
                return std::string_view::npos;
            }
        }
        return pos;
    }

    std::string_view m_text;
    const JsonScan& m_scan;
    std::string m_value;
    std::vector<std::unique_ptr<KeyRecord>> m_keys;
};

// Where the string whose text starts at `pos` ends (past its closing quote), in an accepted text.
std::size_t skip_string(std::string_view text, std::size_t pos) {
    const char* data = text.data();
    while (true) {
        const void* quote = std::memchr(data + pos, '"', text.size() - pos);
        const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
        std::size_t backslashes = 0;
        while (data[at - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return at + 1;
        }
        pos = at + 1;
    }
}


// Bytes kept on either side of a stretch the library's parser is spared: its message quotes the end of
// what it read last (the reader keeps 40 characters of it), and it reads a byte past a number.
constexpr std::size_t kKeptAround = 256;
// A shorter stretch is read all the same: sparing it would save less than its entry costs.
constexpr std::size_t kLeastSkipped = 4096;

// The places a text may be cut at, as they are met (ranges of them, each place of a range one), kept
// so far as the latest place a margin before some later end can still be asked for.
class CutPlaces {
public:
    void add(std::size_t first, std::size_t last) {
        m_ranges.push_back({first, last});
        // Every end asked for lies at or past this range, so a range wholly before one that starts a
        // margin behind it is never the answer.
        while (m_ranges.size() >= 2 && m_ranges[1].first + kKeptAround <= last) {
            m_ranges.pop_front();
        }
    }

    // The latest place a margin before `end` (npos when there is none).
    std::size_t latest_before(std::size_t end) const {
        if (end < kKeptAround) {
            return std::string_view::npos;
        }
        const std::size_t bound = end - kKeptAround;
        for (auto range = m_ranges.rbegin(); range != m_ranges.rend(); ++range) {
            if (range->first <= bound) {
                return std::min(range->last, bound);
            }
        }
        return std::string_view::npos;
    }

    void clear() { m_ranges.clear(); }

private:
    struct Range {
        std::size_t first;
        std::size_t last;
    };
    std::deque<Range> m_ranges;
};

// Reads a text as far as it is JSON, as the library's grammar has it (the depth bound and finite numbers
// included), and notes the stretches that leave the parser where it was: the inside of a string from
// its opening quote, a run of white space, the elements of an array from after one comma to after a
// later one, and the middle of a long run of a number's digits. It stops at the first byte that is no
// JSON (past a number too large, which the parser reads whole); every stretch ends a margin before the
// place it stops at, or before the end of the string, number or array it lies in.
class StretchFinder {
public:
    explicit StretchFinder(std::string_view text) : m_text(text) {}

    std::vector<JsonStretch> find() {
        if (!m_text.empty() && static_cast<unsigned char>(m_text[0]) == 0xEF) {
            if (m_text.substr(0, 3) != "\xEF\xBB\xBF") {
                return {};
            }
            m_pos = 3;
        }
        if (value()) {
            space();
        }
        while (!m_frames.empty()) {
            close(m_pos);
        }
        return merged();
    }

private:
    struct Frame {
        bool object = false;
        std::size_t first_comma = std::string_view::npos;  // just past it
        CutPlaces commas;                                  // places just past the commas of an array
    };

    // Whether the value at the reading place is JSON, the place moved past it; false where it is not.
    bool value() {
        while (true) {
            space();
            if (m_pos >= m_text.size()) {
                return false;
            }
            const char c = m_text[m_pos];
            bool done = true;
            if (c == '{' || c == '[') {
                if (m_frames.size() >= kMaxJsonDepth) {
                    return false;
                }
                const bool object = c == '{';
                m_frames.emplace_back().object = object;
                ++m_pos;
                space();
                if (m_pos < m_text.size() && m_text[m_pos] == (object ? '}' : ']')) {
                    close(m_pos++);
                } else if (object) {
                    if (!key()) {
                        return false;
                    }
                    done = false;
                } else {
                    done = false;
                }
            } else if (!scalar()) {
                return false;
            }
            while (done) {
                if (m_frames.empty()) {
                    return true;
                }
                space();
                if (m_pos >= m_text.size()) {
                    return false;
                }
                Frame& top = m_frames.back();
                const char next = m_text[m_pos];
                if (next == ',') {
                    ++m_pos;
                    if (top.object) {
                        space();
                        if (!key()) {
                            return false;
                        }
                    } else {
                        if (top.first_comma == std::string_view::npos) {
                            top.first_comma = m_pos;
                        }
                        top.commas.add(m_pos, m_pos);
                    }
                    done = false;
                } else if (next == (top.object ? '}' : ']')) {
                    close(m_pos++);
                } else {
                    return false;
                }
            }
        }
    }

    // The innermost open container, ending at `end`: the elements between its commas, a margin before.
    void close(std::size_t end) {
        const Frame& frame = m_frames.back();
        if (!frame.object && frame.first_comma != std::string_view::npos) {
            note(frame.first_comma, frame.commas.latest_before(end));
        }
        m_frames.pop_back();
    }

    bool key() {
        if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !string()) {
            return false;
        }
        space();
        if (m_pos >= m_text.size() || m_text[m_pos] != ':') {
            return false;
        }
        ++m_pos;
        return true;
    }

    bool scalar() {
        const char c = m_text[m_pos];
        if (c == '"') {
            return string();
        }
        for (const std::string_view word :
             {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (c == word[0]) {
                if (m_text.substr(m_pos, word.size()) != word) {
                    return false;
                }
                m_pos += word.size();
                return true;
            }
        }
        NumberParts parts;
        const std::size_t end = read_number_parts(m_text, m_pos, parts);
        if (end == std::string_view::npos) {
            return false;
        }
        digits(parts);
        // A number the parser refuses as too large is read whole before it is refused.
        const bool finite = finite_number(m_text.substr(m_pos, end - m_pos), parts);
        m_pos = end;
        return finite;
    }

    // The middle of a long run of a number's digits, where the number stays finite, or not, without it
    // (only its value, never its kind, makes the parser's answer).
    void digits(const NumberParts& parts) {
        const std::optional<long long> lead = leading_exponent(parts);
        const auto place = [&](std::string_view run) { return static_cast<std::size_t>(run.data() - m_text.data()); };
        const auto note_middle = [&](std::size_t begin, std::size_t end) {
            if (end >= begin + 2 * kKeptAround) {
                note(begin + kKeptAround, end - kKeptAround);
            }
        };
        if (parts.integer.size() > 2 * kKeptAround) {
            const auto dropped = static_cast<long long>(parts.integer.size() - 2 * kKeptAround);
            if (lead && (*lead < kFiniteBelow || *lead - dropped >= kInfiniteFrom)) {
                note_middle(place(parts.integer), place(parts.integer) + parts.integer.size());
            }
        }
        if (parts.fraction.size() > 2 * kKeptAround && (!lead || *lead != kFiniteBelow)) {
            // Past the first significant digit the digits leave the exponent as it is.
            const std::size_t significant = parts.integer != "0" ? 0 : parts.fraction.find_first_not_of('0');
            const std::size_t from = significant == std::string_view::npos ? 0 : significant + 1;
            note_middle(place(parts.fraction) + from, place(parts.fraction) + parts.fraction.size());
        }
    }

    // The string whose opening quote is at the reading place: its text from that quote on, a margin
    // before where it ends (its closing quote, or the fault that ends it).
    bool string() {
        const std::size_t begin = ++m_pos;
        m_places.clear();
        bool closed = false;
        while (true) {
            const std::size_t run = m_pos;
            m_pos = skip_plain_string_bytes(m_text, m_pos);
            m_places.add(run, m_pos);
            if (m_pos >= m_text.size()) {
                break;
            }
            if (m_text[m_pos] == '"') {
                closed = true;
                break;
            }
            const std::size_t next = string_character_end(m_text, m_pos);
            if (next == std::string_view::npos) {
                break;
            }
            m_pos = next;
        }
        note(begin, m_places.latest_before(m_pos));
        m_pos += closed ? 1 : 0;
        return closed;
    }

    void space() {
        const std::size_t begin = m_pos;
        m_pos = skip_json_space(m_text, m_pos);
        if (m_pos - begin >= 2 * kKeptAround) {
            note(begin + kKeptAround, m_pos - kKeptAround);
        }
    }

    void note(std::size_t begin, std::size_t end) {
        if (end != std::string_view::npos && end >= begin + kLeastSkipped) {
            m_stretches.push_back({begin, end});
        }
    }

    // In order, a stretch that lies in another (a string in an array's elements) left to the other.
    std::vector<JsonStretch> merged() {
        std::sort(m_stretches.begin(), m_stretches.end(),
                  [](const JsonStretch& a, const JsonStretch& b) { return a.begin < b.begin; });
        std::vector<JsonStretch> kept;
        for (const JsonStretch& stretch : m_stretches) {
            if (kept.empty() || stretch.begin >= kept.back().end) {
                kept.push_back(stretch);
            }
        }
        return kept;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::vector<Frame> m_frames;
    CutPlaces m_places;  // of the string being read
    std::vector<JsonStretch> m_stretches;
};
}  // namespace

bool scan_json_text(std::string_view text, const JsonScan& scan) {
    std::size_t pos = 0;
    if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) {
        if (text.substr(0, 3) != "\xEF\xBB\xBF") {
            return false;
        }
        pos = 3;
    }
    Scanner scanner(text, scan);
    pos = scanner.value(pos);
    return pos != std::string_view::npos && skip_json_space(text, pos) == text.size();
}

std::size_t scan_json_value_at(std::string_view text, std::size_t pos, JsonEvents& events) {
    const JsonScan scan{&events, nullptr};
    Scanner scanner(text, scan);
    return scanner.value(pos);
}

std::size_t skip_json_space(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_space(text[pos])) {
        ++pos;
    }
    return pos;
}

std::size_t skip_json_value(std::string_view text, std::size_t pos) {
    const char c = text[pos];
    if (c == '"') {
        return skip_string(text, pos + 1);
    }
    if (c != '{' && c != '[') {
        while (pos < text.size() && text[pos] != ',' && text[pos] != ']' && text[pos] != '}' && !is_space(text[pos])) {
            ++pos;
        }
        return pos;
    }
    std::size_t depth = 0;
    while (true) {
        const char at = text[pos];
        if (at == '"') {
            pos = skip_string(text, pos + 1);
            continue;
        }
        if (at == '{' || at == '[') {
            ++depth;
        } else if (at == '}' || at == ']') {
            if (--depth == 0) {
                return pos + 1;
            }
        }
        ++pos;
    }
}

JsonNumber read_json_number(std::string_view token) {
    NumberParts parts;
    read_number_parts(token, 0, parts);
    return number_of(token, parts);
}

std::vector<JsonStretch> json_stretches_to_skip(std::string_view text) {
    return StretchFinder(text).find();
}

void decode_json_string(std::string_view raw, const std::function<void(std::string_view)>& sink) {
    std::size_t run = 0;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const void* found = std::memchr(raw.data() + pos, '\\', raw.size() - pos);
        if (found == nullptr) {
            break;
        }
        pos = static_cast<std::size_t>(static_cast<const char*>(found) - raw.data());
        if (pos > run) {
            sink(raw.substr(run, pos - run));
        }
        const char escaped = raw[pos + 1];
        pos += 2;
        switch (escaped) {
            case '"': sink("\""); break;
            case '\\': sink("\\"); break;
            case '/': sink("/"); break;
            case 'b': sink("\b"); break;
            case 'f': sink("\f"); break;
            case 'n': sink("\n"); break;
            case 'r': sink("\r"); break;
            case 't': sink("\t"); break;
            default: {
                auto code = static_cast<char32_t>(hex_quad(raw, pos));
                pos += 4;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    const auto low = static_cast<char32_t>(hex_quad(raw, pos + 2));
                    pos += 6;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                std::string character;
                append_utf8(character, code);
                sink(character);
            }
        }
        run = pos;
    }
    if (run < raw.size()) {
        sink(raw.substr(run));
    }
}

void decode_json_string_into(std::string_view raw, std::string& out) {
    out.reserve(out.size() + raw.size());
    decode_json_string(raw, [&out](std::string_view piece) { out.append(piece); });
}

}  // namespace tolv
