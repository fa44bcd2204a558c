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

// Builds the value from the parser's events on a stack of its own: no recursion, and a level past
// the bound stops the parse. Members of an object are gathered with keys that move cheaply and put
// into the object once, at its end: growing an object member by member would copy every member
// already in it (their move is not noexcept) and look each new key up linearly.
class BoundedBuilder final : public nlohmann::json_sax<Json> {
public:
    // `root_members`, when given, receives the root object's members as written.
    explicit BoundedBuilder(Json* root_members) : m_root_members(root_members) {}

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& value) override {
        m_frames.back().key = std::move(value);
        return true;
    }
    bool end_object() override {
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
        Json array = std::move(m_frames.back().array);
        m_frames.pop_back();
        return add(std::move(array));
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        m_failure = error.what();
        return false;
    }

    // The value, or the reason there is none.
    Json take() { return std::move(m_root); }
    const std::string& failure() const { return m_failure; }

private:
    struct Frame {
        bool is_object = false;
        Json array;
        std::vector<Member> members;
        std::string key;
    };

    bool open(bool is_object) {
        if (m_frames.size() >= kMaxJsonDepth) {
            m_failure = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        Frame& frame = m_frames.emplace_back();
        frame.is_object = is_object;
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
        if (top.is_object) {
            top.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.array.get_ref<Json::array_t&>().push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> m_frames;
    Json* m_root_members;
    Json m_root;
    std::string m_failure;
};

// The value, or none with `failure` set.
std::optional<Json> build(std::string_view text, std::string& failure, Json* root_members = nullptr) {
    BoundedBuilder builder(root_members);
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

}  // namespace tolv
