#include "core/json/bounded_json.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

using Member = std::pair<std::string, Json>;

// Below this many members a repeated key is looked for pair by pair; above, through a sorted index.
constexpr std::size_t kPairwiseKeyCheck = 16;

bool has_repeated_key(const std::vector<Member>& members) {
    if (members.size() <= kPairwiseKeyCheck) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            for (std::size_t j = i + 1; j < members.size(); ++j) {
                if (members[i].first == members[j].first) {
                    return true;
                }
            }
        }
        return false;
    }
    std::vector<const std::string*> keys;
    keys.reserve(members.size());
    for (const auto& member : members) {
        keys.push_back(&member.first);
    }
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    return std::adjacent_find(keys.begin(), keys.end(),
                              [](const std::string* a, const std::string* b) { return *a == *b; }) != keys.end();
}

// A key given twice keeps its first place and takes its last value, as a map filled member by member
// would have it.
void merge_repeated_keys(std::vector<Member>& members) {
    if (members.size() < 2 || !has_repeated_key(members)) {
        return;
    }
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    std::vector<bool> keep(members.size(), true);
    for (std::size_t run = 0; run < order.size();) {
        std::size_t end = run + 1;
        while (end < order.size() && members[order[end]].first == members[order[run]].first) {
            ++end;
        }
        if (end - run > 1) {
            members[order[run]].second = std::move(members[order[end - 1]].second);
            for (std::size_t later = run + 1; later < end; ++later) {
                keep[order[later]] = false;
            }
        }
        run = end;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (keep[i]) {
            if (kept != i) {
                members[kept] = std::move(members[i]);
            }
            ++kept;
        }
    }
    members.resize(kept);
}

// The parser quotes the text it last read, which can be the whole of a long string: only its end,
// where the fault is, is kept.
constexpr std::size_t kQuotedCharacters = 40;

std::string cut_parser_message(std::string message) {
    static constexpr std::string_view kLastRead = "last read: '";
    const std::size_t at = message.find(kLastRead);
    if (at == std::string::npos) {
        return message;
    }
    const std::size_t begin = at + kLastRead.size();
    std::size_t end = message.rfind('\'');
    if (end == std::string::npos || end < begin) {
        end = message.size();
    }
    // Counted in characters, starting on a character's first byte.
    std::size_t cut = end;
    for (std::size_t seen = 0; cut > begin && seen < kQuotedCharacters; ++seen) {
        --cut;
        while (cut > begin && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) {
            --cut;
        }
    }
    if (cut == begin) {
        return message;
    }
    return message.substr(0, begin) + "..." + message.substr(cut);
}

bool is_listed(std::span<const std::string_view> keys, std::string_view key) {
    return keys.empty() || std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Strings at least this long as written are decoded here, not by the library's lexer: it holds a
// string three times while reading it (the text, the decoded copy and the raw bytes it keeps for its
// messages, the last two grown by doubling), so one 150 MB string in a reply cost four times its size.
constexpr std::size_t kLongString = std::size_t{1} << 20;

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
long hex_quad(std::string_view raw, std::size_t at) {
    if (at + 4 > raw.size()) {
        return -1;
    }
    long code = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hex_digit(raw[i]);
        if (digit < 0) {
            return -1;
        }
        code = code * 16 + digit;
    }
    return code;
}

// The decoded text of a JSON string written as `raw` (between its quotes); false for anything the
// library would refuse (a control character, a bad escape, a lone surrogate, bytes that are not
// UTF-8), whose message is then the library's own.
bool decode_json_string(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    std::size_t at = 0;
    while (at < raw.size()) {
        std::size_t plain = at;
        bool ascii = true;
        while (plain < raw.size() && raw[plain] != '\\') {
            const auto byte = static_cast<unsigned char>(raw[plain]);
            if (byte < 0x20) {
                return false;
            }
            ascii = ascii && byte < 0x80;
            ++plain;
        }
        const std::string_view run = raw.substr(at, plain - at);
        if (!ascii && !is_valid_utf8(run)) {
            return false;
        }
        out.append(run);
        if (plain == raw.size()) {
            break;
        }
        if (plain + 1 >= raw.size()) {
            return false;
        }
        const char escaped = raw[plain + 1];
        at = plain + 2;
        switch (escaped) {
            case '"': out += '"'; continue;
            case '\\': out += '\\'; continue;
            case '/': out += '/'; continue;
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            case 'n': out += '\n'; continue;
            case 'r': out += '\r'; continue;
            case 't': out += '\t'; continue;
            case 'u': break;
            default: return false;
        }
        long code = hex_quad(raw, at);
        at += 4;
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (at + 2 > raw.size() || raw[at] != '\\' || raw[at + 1] != 'u') {
                return false;
            }
            const long low = hex_quad(raw, at + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            at += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, static_cast<char32_t>(code));
    }
    return true;
}

