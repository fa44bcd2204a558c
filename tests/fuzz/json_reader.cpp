// The bounded JSON reader in the ways the program calls it, chosen by the first byte: whole, with the
// root's repeated keys kept, with a selection of members (a server reply), and held as it came (a
// reply read where it lies). What it accepts must print, pretty or compact, and read back to the same
// value; its scanner must take exactly what the JSON library's parser takes within the depth bound,
// and a held document must print and build as the value the reader builds. Whatever the text, its JSON
// string literal reads back to a string: the text itself where it is UTF-8.
// With the first byte's high bit set, the first byte kStretch of the text stands for kStretchBytes
// letters: strings of a mebibyte and more take a path of their own, which inputs of the fuzzer's usual
// few kilobytes never reach and inputs of that size would make slow to mutate. Such a text is printed
// and read back once (each pass over a mebibyte takes a tenth of a second under the sanitizers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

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

void held_document(std::string_view text) {
    if (tolv::scan_json_text(text, tolv::JsonScan{}) != library_takes(text)) std::abort();
    std::optional<tolv::Json> built;
    try {
        built = tolv::parse_outside_json(text);
    } catch (const tolv::Error&) {
    }
    std::optional<tolv::JsonDocument> document;
    try {
        document.emplace(std::string(text));
    } catch (const tolv::Error&) {
    }
    if (built.has_value() != document.has_value()) std::abort();
    if (!built) return;
    std::ostringstream from_tree;
    tolv::write_pretty_json(from_tree, *built);
    std::ostringstream from_text;
    {
        tolv::JsonWriter writer(from_text);
        write_json_view(writer, document->root());
    }
    if (from_tree.str() != from_text.str()) std::abort();
    std::ostringstream rebuilt;
    tolv::write_pretty_json(rebuilt, document->root().to_json());
    if (from_tree.str() != rebuilt.str()) std::abort();
    tolv::release_json(*built);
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
    try {
        switch ((data[0] & 0x7f) % 4) {
        case 0: {
            tolv::Json value = tolv::parse_outside_json(text);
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
        case 3:
            held_document(text);
            break;
        default: {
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
            round_trip(tolv::parse_outside_json_selected(text, selection));
            break;
        }
        }
    } catch (const tolv::Error&) {
    }
    return 0;
}
