// The bounded JSON reader in the ways the program calls it, chosen by the first byte: whole, with the
// root's repeated keys kept, with a selection of members (a server reply), or held as it came alone;
// every text is then held as it came too (a reply read where it lies). What it accepts must print,
// pretty or compact, and read back to the same value; its scanner must take exactly what the JSON
// library's parser takes within the depth bound, and a held document must print and build as the
// value the reader builds, and its values read one by one (members found by key, texts whole and in
// pieces, numbers, lists by member) as the parts of that value. Whatever the text, its JSON string
// literal reads back to a string: the text itself where it is UTF-8. A text refused is refused for the
// same reason when nothing of it may be quoted, the quote left out.
// Bits 2 and 3 of the first byte hold the held document and a second reading to a budget (json_budget.h)
// small enough that most texts overrun it: what is built of them must then be refused as a reply is,
// under the document's context, and what fits must be the value built without one.
// With the first byte's high bit set, the first byte kStretch of the text stands for kStretchBytes
// letters: strings of a mebibyte and more take a path of their own, which inputs of the fuzzer's usual
// few kilobytes never reach and inputs of that size would make slow to mutate. Such a text is printed
// and read back once, and held only when that is the way chosen (each pass over a mebibyte takes a
// tenth of a second under the sanitizers, and a held text is read over and over); refused, its reason
// is the one the library's parser gives over the whole text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/bounded_json.h"
#include "core/json/json_document.h"
#include "core/json/json_scan.h"
#include "core/output/json_output.h"
#include "core/output/json_writer.h"
#include "core/output/unicode_text.h"

namespace {

constexpr char kStretch = '\x01';
constexpr std::size_t kStretchBytes = std::size_t{1} << 20;

std::string stretched(std::string_view text) {
    const std::size_t at = text.find(kStretch);
    if (at == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, at));
    out.append(kStretchBytes, 'x');
    out.append(text.substr(at + 1));
    return out;
}

bool g_long = false;  // the text was stretched: one round trip only

void round_trip(const tolv::Json& value) {
    std::ostringstream first;
    tolv::write_pretty_json(first, value);
    const tolv::Json again = tolv::parse_outside_json(first.str());
    std::ostringstream second;
    tolv::write_pretty_json(second, again);
    if (first.str() != second.str()) std::abort();
    if (g_long) return;
    // One compact line (as --jsonl prints) reads back to the same value too.
    std::ostringstream compact;
    tolv::write_compact_json(compact, value);
    if (compact.str().find('\n') != std::string::npos) std::abort();
    std::ostringstream third;
    tolv::write_pretty_json(third, tolv::parse_outside_json(compact.str()));
    if (first.str() != third.str()) std::abort();
}

// Whether the library's parser takes the text and its nesting stays within the bound.
bool library_takes(std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !tolv::Json::accept(text)) return false;
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest <= tolv::kMaxJsonDepth;
}

// The reason a stretched text is refused with, when it is the parser's: the message the library's parser
// gives over the whole text (it is asked over the text without the stretches that cannot change its
// answer), of a long quote (of what it read last, or of a number too large) only its end.
void check_reason(std::string_view text, const std::string& reason) {
    if (!reason.starts_with("[json.exception.")) return;
    std::string whole;
    try {
        [[maybe_unused]] const tolv::Json taken = tolv::Json::parse(text);
    } catch (const tolv::Json::exception& error) {
        whole = error.what();
    }
    if (whole == reason) return;
    std::size_t head = std::string::npos;
    for (const std::string_view quote : {std::string_view("last read: '"), std::string_view("parsing '")}) {
        if (const std::size_t at = whole.find(quote); at != std::string::npos && head == std::string::npos) {
            head = at + quote.size();
        }
    }
    if (head == std::string::npos) std::abort();
    if (reason.compare(0, head, whole, 0, head) != 0 || reason.compare(head, 3, "...") != 0) std::abort();
    const std::size_t tail = reason.size() - head - 3;
    if (tail > whole.size() || reason.compare(head + 3, tail, whole, whole.size() - tail, tail) != 0) std::abort();
}

// The reason of a text that may hold a secret (json_refusal_quoting_nothing): the reader's reason up to
// where it quotes the text, and then no quote at all.
void check_quiet_reason(std::string_view text, const std::string& reason) {
    const std::string quiet = tolv::json_refusal_quoting_nothing(text);
    if (quiet.find("last read: '") != std::string::npos || quiet.find("parsing '") != std::string::npos) std::abort();
    std::size_t quote = std::string::npos;
    for (const std::string_view lead :
         {std::string_view("; last read: '"), std::string_view("number overflow parsing '")}) {
        quote = std::min(quote, reason.find(lead));
    }
    if (quote == std::string::npos) {
        if (quiet != reason) std::abort();
        return;
    }
    if (quiet.compare(0, quote, reason, 0, quote) != 0) std::abort();
}

constexpr std::string_view kContext = "reading response body from /fuzz";