// The long strings of a text, each decoded, and where the parser stands in reading them.
struct LongStrings {
    struct Span {
        std::size_t begin;  // the opening quote
        std::size_t end;    // just past the closing quote
    };
    std::vector<Span> spans;
    std::vector<std::string> decoded;
    std::size_t handed = 0;  // the next decoded string to hand over
    bool pending = false;    // the lexer has just read a stand-in
};

// Every string of `text` written with at least `kLongString` bytes that decodes. In JSON every quote
// outside a string opens one; in a text that is no JSON the spans may be wrong, and the parse fails
// and is read again without them.
LongStrings find_long_strings(std::string_view text) {
    LongStrings found;
    const char* data = text.data();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const void* open_at = std::memchr(data + pos, '"', text.size() - pos);
        if (open_at == nullptr) {
            break;
        }
        const std::size_t open = static_cast<std::size_t>(static_cast<const char*>(open_at) - data);
        std::size_t close = std::string_view::npos;
        for (std::size_t at = open + 1; at < text.size();) {
            const void* quote = std::memchr(data + at, '"', text.size() - at);
            if (quote == nullptr) {
                break;
            }
            const std::size_t candidate = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
            std::size_t backslashes = 0;
            while (candidate - backslashes > open + 1 && data[candidate - 1 - backslashes] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                close = candidate;
                break;
            }
            at = candidate + 1;
        }
        if (close == std::string_view::npos) {
            break;
        }
        if (close - open - 1 >= kLongString) {
            std::string decoded;
            if (decode_json_string(text.substr(open + 1, close - open - 1), decoded)) {
                found.spans.push_back({open, close + 1});
                found.decoded.push_back(std::move(decoded));
            }
        }
        pos = close + 1;
    }
    return found;
}

// The text as the lexer reads it: each long string replaced by an empty one, a stand-in whose decoded
// text the builder takes when the lexer hands it the string.
class StandInText {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    StandInText() = default;
    StandInText(std::string_view text, LongStrings* longs, std::size_t pos) : m_text(text), m_longs(longs), m_pos(pos) {
        enter();
    }

    reference operator*() const { return m_stand_in != 0 ? kQuote : m_text[m_pos]; }
    StandInText& operator++() {
        if (m_stand_in == 1) {
            m_stand_in = 2;
        } else if (m_stand_in == 2) {
            m_stand_in = 0;
            m_longs->pending = true;
            m_pos = m_longs->spans[m_next].end;
            ++m_next;
            enter();
        } else {
            ++m_pos;
            enter();
        }
        return *this;
    }
    StandInText operator++(int) {
        StandInText before = *this;
        ++*this;
        return before;
    }
    bool operator==(const StandInText& other) const { return m_pos == other.m_pos && m_stand_in == other.m_stand_in; }

private:
    static constexpr char kQuote = '"';

    void enter() {
        if (m_longs != nullptr && m_next < m_longs->spans.size() && m_pos == m_longs->spans[m_next].begin) {
            m_stand_in = 1;
        }
    }

    std::string_view m_text;
    LongStrings* m_longs = nullptr;
    std::size_t m_pos = 0;
    std::size_t m_next = 0;  // the next span
    int m_stand_in = 0;      // 1 or 2: on the stand-in's first or second quote
};

