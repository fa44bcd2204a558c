// A JSON text from outside held as it came and read where it lies: checked once by the one reader's
// rules (bounded_json.h), then its values are looked up, walked and printed straight from the text.
// A tree of separately allocated values costs tens of bytes for every value however small (a reply
// of small objects many times its own size); the text costs what it weighs. What a command does
// build from it (`JsonView::to_json`, one element at a time where it walks a list) is held to the
// document's budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/bounded_json.h"
#include "core/json/json_scan.h"

namespace tolv {

struct Streams;
class JsonDocument;
class JsonWriter;

// One value of a document (which must outlive it).
class JsonView {
public:
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

    JsonView(const JsonDocument& document, std::size_t offset) : m_document(&document), m_offset(offset) {}

    Kind kind() const;
    bool is_null() const { return kind() == Kind::Null; }
    bool is_boolean() const { return kind() == Kind::Boolean; }
    bool is_number() const { return kind() == Kind::Number; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    // The member `key`: the last one given, the value a built object holds. None when there is no such
    // member or this is no object.
    std::optional<JsonView> find(std::string_view key) const;
    // A string's text, decoded.
    std::string text() const;
    // The same handed to `sink` in pieces of whole characters, none longer than 64 KiB: a long text is
    // printed from the document where it lies, never copied whole.
    void text_in_pieces(const std::function<void(std::string_view)>& sink) const;
    // A boolean's value (false for anything else).
    bool boolean() const;
    // A number as the library's parser reads it.
    JsonNumber number() const;
    // The value as written.
    std::string_view raw() const;
    // Whether this object gives a key twice (its members are then those of the value built).
    bool repeats_keys() const;
    // An object of this object's members named by `keys` alone, built, in the order of the value built
    // (for a command that reads a few members of a reply); null when this is no object.
    Json picked(std::span<const std::string_view> keys) const;
    // An object of what `paths` reach of this object (a key a level, through objects): each leaf built
    // when it is no object or array, else null, and a step that is no object null; nothing of the rest.
    // For a command that reads a few texts, numbers or flags deep in a reply; null when this is no
    // object.
    Json picked_scalars(std::initializer_list<std::initializer_list<std::string_view>> paths) const;

    // The value built, within the document's budget (`JsonBudgetError`, in the document's context, past
    // it): as `parse_outside_json` would build this part of the text.
    Json to_json() const;

    class ElementIterator;
    class Elements;
    // An array's elements in order; none for anything else.
    Elements elements() const;
    // The elements of the member `key` when it is an array; none when it is missing or no array.
    Elements elements(std::string_view key) const;

    class MemberIterator;
    class Members;
    // An object's members in the order of the value built (a key given twice at its first place with
    // its last value); none for anything else.
    Members members() const;

    const JsonDocument& document() const { return *m_document; }
    std::size_t offset() const { return m_offset; }

private:
    const JsonDocument* m_document;
    std::size_t m_offset;
};

// One member of an object: its key decoded (valid while the iterator that gave it stays), its value.
struct JsonMember {
    std::string_view key;
    JsonView value;
};

class JsonDocument {
public:
    // Checks `text` and holds it; throws `Error` as `parse_outside_json` does. `context` is put before
    // the message of a budget error ("reading response body from /x").
    explicit JsonDocument(std::string text, JsonBudget budget = {}, std::string context = {});

    JsonView root() const { return JsonView(*this, m_root); }
    std::string_view text() const { return m_text; }
    const JsonBudget& budget() const { return m_budget; }

    // Throws the budget error of this document.
    [[noreturn]] void refuse_budget() const;

private:
    friend class JsonView;

    std::string m_text;
    std::size_t m_root = 0;
    // The offsets of the objects that give a key twice, in order.
    std::vector<std::size_t> m_repeating_objects;
    JsonBudget m_budget;
    std::string m_context;
};

class JsonView::ElementIterator {
public:
    using value_type = JsonView;
    using difference_type = std::ptrdiff_t;

    ElementIterator() = default;
    ElementIterator(const JsonDocument* document, std::size_t offset) : m_document(document), m_offset(offset) {}
    JsonView operator*() const { return JsonView(*m_document, m_offset); }
    ElementIterator& operator++();
    ElementIterator operator++(int) {
        ElementIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const ElementIterator& other) const { return m_offset == other.m_offset; }

private:
    const JsonDocument* m_document = nullptr;
    std::size_t m_offset = std::string_view::npos;  // npos: the end
};

class JsonView::Elements {
public:
    Elements() = default;
    Elements(const JsonDocument* document, std::size_t first) : m_begin(document, first) {}
    ElementIterator begin() const { return m_begin; }
    ElementIterator end() const { return {}; }
    bool empty() const { return m_begin == ElementIterator(); }
    // How many there are, walking them.
    std::size_t count() const {
        std::size_t counted = 0;
        for (auto it = begin(); it != end(); ++it) {
            ++counted;
        }
        return counted;
    }

private:
    ElementIterator m_begin;
};

// Hands each element of `elements` (JsonView::Elements) to `take(built)`, in order, one built at a
// time. (Generic over the range only so that the value built is made where `Json` is complete.)
template <class Elements, class Take>
void for_each_json_element(const Elements& elements, Take&& take) {
    for (const auto element : elements) {
        take(element.to_json());
    }
}

// Hands each object element of `elements` (JsonView::Elements) to `take(view, built)`, in order, one
// built at a time: for a command that walks a list of any length (as often as it needs to) holding
// one element.
template <class Elements, class Take>
void for_each_json_object(const Elements& elements, Take&& take) {
    for (const auto element : elements) {
        if (element.is_object()) {
            take(element, element.to_json());
        }
    }
}

// The first object element of `elements` whose "id" is a string equal to `id` byte for byte, built;
// none when no element has it.
std::optional<Json> json_object_with_id(const JsonView::Elements& elements, std::string_view id);

class JsonView::MemberIterator {
public:
    using value_type = JsonMember;
    using difference_type = std::ptrdiff_t;

    MemberIterator() = default;
    // Over the members as written from `offset` (a key's quote), or over `merged` (key and value offsets).
    MemberIterator(const JsonDocument* document, std::size_t offset);
    MemberIterator(const JsonDocument* document, std::shared_ptr<const std::vector<std::pair<std::size_t, std::size_t>>> merged);
    JsonMember operator*() const;
    MemberIterator& operator++();
    bool operator==(const MemberIterator& other) const { return m_key_offset == other.m_key_offset; }

private:
    void load(std::size_t key_offset);

    const JsonDocument* m_document = nullptr;
    std::size_t m_key_offset = std::string_view::npos;  // npos: the end
    std::shared_ptr<const std::vector<std::pair<std::size_t, std::size_t>>> m_merged;
    std::size_t m_index = 0;
    std::size_t m_value_offset = 0;
    // The key decoded, when it is written with escapes.
    std::optional<std::string> m_decoded_key;
};

class JsonView::Members {
public:
    Members(MemberIterator first) : m_begin(std::move(first)) {}
    const MemberIterator& begin() const { return m_begin; }
    MemberIterator end() const { return {}; }
    bool empty() const { return m_begin == MemberIterator(); }

private:
    MemberIterator m_begin;
};

// A value of a held document written by `writer`, printed from its text as its built value would be.
void write_json_view(JsonWriter& writer, const JsonView& value);
// The same as `print_json` prints it (json_output.h): pretty, and a line break after it.
void print_json_view(const Streams& io, const JsonView& value);

}  // namespace tolv