// The budget bits 2 and 3 of the first byte give: the program's own, twice the text, three times the
// text and 1000 bytes, or three times a text of one byte (nothing built at all).
tolv::JsonBudget budget_of(std::uint8_t first) {
    switch ((first >> 2) & 3) {
    case 1: return tolv::JsonBudget{0, 0};
    case 2: return tolv::JsonBudget{1000, 0};
    case 3: return tolv::JsonBudget{0, 1};
    default: return tolv::JsonBudget{};
    }
}

tolv::JsonBudget g_budget;

// A value refused by its budget: never by the program's own (no input here comes near it), and with
// the budget's words, under the document's context when a held document refused it.
void check_refusal(const tolv::JsonBudgetError& error, bool held) {
    if (g_budget.slack == tolv::kJsonBudgetSlack && g_budget.source_bytes == 0) std::abort();
    const auto& messages = error.messages();
    if (!messages.back().starts_with("too large to hold in memory (more than 3 times its ")) std::abort();
    if (held != (messages.size() == 2 && messages.front() == kContext)) std::abort();
}

// Runs `body`; false when the held document's budget refused what it built.
template <class Body>
bool within_budget(Body&& body) {
    try {
        body();
        return true;
    } catch (const tolv::JsonBudgetError& error) {
        check_refusal(error, true);
        return false;
    }
}

std::string pretty(const tolv::Json& value) {
    std::ostringstream out;
    tolv::write_pretty_json(out, value);
    return out.str();
}

// A number as read where it lies, built.
tolv::Json number_value(const tolv::JsonNumber& number) {
    switch (number.kind) {
    case tolv::JsonNumber::Kind::Integer: return tolv::Json(number.integer);
    case tolv::JsonNumber::Kind::Unsigned: return tolv::Json(number.unsigned_integer);
    case tolv::JsonNumber::Kind::Float: return tolv::Json(number.floating);
    }
    std::abort();
}

// Building each value a walk meets costs its depth in passes over the text: a walk stops after so many.
constexpr std::size_t kMostValues = 2048;

void read_object(const tolv::JsonView& object, const std::optional<tolv::Json>& built,
                 std::vector<tolv::JsonView>& pending) {
    std::vector<std::string> keys;
    for (const tolv::JsonMember member : object.members()) {
        // A key given twice is read as the value built reads it: its last value.
        const auto found = object.find(member.key);
        if (!found || found->offset() != member.value.offset()) std::abort();
        if (object.elements(member.key).count() != member.value.elements().count()) std::abort();
        keys.emplace_back(member.key);
        pending.push_back(member.value);
    }
    if (built) {
        if (built->size() != keys.size()) std::abort();
        std::size_t at = 0;
        for (const auto& [key, value] : built->items()) {
            if (key != keys[at++]) std::abort();
        }
    }
    if (keys.empty()) return;
    const std::string_view first = keys.front();
    const std::string_view last = keys.back();
    const std::string_view wanted[] = {last, first};
    tolv::Json picked;
    if (within_budget([&] { picked = object.picked(wanted); })) {
        if (picked.size() != (first == last ? 1 : 2)) std::abort();
        if (built && (picked.at(std::string(first)) != built->at(std::string(first)) ||
                      picked.at(std::string(last)) != built->at(std::string(last)))) {
            std::abort();
        }
    }
    // A path a level into the first member, another through a value that may be no object.
    const auto inner = object.find(first)->members();
    const std::string_view below = inner.empty() ? std::string_view("id") : (*inner.begin()).key;
    tolv::Json scalars;
    if (within_budget([&] { scalars = object.picked_scalars({{first, below}, {last}, {last, below}}); })) {
        if (!scalars.is_object() || scalars.empty()) std::abort();
    }
}

void read_array(const tolv::JsonView& array, const std::optional<tolv::Json>& built,
                std::vector<tolv::JsonView>& pending) {
    std::size_t count = 0;
    std::optional<std::string> id;
    for (const tolv::JsonView element : array.elements()) {
        ++count;
        pending.push_back(element);
        if (const auto element_id = element.find("id"); !id && element_id && element_id->is_string()) {
            id = element_id->text();
        }
    }
    if (count != array.elements().count() || (built && built->size() != count)) std::abort();
    if (!id) return;
    std::optional<tolv::Json> found;
    if (within_budget([&] { found = tolv::json_object_with_id(array.elements(), *id); })) {
        if (!found || !found->is_object() || found->at("id") != *id) std::abort();
    }
}