// Builds the value from the parser's events on a stack of its own: no recursion, and a level past
// the bound stops the parse. Members of an object are gathered with keys that move cheaply and put
// into the object once, at its end: growing an object member by member would copy every member
// already in it (their move is not noexcept) and look each new key up linearly.
//
// With a selection, a value nobody reads is skipped: its levels are counted (the depth bound holds
// for it too) and nothing of it is built.
class BoundedBuilder final : public nlohmann::json_sax<Json> {
public:
    // `root_members`, when given, receives the root object's members as written.
    BoundedBuilder(Json* root_members, const JsonSelection* selection, LongStrings* longs = nullptr)
        : m_root_members(root_members), m_selection(selection), m_longs(longs) {}

    // Builds nothing: the parse only checks the text (and finds the reason it is no JSON).
    struct CheckOnly {};
    explicit BoundedBuilder(CheckOnly) : m_root_members(nullptr), m_selection(nullptr), m_check_only(true) {}
    BoundedBuilder(const BoundedBuilder&) = delete;
    BoundedBuilder& operator=(const BoundedBuilder&) = delete;
    ~BoundedBuilder() override {
        // A parse that failed (memory may have run out) leaves a partial tree behind.
        for (auto& frame : m_frames) {
            release_json(frame.array);
            for (auto& member : frame.members) {
                release_json(member.second);
            }
        }
        release_json(m_root);
    }

    bool null() override { return skip_scalar() || add(Json(nullptr)); }
    bool boolean(bool value) override { return skip_scalar() || add(Json(value)); }
    bool number_integer(number_integer_t value) override { return skip_scalar() || add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return skip_scalar() || add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return skip_scalar() || add(Json(value)); }
    bool string(string_t& value) override {
        take_stand_in(value);
        return skip_scalar() || add(Json(std::move(value)));
    }
    bool binary(binary_t& value) override { return skip_scalar() || add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& value) override {
        take_stand_in(value);
        if (m_skipped_levels > 0) {
            return true;
        }
        Frame& top = m_frames.back();
        if (m_selection != nullptr) {
            if (top.role == Role::Root) {
                m_skip_next = !is_listed(m_selection->root_keys, value) && value != m_selection->list_key;
            } else if (top.role == Role::Element) {
                m_skip_next = !is_listed(m_selection->element_keys, value);
            }
        }
        top.key = std::move(value);
        return true;
    }
    bool end_object() override {
        if (m_skipped_levels > 0) {
            --m_skipped_levels;
            return true;
        }
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        if (m_frames.empty() && m_root_members != nullptr) {
            for (const auto& [name, value] : frame.members) {
                m_root_members->push_back(Json::array({name, value}));
            }
        }
        merge_repeated_keys(frame.members);
        Json object(Json::value_t::object);
        auto& map = object.get_ref<Json::object_t&>();
        map.reserve(frame.members.size());
        for (auto& [name, value] : frame.members) {
            map.emplace_back(std::move(name), std::move(value));
        }
        return add(std::move(object));
    }

    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override {
        if (m_skipped_levels > 0) {
            --m_skipped_levels;
            return true;
        }
        Json array = std::move(m_frames.back().array);
        m_frames.pop_back();
        return add(std::move(array));
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        m_failure = cut_parser_message(error.what());
        return false;
    }

    // The value, or the reason there is none.
    Json take() { return std::move(m_root); }
    const std::string& failure() const { return m_failure; }

private:
    enum class Role { Other, Root, List, Element };

    struct Frame {
        bool is_object = false;
        Role role = Role::Other;
        Json array;
        std::vector<Member> members;
        std::string key;
    };

    // True when the next value is not to be built: a member left out of the selection, or an element
    // after the list was closed.
    bool skipping_next() const {
        return m_skip_next || (m_list_closed && !m_frames.empty() && m_frames.back().role == Role::List);
    }

    // The decoded text of the long string the lexer just read in its place.
    void take_stand_in(string_t& value) {
        if (m_longs != nullptr && m_longs->pending) {
            m_longs->pending = false;
            value = std::move(m_longs->decoded[m_longs->handed++]);
        }
    }

    bool skip_scalar() {
        if (m_check_only || m_skipped_levels > 0) {
            return true;
        }
        if (skipping_next()) {
            m_skip_next = false;
            return true;
        }
        return false;
    }

