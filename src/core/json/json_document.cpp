/*
 * Keeps a JSON text as it was written and answers questions about it by byte offset, building a
 * value just where one is asked for. The constructor has the text scanned once and notes which
 * objects repeat a key; the walking helpers rely on that scan and index the text without checks of
 * their own. A view is a pointer to the document and the offset of a value, so the document must
 * stay in place while views, iterators or slices of it are in use. Finding, iterating and printing
 * skip from value to value, and what is built is held to the document's budget.
 */
#include "core/json/json_document.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numeric>

#include "core/output/json_writer.h"
#include "core/output/unicode_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

// Text without a backslash reads as it is written, so callers can compare or hand out the slice
// itself and decode just the rest.
bool has_escape(std::string_view raw) {
    return std::memchr(raw.data(), '\\', raw.size()) != nullptr;
}

// The text of the key whose quote is at `offset`, as written between its quotes.
std::string_view raw_key(std::string_view text, std::size_t offset) {
    // `end` is one past the closing quote. In {"id":7} the key's quote is at 1 and `end` is 5, so
    // 5 - 1 - 2 = 2 bytes are taken from offset 2: id.
    const std::size_t end = skip_json_value(text, offset);
    return text.substr(offset + 1, end - offset - 2);
}

// Where the value of the member whose key's quote is at `offset` begins.
std::size_t value_offset(std::string_view text, std::size_t offset) {
    // White space may stand on both sides of the colon. In {"id":7} the colon is at 5 and the
    // value at 6.
    const std::size_t colon = skip_json_space(text, skip_json_value(text, offset));
    return skip_json_space(text, colon + 1);
}

// The key of the next member after the value at `offset`, or npos at the end of the object.
std::size_t next_member(std::string_view text, std::size_t offset) {
    const std::size_t after = skip_json_space(text, skip_json_value(text, offset));
    // In scanned text a member's value is followed by a comma or the closing brace, so `after` is
    // within the text.
    return text[after] == ',' ? skip_json_space(text, after + 1) : std::string_view::npos;
}

// The first member's key of the object at `offset`, or npos when it has none.
std::size_t first_member(std::string_view text, std::size_t offset) {
    const std::size_t first = skip_json_space(text, offset + 1);
    return text[first] == '"' ? first : std::string_view::npos;
}

std::string decoded_text(std::string_view raw) {
    std::string text;
    decode_json_string_into(raw, text);
    return text;
}

bool same_key(std::string_view raw, std::string_view key) {
    return has_escape(raw) ? decoded_text(raw) == key : raw == key;
}

}  // namespace

// Once this returns, `m_text` is text the scanner took and `m_root` the offset of its root value;
// the other methods depend on both.
JsonDocument::JsonDocument(std::string text, JsonBudget budget, std::string context)
    : m_text(std::move(text)), m_budget(budget), m_context(std::move(context)) {
    if (!scan_json_text(m_text, JsonScan{nullptr, &m_repeating_objects})) {
        // The one reader gives the reason; should it take the text after all, its value is held as
        // the compact text the scanner takes.
        m_repeating_objects.clear();
        // The failed scan may have left offsets behind, and the text they point into is about to
        // be replaced.
        Json value;
        try {
            value = parse_outside_json(m_text, m_budget);
        } catch (JsonBudgetError& error) {
            // The context is added to a budget refusal alone; other errors leave as the reader
            // worded them.
            if (!m_context.empty()) {
                error.context(m_context);
            }
            throw;
        }
        // Ill-formed UTF-8 is replaced here rather than making the dump throw. The offsets of the
        // new text differ from the old, hence the second scan.
        m_text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        release_json(value);
        scan_json_text(m_text, JsonScan{nullptr, &m_repeating_objects});
    }
    // A leading byte order mark stays in the text and is stepped over, so offsets count from the
    // very first byte: a mark, one blank and then an object put the root at 4.
    m_root = m_text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    m_root = skip_json_space(m_text, m_root);
}

// Never returns: `to_json` ends in this call without a return of its own. The message counts the
// whole document, even when a small part of it was being built.
void JsonDocument::refuse_budget() const {
    JsonBudgetError error(describe_json_budget(m_text.size(), m_budget));
    if (!m_context.empty()) {
        error.context(m_context);
    }
    throw error;
}

JsonView::Kind JsonView::kind() const {
    switch (m_document->m_text[m_offset]) {
        case '{': return Kind::Object;
        case '[': return Kind::Array;
        case '"': return Kind::String;
        case 't': case 'f': return Kind::Boolean;
        case 'n': return Kind::Null;
        // The scan has ruled out other first bytes, so what is left is a digit or a minus sign.
        default: return Kind::Number;
    }
}

