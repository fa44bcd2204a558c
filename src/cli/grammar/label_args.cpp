/*
 * Gathers label names from two repeatable options, one taking each value literally and the other
 * splitting it at commas. The parsed texts are first copied into `MemoryLabelArgs`;
 * `collect_label_args` then returns views into that record, so it must outlive them. List pieces
 * are trimmed of Unicode white space, which is why a small UTF-8 decoder is included.
 */
#include "cli/grammar/label_args.h"

#include <optional>

namespace tolv::cli {
namespace {

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// The UTF-8 sequence starting at `pos`, or nothing when the bytes there are not one.
std::optional<CodePoint> decode_at(std::string_view text, std::size_t pos) {
    // `pos` must lie inside `text`, as this byte is read without a check.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return CodePoint{lead, 1};
    }
    // The high bits of the lead byte give the length and its low bits start the value. For C2 A0
    // the length is 2 and the value is (2 << 6) | 0x20 = 0xA0, a no-break space.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (pos + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    return CodePoint{value, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto point = decode_at(text, begin);
        // Malformed bytes end the trimming and stay in the result.
        if (!point || !is_white_space(point->value)) {
            break;
        }
        begin += point->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back over continuation bytes to the lead byte of the last code point.
        std::size_t lead = end - 1;
        while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
            --lead;
        }
        const auto point = decode_at(text, lead);
        // The decoded sequence must end exactly at `end`. With the bytes 20 80 the search stops at
        // the space, whose length 1 differs from 2, so nothing is cut.
        if (!point || point->length != end - lead || !is_white_space(point->value)) {
            break;
        }
        end = lead;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

void memory_label_args_augment(Command& command) {
    command.group("MemoryLabelArgs", {"literal", "lists"});
    command.arg(Arg::option("literal").long_name("label").short_name('l').value_name("LABEL").append().help(
        "One label name (repeatable; commas are literal; replaces labels on update)"));
    command.arg(Arg::option("lists").long_name("labels").value_name("LABELS").append().help(
        "Comma-separated label names (repeatable; trims list segments)"));
}

MemoryLabelArgs memory_label_args_from_arg_matches(const ArgMatches& matches) {
    MemoryLabelArgs args;
    args.literal = matches.get_texts("literal");
    args.lists = matches.get_texts("lists");
    return args;
}

// Literal names come first, unchanged even if empty, then the list pieces in order; duplicates are
// kept.
std::vector<std::string_view> collect_label_args(const MemoryLabelArgs& args) {
    std::vector<std::string_view> names;
    for (const auto& name : args.literal) {
        names.emplace_back(name);
    }
    for (const auto& list : args.lists) {
        std::string_view rest = list;
        while (true) {
            const auto comma = rest.find(',');
            // Without a comma, `substr` takes all the rest. The list " a, ,b " yields "a" and "b":
            // the middle piece trims to nothing and is dropped.
            const std::string_view piece = trim_white_space(rest.substr(0, comma));
            if (!piece.empty()) {
                names.push_back(piece);
            }
            // Must precede the step past the comma, since `npos + 1` wraps to 0 and the loop would
            // never advance.
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    return names;
}

}  // namespace tolv::cli
