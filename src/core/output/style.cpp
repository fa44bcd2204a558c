// Terminal styles and the colour rules of the program's values.
#include "core/output/style.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include "core/streams.h"

namespace tolv {
namespace {

// The enumerator's value is its offset within a block of eight colour codes, Black 0 to White 7,
// so the order of `BasicColor` must not change.
int basic_index(BasicColor color) { return static_cast<int>(color); }

// The two bases serve basic and bright colours, `extended` serves palette and RGB ones. With 30,
// 90 and 38, Red gives ESC[31m, bright Red ESC[91m, palette entry 200 ESC[38;5;200m and RGB 1, 2,
// 3 ESC[38;2;1;2;3m.
std::string color_sequence(const Color& color, int basic_base, int bright_base, int extended) {
    if (const auto* basic = std::get_if<BasicColor>(&color)) {
        return "\x1b[" + std::to_string(basic_base + basic_index(*basic)) + "m";
    }
    if (const auto* bright = std::get_if<Bright>(&color)) {
        return "\x1b[" + std::to_string(bright_base + basic_index(bright->color)) + "m";
    }
    if (const auto* palette = std::get_if<Palette>(&color)) {
        return "\x1b[" + std::to_string(extended) + ";5;" + std::to_string(palette->index) + "m";
    }
    const auto& rgb = std::get<Rgb>(color);
    return "\x1b[" + std::to_string(extended) + ";2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" +
           std::to_string(rgb.b) + "m";
}

}  // namespace

std::string TextStyle::prefix() const {
    // Indexed by the bit number of `Effect`, so both lists must keep the same order and length:
    // Bold | Underline is 9, bits 0 and 3, and gives the codes 1 and 4.
    static constexpr const char* effect_codes[] = {"1", "2", "3", "4", "21", "4:3", "4:4", "4:5", "5", "7", "8", "9"};
    std::string text;
    for (int bit = 0; bit < 12; ++bit) {
        if ((effects & (1u << bit)) != 0) {
            text += "\x1b[";
            text += effect_codes[bit];
            text += "m";
        }
    }
    if (fg) {
        text += color_sequence(*fg, 30, 90, 38);
    }
    if (bg) {
        text += color_sequence(*bg, 40, 100, 48);
    }
    if (underline) {
        // Underline colours exist only as palette or RGB sequences; a basic colour maps to its index.
        Color as_extended = *underline;
        if (const auto* basic = std::get_if<BasicColor>(&as_extended)) {
            as_extended = Palette{static_cast<std::uint8_t>(basic_index(*basic))};
        } else if (const auto* bright = std::get_if<Bright>(&as_extended)) {
            // The bright colours follow the eight basic ones in the palette: bright Red becomes
            // entry 8 + 1 = 9.
            as_extended = Palette{static_cast<std::uint8_t>(8 + basic_index(bright->color))};
        }
        // Only palette and RGB colours are left at this point, so the two zero bases are never
        // used.
        text += color_sequence(as_extended, 0, 0, 58);
    }
    return text;
}

std::string paint_with(bool color, std::string_view text, const TextStyle& style) {
    if (!color || style.is_plain()) {
        return std::string(text);
    }
    return style.prefix() + std::string(text) + "\x1b[0m";
}

std::string paint(const Streams& io, std::string_view text, const TextStyle& style) {
    return paint_with(io.out_color, text, style);
}

std::string paint_stderr(const Streams& io, std::string_view text, const TextStyle& style) {
    return paint_with(io.err_color, text, style);
}

bool color_enabled_stdout(const Streams& io) {
    return io.out_color;
}

bool color_enabled_stderr(const Streams& io) {
    return io.err_color;
}

// NaN fails both comparisons and ends up dimmed.
TextStyle importance_style(double importance) {
    if (importance >= 0.7) {
        return style_fg(BasicColor::Green);
    }
    if (importance >= 0.4) {
        return style_fg(BasicColor::Yellow);
    }
    return TextStyle{{}, {}, {}, Dimmed};
}

TextStyle score_style(double score) {
    if (score >= 0.8) {
        return style_fg(BasicColor::Green, Bold);
    }
    if (score >= 0.5) {
        return style_fg(BasicColor::Green);
    }
    if (score >= 0.3) {
        return style_fg(BasicColor::Yellow);
    }
    return TextStyle{{}, {}, {}, Dimmed};
}

std::string format_decimals(double value, int decimals) {
    char buffer[512];
    // The result is the length the full text needs, even when the buffer was too small, and so
    // decides between the three ways out below.
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (length < 0) {
        return {};
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    // One byte more than the text, because snprintf also writes a terminating zero; the resize
    // afterwards cuts it off.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string format_shortest_decimal(double value) {
    // Fixed notation of the largest double takes 309 digits; the rest is headroom.
    std::array<char, 400> buffer{};
    // With no precision given, to_chars picks the fewest digits that read back exactly. Tiny
    // values are the longest: 5e-324 takes 326 characters.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc{}) {
        return {};
    }
    return std::string(buffer.data(), end);
}

std::string paint_importance(const Streams& io, double importance) {
    // The style follows the unrounded value, so 0.68 is shown as 0.7 but in yellow.
    return paint(io, format_decimals(importance, 1), importance_style(importance));
}

std::string paint_score(const Streams& io, double score) {
    return paint(io, format_decimals(score, 2), score_style(score));
}

}  // namespace tolv