std::optional<JsonView> JsonView::find(std::string_view key) const {
    if (!is_object()) {
        return std::nullopt;
    }
    const std::string_view text = m_document->m_text;
    std::optional<JsonView> found;
    // The walk goes on after a match because the last of repeated keys wins: in {"a":1,"a":2} the
    // key "a" finds 2. Each call therefore costs a pass over the whole object.
    for (std::size_t at = first_member(text, m_offset); at != std::string_view::npos;) {
        const std::size_t value = value_offset(text, at);
        if (same_key(raw_key(text, at), key)) {
            found = JsonView(*m_document, value);
        }
        at = next_member(text, value);
    }
    return found;
}

// For strings only: the first and last byte are dropped as quotes, whatever they are.
std::string JsonView::text() const {
    const std::string_view written = raw();
    return decoded_text(written.substr(1, written.size() - 2));
}

// Joins short decoded pieces and splits long ones, so that the sink is called neither for each
// escape nor with a whole large string. The sink must not keep the view it gets, since the buffer
// is reused; for an empty string it is not called at all.
void JsonView::text_in_pieces(const std::function<void(std::string_view)>& sink) const {
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    std::string pending;
    const auto flush = [&] {
        if (!pending.empty()) {
            sink(pending);
            pending.clear();
        }
    };
    const std::string_view written = raw();
    decode_json_string(written.substr(1, written.size() - 2), [&](std::string_view piece) {
        if (pending.size() + piece.size() <= kPiece) {
            pending.append(piece);
            return;
        }
        // What is pending goes out before the new piece, or the text would change order. With 60
        // KiB pending and a piece of 10 KiB, the 60 are handed over and the 10 become pending.
        flush();
        while (piece.size() > kPiece) {
            const std::size_t cut = piece_cut(piece, kPiece);
            sink(piece.substr(0, cut));
            piece.remove_prefix(cut);
        }
        pending.append(piece);
    });
    flush();
}

bool JsonView::boolean() const {
    return m_document->m_text[m_offset] == 't';
}

JsonNumber JsonView::number() const {
    return read_json_number(raw());
}

std::string_view JsonView::raw() const {
    const std::string_view text = m_document->m_text;
    return text.substr(m_offset, skip_json_value(text, m_offset) - m_offset);
}

bool JsonView::repeats_keys() const {
    const auto& objects = m_document->m_repeating_objects;
    // The search needs the scanner's list in ascending order; its entries are the offsets of the
    // objects' opening braces.
    return std::binary_search(objects.begin(), objects.end(), m_offset);
}

Json JsonView::to_json() const {
    try {
        return build_json_at(m_document->m_text, m_offset, m_document->m_budget);
    } catch (const JsonBudgetError&) {
        // Thrown anew so that the error carries the document's own size and context.
        m_document->refuse_budget();
    }
}

// npos stands for the end, so an empty array and a value that is no array both give an empty range
// and callers need no check first.
JsonView::Elements JsonView::elements() const {
    if (!is_array()) {
        return Elements(m_document, std::string_view::npos);
    }
    const std::string_view text = m_document->m_text;
    const std::size_t first = skip_json_space(text, m_offset + 1);
    return Elements(m_document, text[first] == ']' ? std::string_view::npos : first);
}

JsonView::Elements JsonView::elements(std::string_view key) const {
    const auto member = find(key);
    return member ? member->elements() : Elements(m_document, std::string_view::npos);
}

// Members come in the object's order, not that of `keys`, and absent ones are left out.
Json JsonView::picked(std::span<const std::string_view> keys) const {
    if (!is_object()) {
        return Json();
    }
    Json object = Json::object();
    for (const JsonMember member : members()) {
        if (std::find(keys.begin(), keys.end(), member.key) != keys.end()) {
            // Appending without a lookup is enough, as `members` has already merged repeated keys.
            // The key is copied because it may point into the iterator, which moves on.
            object.get_ref<Json::object_t&>().emplace_back(std::string(member.key), member.value.to_json());
        }
    }
    return object;
}

// From {"a":{"b":1,"c":[2]}} the paths a/b and a/c give {"a":{"b":1,"c":null}}. A path whose later
// key is missing adds nothing for that key, though the objects entered on the way remain.
Json JsonView::picked_scalars(std::initializer_list<std::initializer_list<std::string_view>> paths) const {
    if (!is_object()) {
        return Json();
    }
    Json result = Json::object();
    // One walk over the members (a long reply is not read again for each path), then each path down.
    for (const JsonMember member : members()) {
        for (const auto& path : paths) {
            if (path.size() == 0 || *path.begin() != member.key) {
                continue;
            }
            std::optional<JsonView> at = member.value;
            Json* into = &result;
            std::size_t step = 0;
            for (const std::string_view key : path) {
                if (step > 0) {
                    at = at->find(key);
                    if (!at) {
                        break;
                    }
                }
                const bool leaf = ++step == path.size();
                // The path stops at its last key or at something it cannot enter. A scalar at the
                // last key keeps its value; a container there, or a non-object before it, becomes
                // null.
                if (leaf || !at->is_object()) {
                    (*into)[std::string(key)] = leaf && !at->is_object() && !at->is_array() ? at->to_json() : Json();
                    break;
                }
                Json& child = (*into)[std::string(key)];
                // An object made by an earlier path with the same beginning is kept and added to;
                // a new or null child becomes an object first.
                if (!child.is_object()) {
                    child = Json::object();
                }
                into = &child;
            }
        }
    }
    return result;
}

