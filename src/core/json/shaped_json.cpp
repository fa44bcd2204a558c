#include "core/json/shaped_json.h"

#include <dlfcn.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <simdjson.h>

#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

// The parser's kernels live in the system's libsimdjson, which brings the shared C++ runtime with it.
// Linked in, every start of the program would load both; loaded here on the first record instead,
// commands that read no transcript never pay for them. Its header code reaches the library through
// the few functions this file supplies.
namespace {

using ActiveImplementation = simdjson::internal::atomic_ptr<const simdjson::implementation>& (*)();
using FromChars = double (*)(const char*) noexcept;
using FromCharsUntil = double (*)(const char*, const char*) noexcept;

struct SimdjsonLibrary {
    ActiveImplementation active = nullptr;
    FromChars from_chars = nullptr;
    FromCharsUntil from_chars_until = nullptr;
};

const SimdjsonLibrary& simdjson_library() {
    static const SimdjsonLibrary found = [] {
        SimdjsonLibrary library;
        void* handle = dlopen("libsimdjson.so.14", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return library;
        }
        library.from_chars = reinterpret_cast<FromChars>(dlsym(handle, "_ZN8simdjson8internal10from_charsEPKc"));
        library.from_chars_until =
            reinterpret_cast<FromCharsUntil>(dlsym(handle, "_ZN8simdjson8internal10from_charsEPKcS2_"));
        if (library.from_chars != nullptr && library.from_chars_until != nullptr) {
            library.active = reinterpret_cast<ActiveImplementation>(
                dlsym(handle, "_ZN8simdjson25get_active_implementationEv"));
        }
        return library;
    }();
    return found;
}

bool simdjson_loaded() {
    return simdjson_library().active != nullptr;
}

}  // namespace

// Reached only once `simdjson_loaded` said the library is there.
namespace simdjson {

internal::atomic_ptr<const implementation>& get_active_implementation() {
    return simdjson_library().active();
}

double internal::from_chars(const char* first) noexcept {
    return simdjson_library().from_chars(first);
}

double internal::from_chars(const char* first, const char* end) noexcept {
    return simdjson_library().from_chars_until(first, end);
}

}  // namespace simdjson