    bool open(bool is_object) {
        if (m_frames.size() + m_skipped_levels >= kMaxJsonDepth) {
            m_failure = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        if (m_check_only || m_skipped_levels > 0 || skipping_next()) {
            m_skip_next = false;
            ++m_skipped_levels;
            return true;
        }
        Role role = Role::Other;
        if (m_selection != nullptr) {
            if (m_frames.empty()) {
                role = is_object ? Role::Root : Role::Other;
            } else if (m_frames.size() == 1 && m_frames.back().role == Role::Root && !is_object &&
                       m_frames.back().key == m_selection->list_key && m_selection->on_element) {
                role = Role::List;
            } else if (m_frames.back().role == Role::List && is_object) {
                role = Role::Element;
            }
        }
        Frame& frame = m_frames.emplace_back();
        frame.is_object = is_object;
        frame.role = role;
        if (!is_object) {
            frame.array = Json::array();
        }
        return true;
    }

    bool add(Json&& value) {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame& top = m_frames.back();
        if (top.role == Role::List) {
            if (!m_selection->on_element(std::move(value))) {
                m_list_closed = true;
            }
            release_json(value);
        } else if (top.is_object) {
            top.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.array.get_ref<Json::array_t&>().push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> m_frames;
    Json* m_root_members;
    const JsonSelection* m_selection;
    LongStrings* m_longs = nullptr;
    bool m_check_only = false;
    Json m_root;
    std::string m_failure;
    std::size_t m_skipped_levels = 0;
    bool m_skip_next = false;
    bool m_list_closed = false;
};

// The value, or none with `failure` set.
std::optional<Json> build(std::string_view text, std::string& failure, Json* root_members = nullptr,
                          const JsonSelection* selection = nullptr) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        failure = "JSON text holds a NUL byte at byte " + std::to_string(nul);
        return std::nullopt;
    }
    LongStrings longs = find_long_strings(text);
    if (longs.spans.empty()) {
        BoundedBuilder builder(root_members, selection);
        if (Json::sax_parse(text, &builder)) {
            return builder.take();
        }
        failure = builder.failure().empty() ? std::string("invalid JSON") : builder.failure();
        return std::nullopt;
    }
    {
        BoundedBuilder builder(root_members, selection, &longs);
        if (Json::sax_parse(StandInText(text, &longs, 0), StandInText(text, &longs, text.size()), &builder)) {
            return builder.take();
        }
    }
    // The stand-ins shift the positions a message gives: the reason is found again in the text as it
    // was written, building nothing.
    longs = LongStrings();
    BoundedBuilder checker(BoundedBuilder::CheckOnly{});
    Json::sax_parse(text, &checker);
    failure = checker.failure().empty() ? std::string("invalid JSON") : checker.failure();
    return std::nullopt;
}

}  // namespace

Json parse_outside_json(std::string_view text) {
    std::string failure;
    auto value = build(text, failure);
    if (!value) {
        throw Error(std::move(failure));
    }
    return std::move(*value);
}

Json parse_outside_json(std::string_view text, Json& root_members) {
    root_members = Json::array();
    std::string failure;
    auto value = build(text, failure, &root_members);
    if (!value) {
        throw Error(std::move(failure));
    }
    return std::move(*value);
}

std::optional<Json> try_parse_outside_json(std::string_view text) {
    std::string failure;
    return build(text, failure);
}

Json parse_outside_json_selected(std::string_view text, const JsonSelection& selection) {
    std::string failure;
    auto value = build(text, failure, nullptr, &selection);
    if (!value) {
        throw Error(std::move(failure));
    }
    return std::move(*value);
}

void release_json(Json& value) noexcept {
    // Depth is bounded by the reader, so the recursion is too.
    if (value.is_array()) {
        auto& elements = value.get_ref<Json::array_t&>();
        while (!elements.empty()) {
            release_json(elements.back());
            elements.pop_back();
        }
    } else if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        while (!members.empty()) {
            release_json(members.back().second);
            members.pop_back();
        }
    }
}

}  // namespace tolv
