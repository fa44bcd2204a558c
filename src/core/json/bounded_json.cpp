#include "core/json/bounded_json.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json_scan.h"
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

// The parser quotes the text it last read, which can be the whole of a long string, or the number it
// could not hold, which can be as long: only its end, where the fault is, is kept.
constexpr std::size_t kQuotedCharacters = 40;

std::string cut_parser_message(std::string message) {
    std::size_t begin = std::string::npos;
    for (const std::string_view quote :
         {std::string_view("last read: '"), std::string_view("number overflow parsing '")}) {
        if (const std::size_t at = message.find(quote); at != std::string::npos) {
            begin = at + quote.size();
            break;
        }
    }
    if (begin == std::string::npos) {
        return message;
    }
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

// The parser's message with nothing of the text in it: the token it quotes (`last_token`, as it
// quotes it) taken out. A message of another shape keeps what stands before its quote.
std::string message_quoting_nothing(std::string message, const std::string& last_token) {
    static constexpr std::pair<std::string_view, std::string_view> kQuotes[] = {
        {"; last read: '", ""}, {"number overflow parsing '", "number overflow"}};
    for (const auto& [lead, instead] : kQuotes) {
        const std::size_t at = message.find(lead);
        if (at == std::string::npos) {
            continue;
        }
        const std::string quoted = std::string(lead) + last_token + "'";
        if (message.compare(at, quoted.size(), quoted) == 0) {
            return message.replace(at, quoted.size(), instead);
        }
        return message.substr(0, at) + std::string(instead);
    }
    return message;
}

bool is_listed(std::span<const std::string_view> keys, std::string_view key) {
    return keys.empty() || std::find(keys.begin(), keys.end(), key) != keys.end();
}

// What a built value holds in memory, as the allocator hands it out: a text longer than the short
// form a string keeps in place, the string itself (a value holds it by pointer), and the storage of
// containers (16 bytes a value, an object's member with its key 48).
constexpr std::size_t kAllocationOverhead = 16;
constexpr std::size_t kStringBytes = 48;
constexpr std::size_t kValueBytes = 16;
constexpr std::size_t kMemberBytes = 48;
constexpr std::size_t kShortText = 15;

std::size_t text_bytes(std::size_t capacity) {
    return capacity > kShortText ? (capacity + 1 + kAllocationOverhead + 15) / 16 * 16 : 0;
}

// The block the allocator hands out for the storage of `bytes`: its header and the rounding to 16
// bytes included (for an object of three members, a tenth more than the members themselves).
std::size_t block_bytes(std::size_t bytes) {
    return bytes == 0 ? 0 : (bytes + kAllocationOverhead / 2 + 15) / 16 * 16;
}

// Builds the value from the scanner's (or the parser's) events on a stack of its own: no recursion,
// and a level past the bound stops the parse. Members of an object are gathered with keys that move
// cheaply and put into the object once, at its end: growing an object member by member would copy
// every member already in it (their move is not noexcept) and look each new key up linearly.
//
// With a selection, a value nobody reads is skipped: its levels are counted (the depth bound holds
// for it too) and nothing of it is built. With a budget, what is built is counted as it is built, and
// the build stops where it would pass it.
class BoundedBuilder final : public nlohmann::json_sax<Json> {
public:
    // `root_members`, when given, receives the root object's members as written.
    BoundedBuilder(Json* root_members, const JsonSelection* selection, std::size_t budget = SIZE_MAX)
        : m_root_members(root_members), m_selection(selection), m_budget(budget) {}

    // Builds nothing: the parse only checks the text (and finds the reason it is no JSON, quoting
    // nothing of it unless `quote_text`).
    struct CheckOnly {
        bool quote_text = true;
    };
    explicit BoundedBuilder(CheckOnly check)
        : m_root_members(nullptr), m_selection(nullptr), m_check_only(true), m_quote_text(check.quote_text) {}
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
    bool string(string_t& value) override { return skip_scalar() || add_string(value); }
    bool binary(binary_t& value) override { return skip_scalar() || add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& value) override {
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
        // The members were counted as they were gathered; the gathering goes with the frame, once the
        // object that holds them now is counted beside it.
        const bool within = charge(kAllocationOverhead * 2 + block_bytes(map.capacity() * kMemberBytes));
        m_held -= frame.gathered;
        return within && add(std::move(object));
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

    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& error) override {
        m_failure = m_quote_text ? cut_parser_message(error.what()) : message_quoting_nothing(error.what(), last_token);
        m_failure_position = position;
        return false;
    }

    // The scanner's strings, which it asks about before it decodes them: one left out is passed over,
    // and one whose room (`raw_bytes`, what its decoded text is given) the budget has not left is
    // refused there. Decoded beside a text that already holds most of the budget (a reply of
    // ill-formed UTF-8, three times the bytes that arrived), a long string would pass the bound
    // before it could be counted.
    JsonEvents::Upcoming upcoming_string(std::size_t raw_bytes, bool is_key) {
        if (is_key ? m_skipped_levels > 0 : skip_scalar()) {
            return JsonEvents::Upcoming::Pass;
        }
        // A value's key is held beside it until the member is made.
        const std::size_t key_bytes =
            !is_key && !m_frames.empty() && m_frames.back().is_object ? text_bytes(m_frames.back().key.size()) : 0;
        const std::size_t bytes = is_key ? text_bytes(raw_bytes) : key_bytes + kStringBytes + text_bytes(raw_bytes);
        return bytes <= m_budget - std::min(m_held, m_budget) || refuse() ? JsonEvents::Upcoming::Decode
                                                                          : JsonEvents::Upcoming::Stop;
    }
    // A string the scanner was told to decode.
    bool add_string(string_t& value) {
        return charge(kStringBytes + text_bytes(value.size())) && add(Json(std::move(value)));
    }

    // The value, or the reason there is none.
    Json take() { return std::move(m_root); }
    const std::string& failure() const { return m_failure; }
    // How many bytes the parser had read where it refused the text.
    std::size_t failure_position() const { return m_failure_position; }
    // Whether the build stopped at its budget.
    bool over_budget() const { return m_over_budget; }

private:
    enum class Role { Other, Root, List, Element };

    struct Frame {
        bool is_object = false;
        Role role = Role::Other;
        Json array;
        std::vector<Member> members;
        std::string key;
        std::size_t gathered = 0;    // counted for `members` as it grew
        std::size_t held_before = 0;  // counted when the frame opened
    };

    // True when the next value is not to be built: a member left out of the selection, or an element
    // after the list was closed.
    bool skipping_next() const {
        return m_skip_next || (m_list_closed && !m_frames.empty() && m_frames.back().role == Role::List);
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

    bool charge(std::size_t bytes) {
        m_held += bytes;
        return m_held <= m_budget || refuse();
    }

    bool refuse() {
        m_over_budget = true;
        m_failure = "over budget";
        return false;
    }

    // Whether `elements` may take one more within the budget: a full vector grows into a block twice
    // its size, held beside the old one (already counted) until the elements have moved.
    template <class Vector>
    bool room_to_grow(const Vector& elements, std::size_t element_bytes) {
        const std::size_t capacity = elements.capacity();
        if (elements.size() < capacity) {
            return true;
        }
        const std::size_t next = block_bytes(std::max<std::size_t>(1, 2 * capacity) * element_bytes);
        return m_held + next <= m_budget || refuse();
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
        frame.held_before = m_held;
        if (!is_object) {
            frame.array = Json::array();
            return charge(kAllocationOverhead * 2);
        }
        return true;
    }

    bool add(Json&& value) {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return charge(kValueBytes);
        }
        Frame& top = m_frames.back();
        if (top.role == Role::List) {
            if (!m_selection->on_element(std::move(value))) {
                m_list_closed = true;
            }
            release_json(value);
            // What the element held is the taker's now (or gone).
            m_held = top.held_before + kAllocationOverhead * 2;
        } else if (top.is_object) {
            // When the gathering is full, the block it grows into is held beside the old one for a moment.
            if (!room_to_grow(top.members, kMemberBytes)) {
                return false;
            }
            const std::size_t before = block_bytes(top.members.capacity() * kMemberBytes);
            const std::size_t key_bytes = text_bytes(top.key.size());
            top.members.emplace_back(std::move(top.key), std::move(value));
            const std::size_t grown = block_bytes(top.members.capacity() * kMemberBytes) - before;
            top.gathered += grown;
            return charge(grown + key_bytes);
        } else {
            auto& elements = top.array.get_ref<Json::array_t&>();
            if (!room_to_grow(elements, kValueBytes)) {
                return false;
            }
            const std::size_t before = block_bytes(elements.capacity() * kValueBytes);
            elements.push_back(std::move(value));
            return charge(block_bytes(elements.capacity() * kValueBytes) - before);
        }
        return true;
    }

    std::vector<Frame> m_frames;
    Json* m_root_members;
    const JsonSelection* m_selection;
    bool m_check_only = false;
    bool m_quote_text = true;
    std::size_t m_budget = SIZE_MAX;
    std::size_t m_held = 0;
    bool m_over_budget = false;
    Json m_root;
    std::string m_failure;
    std::size_t m_failure_position = 0;
    std::size_t m_skipped_levels = 0;
    bool m_skip_next = false;
    bool m_list_closed = false;
};

// The scanner's events handed to the builder.
class ScannedEvents final : public JsonEvents {
public:
    explicit ScannedEvents(BoundedBuilder& builder) : m_builder(builder) {}

    bool null() override { return m_builder.null(); }
    bool boolean(bool value) override { return m_builder.boolean(value); }
    bool integer(std::int64_t value) override { return m_builder.number_integer(value); }
    bool unsigned_integer(std::uint64_t value) override { return m_builder.number_unsigned(value); }
    bool floating(double value) override { return m_builder.number_float(value, m_no_token); }
    Upcoming upcoming_string(std::size_t raw_bytes, bool is_key) override {
        return m_builder.upcoming_string(raw_bytes, is_key);
    }
    bool string(std::string& value) override { return m_builder.add_string(value); }
    bool key(std::string& value) override { return m_builder.key(value); }
    bool start_object() override { return m_builder.start_object(std::size_t(-1)); }
    bool end_object() override { return m_builder.end_object(); }
    bool start_array() override { return m_builder.start_array(std::size_t(-1)); }
    bool end_array() override { return m_builder.end_array(); }

private:
    BoundedBuilder& m_builder;
    const std::string m_no_token;
};

// The text as the library's parser reads it when it is asked why the text is no JSON: without the
// stretches that cannot change its answer.
class SkippingReader {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    SkippingReader(std::string_view text, std::span<const JsonStretch> skipped, std::size_t pos)
        : m_text(text), m_skipped(skipped), m_pos(pos) {
        pass_skipped();
    }

    reference operator*() const { return m_text[m_pos]; }
    SkippingReader& operator++() {
        ++m_pos;
        pass_skipped();
        return *this;
    }
    bool operator==(const SkippingReader& other) const { return m_pos == other.m_pos; }

private:
    void pass_skipped() {
        while (m_next < m_skipped.size() && m_skipped[m_next].begin <= m_pos) {
            m_pos = std::max(m_pos, m_skipped[m_next].end);
            ++m_next;
        }
    }

    std::string_view m_text;
    std::span<const JsonStretch> m_skipped;
    std::size_t m_pos;
    std::size_t m_next = 0;
};

// The parser's message about the text it read without the `skipped` stretches, told of the whole text:
// the line and column where it stopped (`read` bytes into what it read) are counted again there. The
// parser counts a column of 0 where it stepped back over a line feed: that one stays.
std::string placed_in_whole_text(const std::string& message, std::string_view text,
                                 std::span<const JsonStretch> skipped, std::size_t read) {
    static constexpr std::string_view kAtLine = " at line ";
    static constexpr std::string_view kColumn = ", column ";
    if (!message.starts_with("[json.exception.parse_error.")) {
        return message;
    }
    const std::size_t line_at = message.find(kAtLine);
    const std::size_t column_at = message.find(kColumn, line_at);
    const std::size_t end = message.find(':', column_at);
    if (line_at == std::string::npos || column_at == std::string::npos || end == std::string::npos) {
        return message;
    }
    std::size_t place = read;
    std::size_t left_out = 0;
    for (const JsonStretch& stretch : skipped) {
        if (stretch.begin - left_out >= read) {
            break;
        }
        left_out += stretch.end - stretch.begin;
    }
    place += left_out;
    const std::string_view before = text.substr(0, std::min(place, text.size()));
    const auto line_feeds = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_feed = before.rfind('\n');
    const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
    const std::string_view parser_column(message.data() + column_at + kColumn.size(), end - column_at - kColumn.size());
    const std::size_t column = parser_column == "0" ? 0 : place - line_start;
    return message.substr(0, line_at) + std::string(kAtLine) + std::to_string(line_feeds + 1) + std::string(kColumn) +
           std::to_string(column) + message.substr(end);
}

// Why the library's parser refuses a text the scanner refused; none when it takes it after all.
std::optional<std::string> library_refusal(std::string_view text, bool quote_text = true) {
    const std::vector<JsonStretch> skipped = json_stretches_to_skip(text);
    BoundedBuilder checker(BoundedBuilder::CheckOnly{quote_text});
    const bool taken = skipped.empty() ? Json::sax_parse(text, &checker)
                                       : Json::sax_parse(SkippingReader(text, skipped, 0),
                                                         SkippingReader(text, skipped, text.size()), &checker);
    if (taken) {
        return std::nullopt;
    }
    if (checker.failure().empty()) {
        return std::string("invalid JSON");
    }
    return skipped.empty() ? checker.failure()
                           : placed_in_whole_text(checker.failure(), text, skipped, checker.failure_position());
}

// From this length a text read without a budget is checked before its value is built: one that is no
// JSON would otherwise build the value of all before its fault, only to let it go. (A budget holds what
// is built to its bound either way.)
constexpr std::size_t kCheckedFirstBytes = std::size_t{1} << 20;

std::size_t budget_limit(std::string_view text, const JsonBudget* budget) {
    return budget == nullptr ? SIZE_MAX : json_budget_limit(text.size(), *budget);
}

// The value, or none with `failure` set (`over_budget` when it is the budget that stopped it). With no
// `failure`, nobody asks why a text was refused: a text the scanner refuses is refused then, the library's
// parser not asked. It takes exactly the texts the scanner takes, and is asked only for its reason.
std::string nul_refusal(std::size_t at) {
    return "JSON text holds a NUL byte at byte " + std::to_string(at);
}

std::optional<Json> build(std::string_view text, std::string* failure, Json* root_members = nullptr,
                          const JsonSelection* selection = nullptr, const JsonBudget* budget = nullptr,
                          bool* over_budget = nullptr) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (failure != nullptr) {
            *failure = nul_refusal(nul);
        }
        return std::nullopt;
    }
    const std::size_t limit = budget_limit(text, budget);
    // Elements handed over cannot be taken back: a list is handed over only from a text known to be JSON.
    const bool check_first =
        (selection != nullptr && selection->on_element) || (budget == nullptr && text.size() >= kCheckedFirstBytes);
    if (!check_first || scan_json_text(text, JsonScan{})) {
        BoundedBuilder builder(root_members, selection, limit);
        ScannedEvents events(builder);
        if (scan_json_text(text, JsonScan{&events, nullptr})) {
            return builder.take();
        }
        if (builder.over_budget()) {
            if (failure != nullptr) {
                *failure = describe_json_budget(text.size(), *budget);
            }
            if (over_budget != nullptr) {
                *over_budget = true;
            }
            return std::nullopt;
        }
    }
    if (failure == nullptr) {
        return std::nullopt;
    }
    // The scanner refused the text: the library's parser says why (and should it take the text after
    // all, builds it).
    if (auto refusal = library_refusal(text)) {
        *failure = std::move(*refusal);
        return std::nullopt;
    }
    if (root_members != nullptr) {
        *root_members = Json::array();
    }
    BoundedBuilder builder(root_members, selection, limit);
    if (Json::sax_parse(text, &builder)) {
        return builder.take();
    }
    *failure = builder.over_budget() ? describe_json_budget(text.size(), *budget) : builder.failure();
    if (over_budget != nullptr) {
        *over_budget = builder.over_budget();
    }
    return std::nullopt;
}

}  // namespace