namespace tolv {
namespace {

namespace dom = simdjson::dom;

// Keys are short and mostly differ in length or first letter: those are looked at before the bytes.
bool same_key(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

const JsonShape::Member* find_member(const JsonShape& shape, std::string_view key) {
    const auto it = std::find_if(shape.members.begin(), shape.members.end(),
                                 [&](const JsonShape::Member& member) { return same_key(member.key, key); });
    return it != shape.members.end() ? &*it : nullptr;
}

bool is_whole_type(const JsonShape& shape, std::string_view type) {
    return std::find(shape.whole_types.begin(), shape.whole_types.end(), type) != shape.whole_types.end();
}

// Puts a kept member in place: a repeated key keeps its first place and takes the last value.
void put_member(Json& object, std::string_view key, Json value) {
    auto& members = object.get_ref<Json::object_t&>();
    const auto it =
        std::find_if(members.begin(), members.end(), [&](const auto& member) { return same_key(member.first, key); });
    if (it != members.end()) {
        it->second = std::move(value);
    } else {
        members.emplace_back(std::string(key), std::move(value));
    }
}

Json whole(dom::element element);

// The value of an element whose type was checked (the getters never fail then).
template <class T, class Result>
T value_of(Result&& result) {
    T value{};
    if (std::forward<Result>(result).get(value) != simdjson::SUCCESS) {
        return T{};
    }
    return value;
}

dom::array array_of(dom::element element) {
    return value_of<dom::array>(element.get_array());
}

dom::object object_of(dom::element element) {
    return value_of<dom::object>(element.get_object());
}

std::string_view string_of(dom::element element) {
    return value_of<std::string_view>(element.get_string());
}

// Members are pairs with a constant key, which the vector copies (values and all) rather than moves
// when it grows: room is made up front (the parser's count is only a hint past a few thousand).
Json object_with_room(std::size_t members) {
    constexpr std::size_t kMostReserved = 4096;
    Json result = Json::object();
    result.get_ref<Json::object_t&>().reserve(std::min(members, kMostReserved));
    return result;
}

Json whole_object(dom::object object) {
    Json result = object_with_room(object.size());
    for (const dom::key_value_pair field : object) {
        put_member(result, field.key, whole(field.value));
    }
    return result;
}

// The depth is the parser's own bound, so the recursion here is bounded by it too.
Json whole(dom::element element) {
    switch (element.type()) {
        case dom::element_type::ARRAY: {
            Json array = Json::array();
            for (const dom::element item : array_of(element)) {
                array.push_back(whole(item));
            }
            return array;
        }
        case dom::element_type::OBJECT:
            return whole_object(object_of(element));
        case dom::element_type::INT64: {
            const auto value = value_of<std::int64_t>(element.get_int64());
            // The other reader makes every integer without a sign an unsigned one.
            return value >= 0 ? Json(static_cast<std::uint64_t>(value)) : Json(value);
        }
        case dom::element_type::UINT64:
            return Json(value_of<std::uint64_t>(element.get_uint64()));
        case dom::element_type::DOUBLE:
            return Json(value_of<double>(element.get_double()));
        case dom::element_type::STRING:
            return Json(std::string(string_of(element)));
        case dom::element_type::BOOL:
            return Json(value_of<bool>(element.get_bool()));
        case dom::element_type::NULL_VALUE:
            break;
    }
    return Json(nullptr);
}

Json shaped(dom::element element, const JsonShape& shape) {
    if (element.type() == dom::element_type::ARRAY) {
        Json array = Json::array();
        for (const dom::element item : array_of(element)) {
            array.push_back(shaped(item, shape));
        }
        return array;
    }
    if (element.type() != dom::element_type::OBJECT) {
        return whole(element);
    }
    const dom::object object = object_of(element);
    if (!shape.whole_types.empty()) {
        // The last "type" decides, as it would in the value built whole.
        std::optional<std::string_view> type;
        for (const dom::key_value_pair field : object) {
            if (field.key == "type") {
                type = field.value.type() == dom::element_type::STRING ? std::optional(string_of(field.value))
                                                                       : std::nullopt;
            }
        }
        if (type && is_whole_type(shape, *type)) {
            return whole_object(object);
        }
    }
    Json result = object_with_room(std::min(object.size(), shape.members.size()));
    for (const dom::key_value_pair field : object) {
        if (const JsonShape::Member* member = find_member(shape, field.key)) {
            put_member(result, field.key, member->shape != nullptr ? shaped(field.value, *member->shape) : whole(field.value));
        }
    }
    return result;
}

}  // namespace

Json apply_json_shape(const Json& value, const JsonShape& shape) {
    if (value.is_array()) {
        Json array = Json::array();
        for (const Json& item : value) {
            array.push_back(apply_json_shape(item, shape));
        }
        return array;
    }
    if (!value.is_object()) {
        return value;
    }
    if (!shape.whole_types.empty()) {
        const auto type = value.find("type");
        if (type != value.end() && type->is_string() && is_whole_type(shape, type->get_ref<const std::string&>())) {
            return value;
        }
    }
    Json result = Json::object();
    for (const auto& [key, member_value] : value.items()) {
        if (const JsonShape::Member* member = find_member(shape, key)) {
            result[key] = member->shape != nullptr ? apply_json_shape(member_value, *member->shape) : member_value;
        }
    }
    return result;
}

void shaped_fields_of(const Json& object, const JsonShape& shape, std::span<ShapedField> fields) {
    std::fill(fields.begin(), fields.end(), ShapedField{});
    if (!object.is_object()) {
        return;
    }
    for (std::size_t i = 0; i < shape.members.size() && i < fields.size(); ++i) {
        const auto it = object.find(shape.members[i].key);
        if (it == object.end()) {
            continue;
        }
        if (it->is_string()) {
            fields[i].text = it->get_ref<const std::string&>();
        } else {
            fields[i].value = &*it;
        }
    }
}

bool is_valid_utf8_fast(std::string_view text) {
    if (text.size() >= 16 && simdjson_loaded()) {
        return simdjson::get_active_implementation()->validate_utf8(text.data(), text.size());
    }
    return is_valid_utf8(text);
}

// One parser per thread serves every reader: its buffers, sized by the largest text met, are made
// once rather than for each file of a listing of thousands. A value is read out whole before
// `read_object` returns, so readers alive at the same time never see each other's texts.
namespace {

dom::parser& thread_parser() {
    thread_local dom::parser parser;
    return parser;
}

// A parser's buffers take several times the longest text it has read (its copy of the strings alone
// as much as the text), and they are kept for the next text: after a record of tens of megabytes they
// would be held beside all that is made of it and of the records after it. A parse of a text this
// long gives them back once it is read, or as soon as the parser refused it: the bounded reader that
// decides then would build its strings beside the parser's copies of them (and of the text, when it
// was not read in place).
constexpr std::size_t kKeptParseBytes = std::size_t{4} << 20;

class GiveBackAfterLongText {
public:
    explicit GiveBackAfterLongText(std::size_t text_bytes) : m_long(text_bytes >= kKeptParseBytes) {}
    GiveBackAfterLongText(const GiveBackAfterLongText&) = delete;
    GiveBackAfterLongText& operator=(const GiveBackAfterLongText&) = delete;
    ~GiveBackAfterLongText() { now(); }