std::optional<Json> json_object_with_id(const JsonView::Elements& elements, std::string_view id) {
    for (const JsonView element : elements) {
        if (!element.is_object()) {
            continue;
        }
        // An id must be a string to match: the number 5 is not "5". The first match wins, and no
        // other element is built.
        if (const auto element_id = element.find("id"); element_id && element_id->is_string() && element_id->text() == id) {
            return element.to_json();
        }
    }
    return std::nullopt;
}

JsonView::ElementIterator& JsonView::ElementIterator::operator++() {
    const std::string_view text = m_document->text();
    const std::size_t after = skip_json_space(text, skip_json_value(text, m_offset));
    m_offset = text[after] == ',' ? skip_json_space(text, after + 1) : std::string_view::npos;
    return *this;
}

JsonView::Members JsonView::members() const {
    if (!is_object()) {
        return Members(MemberIterator());
    }
    const std::string_view text = m_document->m_text;
    const std::size_t first = first_member(text, m_offset);
    // Without repeated keys the iterator walks the text itself and needs no list.
    if (!repeats_keys()) {
        return Members(MemberIterator(m_document, first));
    }
    // A key given twice keeps its first place and takes its last value, as in the value built.
    std::vector<std::pair<std::size_t, std::size_t>> written;
    for (std::size_t at = first; at != std::string_view::npos;) {
        const std::size_t value = value_offset(text, at);
        written.emplace_back(at, value);
        at = next_member(text, value);
    }
    const std::size_t limit = json_budget_limit(text.size(), m_document->m_budget);
    // Checked before the index, flags and merged list are allocated. With 8-byte sizes a member
    // counts 3 * 8 + 16 = 40 bytes; dividing the limit, rather than multiplying the count, cannot
    // overflow.
    if (written.size() > limit / (3 * sizeof(std::size_t) + sizeof(std::pair<std::size_t, std::size_t>))) {
        m_document->refuse_budget();
    }
    const auto key_of = [&](std::size_t i) {
        const std::string_view raw = raw_key(text, written[i].first);
        return has_escape(raw) ? decoded_text(raw) : std::string(raw);
    };
    std::vector<std::size_t> order(written.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability keeps equal keys in written order, so a run's first entry holds the place to keep
    // and its last the value. Comparing undecoded slices agrees with the decoded order, since a
    // key without escapes decodes to itself.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::string_view raw_a = raw_key(text, written[a].first);
        const std::string_view raw_b = raw_key(text, written[b].first);
        if (!has_escape(raw_a) && !has_escape(raw_b)) {
            return raw_a < raw_b;
        }
        return key_of(a) < key_of(b);
    });
    std::vector<bool> keep(written.size(), true);
    for (std::size_t run = 0; run < order.size();) {
        std::size_t end = run + 1;
        const std::string key = key_of(order[run]);
        while (end < order.size() && key_of(order[end]) == key) {
            ++end;
        }
        // For {"a":1,"b":2,"a":3} the order is 0, 2, 1: entry 0 takes the value offset of entry 2,
        // entry 2 is dropped, and the result reads a: 3, b: 2.
        written[order[run]].second = written[order[end - 1]].second;
        for (std::size_t later = run + 1; later < end; ++later) {
            keep[order[later]] = false;
        }
        run = end;
    }
    // Shared, so that copies of an iterator use one list and keep it alive after the range is
    // gone.
    auto merged = std::make_shared<std::vector<std::pair<std::size_t, std::size_t>>>();
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (keep[i]) {
            merged->push_back(written[i]);
        }
    }
    return Members(MemberIterator(m_document, std::move(merged)));
}

JsonView::MemberIterator::MemberIterator(const JsonDocument* document, std::size_t offset) : m_document(document) {
    if (offset != std::string_view::npos) {
        load(offset);
        m_value_offset = value_offset(document->text(), offset);
    }
}

JsonView::MemberIterator::MemberIterator(const JsonDocument* document,
                                         std::shared_ptr<const std::vector<std::pair<std::size_t, std::size_t>>> merged)
    : m_document(document), m_merged(std::move(merged)) {
    if (!m_merged->empty()) {
        load(m_merged->front().first);
        m_value_offset = m_merged->front().second;
    }
}

