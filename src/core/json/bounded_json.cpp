#include "core/json/bounded_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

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
    BoundedBuilder(Json* root_members, const JsonSelection* selection)
        : m_root_members(root_members), m_selection(selection) {}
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
    bool string(string_t& value) override { return skip_scalar() || add(Json(std::move(value))); }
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

    bool skip_scalar() {
        if (m_skipped_levels > 0) {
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
        if (m_skipped_levels > 0 || skipping_next()) {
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
    BoundedBuilder builder(root_members, selection);
    if (Json::sax_parse(text, &builder)) {
        return builder.take();
    }
    failure = builder.failure().empty() ? std::string("invalid JSON") : builder.failure();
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