// Every value of `document` (up to kMostValues) read through the view: each as the part of the value
// built it is (`root` built already, or none). A stretched text is built at its root alone: each value
// built again would be another pass over its mebibyte for each level above it.
void read_values(const tolv::JsonDocument& document, std::optional<tolv::Json> root) {
    std::vector<tolv::JsonView> pending{document.root()};
    for (std::size_t visited = 0; !pending.empty() && visited < kMostValues; ++visited) {
        const tolv::JsonView view = pending.back();
        pending.pop_back();
        std::optional<tolv::Json> built;
        if (visited == 0) {
            built = std::move(root);
        } else if (!g_long) {
            (void)within_budget([&] { built = view.to_json(); });
        }
        switch (view.kind()) {
        case tolv::JsonView::Kind::Null:
            if (view.raw() != "null" || (built && !built->is_null())) std::abort();
            break;
        case tolv::JsonView::Kind::Boolean:
            if (view.boolean() != (view.raw() == "true") || (built && *built != view.boolean())) std::abort();
            break;
        case tolv::JsonView::Kind::Number: {
            const tolv::Json number = number_value(view.number());
            if (built && (built->type() != number.type() || pretty(*built) != pretty(number))) std::abort();
            break;
        }
        case tolv::JsonView::Kind::String: {
            const std::string whole = view.text();
            std::string joined;
            view.text_in_pieces([&](std::string_view piece) {
                if (piece.empty() || piece.size() > std::size_t{64} * 1024 || !tolv::is_valid_utf8(piece))
                    std::abort();
                joined.append(piece);
            });
            if (joined != whole || (built && built->get_ref<const std::string&>() != whole)) std::abort();
            break;
        }
        case tolv::JsonView::Kind::Array:
            read_array(view, built, pending);
            break;
        case tolv::JsonView::Kind::Object:
            (void)within_budget([&] { read_object(view, built, pending); });
            break;
        }
        if (built) tolv::release_json(*built);
    }
}

void held_document(std::string_view text) {
    if (tolv::scan_json_text(text, tolv::JsonScan{}) != library_takes(text)) std::abort();
    std::optional<tolv::Json> built;
    try {
        built = tolv::parse_outside_json(text);
    } catch (const tolv::Error&) {
    }
    std::optional<tolv::JsonDocument> document;
    try {
        document.emplace(std::string(text), g_budget, std::string(kContext));
    } catch (const tolv::JsonBudgetError& error) {
        check_refusal(error, true);
        return;
    } catch (const tolv::Error&) {
    }
    if (built.has_value() != document.has_value()) std::abort();
    if (!built) return;
    const std::string from_tree = pretty(*built);
    // The same text read whole within a budget of its own: the same value, or refused.
    if (g_budget.slack != tolv::kJsonBudgetSlack || g_budget.source_bytes != 0) {
        try {
            tolv::Json within = tolv::parse_outside_json(text, g_budget);
            if (pretty(within) != from_tree) std::abort();
            tolv::release_json(within);
        } catch (const tolv::JsonBudgetError& error) {
            check_refusal(error, false);
        }
    }
    tolv::release_json(*built);
    std::ostringstream from_text;
    const bool written = within_budget([&] {
        tolv::JsonWriter writer(from_text);
        write_json_view(writer, document->root());
    });
    if (written && from_tree != from_text.str()) std::abort();
    std::optional<tolv::Json> rebuilt;
    if (within_budget([&] { rebuilt = document->root().to_json(); }) && from_tree != pretty(*rebuilt)) std::abort();
    read_values(*document, std::move(rebuilt));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string long_text;
    g_long = (data[0] & 0x80) != 0;
    if (g_long) {
        long_text = stretched(text);
        text = long_text;
    }
    if (!g_long) {
        try {
            const tolv::Json literal = tolv::parse_outside_json(tolv::json_string_literal(text));
            if (!literal.is_string() || (tolv::is_valid_utf8(text) && literal.get_ref<const std::string&>() != text))
                std::abort();
        } catch (const tolv::Error&) {
            std::abort();
        }
    }
    g_budget = budget_of(data[0]);
    try {
        switch ((data[0] & 0x7f) % 4) {
        case 0: {
            tolv::Json value;
            try {
                value = tolv::parse_outside_json(text);
            } catch (const tolv::Error& error) {
                if (g_long) check_reason(text, error.chain());
                check_quiet_reason(text, error.chain());
                throw;
            }
            if (!g_long && !tolv::try_parse_outside_json(text))
                std::abort();
            round_trip(value);
            tolv::release_json(value);
            break;
        }
        case 1: {
            tolv::Json members = tolv::Json::array();
            const tolv::Json value = tolv::parse_outside_json(text, members);
            if (!members.empty() && !value.is_object()) std::abort();
            round_trip(value);
            round_trip(members);
            break;
        }
        case 2: {
            static constexpr std::string_view root_keys[] = {"data", "total", "next"};
            static constexpr std::string_view element_keys[] = {"id", "content"};
            std::size_t taken = 0;
            tolv::JsonSelection selection;
            selection.root_keys = root_keys;
            selection.list_key = "data";
            selection.element_keys = element_keys;
            selection.on_element = [&](tolv::Json&& element) {
                round_trip(element);
                return ++taken < 3;
            };
            const bool own_budget = g_budget.slack == tolv::kJsonBudgetSlack && g_budget.source_bytes == 0;
            round_trip(tolv::parse_outside_json_selected(text, selection, own_budget ? nullptr : &g_budget));
            break;
        }
        default:
            break;
        }
    } catch (const tolv::JsonBudgetError& error) {
        check_refusal(error, false);
    } catch (const tolv::Error&) {
    }
    if (!g_long || (data[0] & 3) == 3) held_document(text);
    return 0;
}