// Clears the previous decoded key first; otherwise a plain key after an escaped one would be
// reported under the old name.
void JsonView::MemberIterator::load(std::size_t key_offset) {
    m_key_offset = key_offset;
    const std::string_view raw = raw_key(m_document->text(), key_offset);
    m_decoded_key.reset();
    if (has_escape(raw)) {
        m_decoded_key = decoded_text(raw);
    }
}

// The key of an escaped member points into this iterator and lasts until it is advanced or
// destroyed; a plain key points into the document.
JsonMember JsonView::MemberIterator::operator*() const {
    const std::string_view key = m_decoded_key ? std::string_view(*m_decoded_key) : raw_key(m_document->text(), m_key_offset);
    return JsonMember{key, JsonView(*m_document, m_value_offset)};
}

JsonView::MemberIterator& JsonView::MemberIterator::operator++() {
    if (m_merged) {
        if (++m_index < m_merged->size()) {
            load((*m_merged)[m_index].first);
            m_value_offset = (*m_merged)[m_index].second;
        } else {
            // npos in the key offset marks the end for the merged list as well as for the walk
            // through the text.
            m_key_offset = std::string_view::npos;
        }
        return *this;
    }
    // The next key is found by skipping the current value, so `m_value_offset` must still belong
    // to the current member here.
    const std::size_t next = next_member(m_document->text(), m_value_offset);
    if (next == std::string_view::npos) {
        m_key_offset = next;
    } else {
        load(next);
        m_value_offset = value_offset(m_document->text(), next);
    }
    return *this;
}

namespace {

// A scalar of a held document: a string decoded piece by piece into the writer, a number as the
// value it reads as.
void write_view_scalar(JsonWriter& writer, const JsonView& value) {
    switch (value.kind()) {
        case JsonView::Kind::String: {
            const std::string_view raw = value.raw();
            writer.begin_string();
            // Decoded straight into the writer, so a long string is never held a second time as a
            // whole.
            decode_json_string(raw.substr(1, raw.size() - 2), [&writer](std::string_view piece) { writer.string_piece(piece); });
            writer.end_string();
            break;
        }
        case JsonView::Kind::Number: {
            const JsonNumber number = value.number();
            switch (number.kind) {
                case JsonNumber::Kind::Integer: writer.value(Json(number.integer)); break;
                // An integer such as 18446744073709551615 does not fit the signed type and needs
                // its own case.
                case JsonNumber::Kind::Unsigned: writer.value(Json(number.unsigned_integer)); break;
                case JsonNumber::Kind::Float: writer.value(Json(number.floating)); break;
            }
            break;
        }
        case JsonView::Kind::Boolean:
            writer.value(Json(value.boolean()));
            break;
        default:
            writer.value(Json(nullptr));
            break;
    }
}

}  // namespace

// Open containers are kept on a stack of its own instead of by recursion, so deep nesting does not
// use up the call stack. Each step holds the iterator of one open container; the other iterator
// stays at its default.
void write_json_view(JsonWriter& writer, const JsonView& value) {
    // An object that gives a key twice is printed as its value built (held to the document's budget).
    struct Step {
        JsonView::ElementIterator element;
        JsonView::MemberIterator member;
        bool object;
    };
    std::vector<Step> steps;
    const auto start = [&](const JsonView& item) {
        if (item.is_object() && item.repeats_keys()) {
            Json built = item.to_json();
            writer.value(built);
            release_json(built);
        } else if (item.is_object()) {
            writer.begin_object();
            steps.push_back({{}, item.members().begin(), true});
        } else if (item.is_array()) {
            writer.begin_array();
            steps.push_back({item.elements().begin(), {}, false});
        } else {
            write_view_scalar(writer, item);
        }
    };
    start(value);
    while (!steps.empty()) {
        Step& step = steps.back();
        // A default iterator equals the end. The pop leaves `step` dangling, so the loop must
        // start over at once.
        if (step.object ? step.member == JsonView::MemberIterator() : step.element == JsonView::ElementIterator()) {
            steps.pop_back();
            writer.end();
            continue;
        }
        if (step.object) {
            const JsonMember member = *step.member;
            // The key is written before the iterator advances, as it may point into it. The
            // advance in turn comes before `start`, which may grow `steps` and so invalidate
            // `step`.
            writer.key(member.key);
            ++step.member;
            start(member.value);
        } else {
            const JsonView element = *step.element;
            ++step.element;
            start(element);
        }
    }
}

void print_json_view(const Streams& io, const JsonView& value) {
    {
        // The inner scope destroys the writer before the newline goes to the same stream.
        JsonWriter writer(io.out, true);
        write_json_view(writer, value);
    }
    io.out << '\n';
}

}  // namespace tolv