    void now() {
        if (m_long) {
            thread_parser() = dom::parser();
            m_long = false;
        }
    }

private:
    bool m_long;
};

}  // namespace

Json parse_json_text(std::string_view text) {
    GiveBackAfterLongText give_back(text.size());
    dom::parser& parser = thread_parser();
    if (simdjson_loaded() && (parser.max_depth() == kMaxJsonDepth ||
                              parser.allocate(std::max<std::size_t>(text.size(), 4096), kMaxJsonDepth) == simdjson::SUCCESS)) {
        dom::element root;
        if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
            return whole(root);
        }
    }
    give_back.now();
    return Json::parse(text);
}

struct ShapedJsonReader::Impl {
    dom::parser& parser = thread_parser();
    bool fast = simdjson_loaded();
    // The built values and the fields of the element being handed over, kept for the next.
    std::vector<Json> values;
    std::vector<ShapedField> fields;

    bool ready(std::size_t size) {
        if (fast && parser.max_depth() != kMaxJsonDepth &&
            parser.allocate(std::max<std::size_t>(size, 4096), kMaxJsonDepth) != simdjson::SUCCESS) {
            fast = false;
        }
        return fast;
    }

    // Whether the fast parser read `text` into `root`; it takes only valid UTF-8.
    bool parse(std::string_view text, bool padded, dom::element& root) {
        return ready(text.size()) && parser.parse(text.data(), text.size(), !padded).get(root) == simdjson::SUCCESS;
    }
};

ShapedJsonReader::ShapedJsonReader() : m_impl(std::make_unique<Impl>()) {}
ShapedJsonReader::~ShapedJsonReader() = default;

static_assert(kJsonTextPadding >= simdjson::SIMDJSON_PADDING);

void reserve_padded(std::string& text, std::size_t size) {
    const std::size_t room = size + kJsonTextPadding;
    if (text.capacity() < room) {
        text.reserve(std::max(room, 2 * text.capacity()));
    }
}

std::optional<Json> ShapedJsonReader::read_object(std::string_view text, const JsonShape& shape, bool padded,
                                                  const std::function<void()>* release) {
    m_last_valid_utf8 = false;
    GiveBackAfterLongText give_back(text.size());
    dom::element root;
    if (m_impl->parse(text, padded, root)) {
        m_last_valid_utf8 = true;
        if (root.type() != dom::element_type::OBJECT) {
            return std::nullopt;
        }
        if (release != nullptr) {
            (*release)();
        }
        return shaped(root, shape);
    }
    // A text the fast parser refuses may still be JSON to the bounded reader (an integer beyond 64
    // bits, which it reads as a float): that reader decides.
    give_back.now();
    auto value = try_parse_outside_json(text);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return apply_json_shape(*value, shape);
}

namespace {

// Hands the object over as its fields; `values` and `fields` are the room kept for them.
void hand_fields(dom::object object, const JsonShape& shape,
                 const std::function<void(std::span<const ShapedField>)>& on_object, std::vector<Json>& values,
                 std::vector<ShapedField>& fields) {
    const std::size_t kept = shape.members.size();
    values.resize(kept);
    fields.assign(kept, ShapedField{});
    for (const dom::key_value_pair field : object) {
        const JsonShape::Member* member = find_member(shape, field.key);
        if (member == nullptr) {
            continue;
        }
        const auto i = static_cast<std::size_t>(member - shape.members.data());
        if (field.value.type() == dom::element_type::STRING) {
            fields[i] = ShapedField{string_of(field.value), nullptr};
        } else {
            values[i] = member->shape != nullptr ? shaped(field.value, *member->shape) : whole(field.value);
            fields[i] = ShapedField{std::nullopt, &values[i]};
        }
    }
    on_object(fields);
    // What was built for this object is not kept until the next.
    for (std::size_t i = 0; i < kept; ++i) {
        if (fields[i].value != nullptr) {
            values[i] = Json();
        }
    }
}

}  // namespace

bool ShapedJsonReader::read_object_list(std::string_view text, std::string_view list_key, std::size_t count,
                                        const JsonShape& element_shape,
                                        const std::function<void(std::span<const ShapedField>)>& on_element,
                                        bool padded) {
    m_last_valid_utf8 = false;
    const GiveBackAfterLongText give_back(text.size());
    dom::element root;
    m_last_valid_utf8 = m_impl->parse(text, padded, root);
    if (!m_last_valid_utf8) {
        return false;
    }
    dom::array list;
    if (root.type() != dom::element_type::OBJECT || object_of(root)[list_key].get_array().get(list) != simdjson::SUCCESS ||
        list.size() != count) {
        return false;
    }
    for (const dom::element item : list) {
        if (item.type() == dom::element_type::OBJECT) {
            hand_fields(object_of(item), element_shape, on_element, m_impl->values, m_impl->fields);
        }
    }
    return true;
}

bool ShapedJsonReader::read_object_fields(std::string_view text, const JsonShape& shape,
                                          const std::function<void(std::span<const ShapedField>)>& on_object,
                                          bool padded, const std::function<void()>* release) {
    m_last_valid_utf8 = false;
    const GiveBackAfterLongText give_back(text.size());
    dom::element root;
    m_last_valid_utf8 = m_impl->parse(text, padded, root);
    if (!m_last_valid_utf8 || root.type() != dom::element_type::OBJECT) {
        return false;
    }
    if (release != nullptr) {
        (*release)();
    }
    hand_fields(object_of(root), shape, on_object, m_impl->values, m_impl->fields);
    return true;
}

bool ShapedJsonReader::is_json(std::string_view text, bool padded) {
    m_last_valid_utf8 = false;
    GiveBackAfterLongText give_back(text.size());
    dom::element root;
    if (m_impl->parse(text, padded, root)) {
        m_last_valid_utf8 = true;
        return true;
    }
    give_back.now();
    return try_parse_outside_json(text).has_value();
}

}  // namespace tolv