Json parse_outside_json(std::string_view text) {
    std::string failure;
    auto value = build(text, &failure);
    if (!value) {
        throw Error(std::move(failure));
    }
    return std::move(*value);
}

Json parse_outside_json(std::string_view text, const JsonBudget& budget) {
    return parse_outside_json_selected(text, JsonSelection{}, &budget);
}

Json build_json_at(std::string_view text, std::size_t pos, const JsonBudget& budget) {
    BoundedBuilder builder(nullptr, nullptr, budget_limit(text, &budget));
    ScannedEvents events(builder);
    if (scan_json_value_at(text, pos, events) == std::string_view::npos) {
        if (builder.over_budget()) {
            throw JsonBudgetError(describe_json_budget(text.size(), budget));
        }
        throw Error(builder.failure().empty() ? std::string("invalid JSON") : builder.failure());
    }
    return builder.take();
}

Json parse_outside_json(std::string_view text, Json& root_members) {
    root_members = Json::array();
    std::string failure;
    auto value = build(text, &failure, &root_members);
    if (!value) {
        throw Error(std::move(failure));
    }
    return std::move(*value);
}

std::optional<Json> try_parse_outside_json(std::string_view text) {
    return build(text, nullptr);
}

Json parse_outside_json_selected(std::string_view text, const JsonSelection& selection, const JsonBudget* budget) {
    std::string failure;
    bool over_budget = false;
    auto value = build(text, &failure, nullptr, &selection, budget, &over_budget);
    if (over_budget) {
        throw JsonBudgetError(std::move(failure));
    }
    if (!value) {
        throw Error(std::move(failure));
    }
    return std::move(*value);
}

std::string json_refusal_quoting_nothing(std::string_view text) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return nul_refusal(nul);
    }
    return library_refusal(text, false).value_or("invalid JSON");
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
