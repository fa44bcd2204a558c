// Terminal text styles and painting: SGR sequences, applied only when the stream's colour is on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolv {

struct Streams;

enum class BasicColor : std::uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

struct Bright {
    BasicColor color;
};
struct Palette {
    std::uint8_t index;
};
struct Rgb {
    std::uint8_t r, g, b;
};
using Color = std::variant<BasicColor, Bright, Palette, Rgb>;

enum Effect : std::uint16_t {
    Bold = 1 << 0,
    Dimmed = 1 << 1,
    Italic = 1 << 2,
    Underline = 1 << 3,
    DoubleUnderline = 1 << 4,
    CurlyUnderline = 1 << 5,
    DottedUnderline = 1 << 6,
    DashedUnderline = 1 << 7,
    Blink = 1 << 8,
    Invert = 1 << 9,
    Hidden = 1 << 10,
    Strikethrough = 1 << 11,
};

struct TextStyle {
    std::optional<Color> fg;
    std::optional<Color> bg;
    std::optional<Color> underline;  // palette or RGB only
    std::uint16_t effects = 0;

    bool is_plain() const { return !fg && !bg && !underline && effects == 0; }
    // The escape sequences that switch this style on.
    std::string prefix() const;
};

inline TextStyle style_fg(Color color, std::uint16_t effects = 0) { return TextStyle{color, {}, {}, effects}; }

// The text in `style` followed by the reset sequence, or the text unchanged when `color` is off
// or the style is plain.
std::string paint_with(bool color, std::string_view text, const TextStyle& style);
std::string paint(const Streams& io, std::string_view text, const TextStyle& style);
std::string paint_stderr(const Streams& io, std::string_view text, const TextStyle& style);

// Colour per stream and the colour rules of importance and score values.

// Whether colour is on for stdout / stderr in this run (decided once when the streams were made:
// `NO_COLOR` absent and the stream a terminal).
bool color_enabled_stdout(const Streams& io);
bool color_enabled_stderr(const Streams& io);

// Importance: green from 0.7, yellow from 0.4, dimmed below.
TextStyle importance_style(double importance);
// Score: bold green from 0.8, green from 0.5, yellow from 0.3, dimmed below.
TextStyle score_style(double score);

// `value` with exactly `decimals` decimals, rounded as standard decimal formatting does.
std::string format_decimals(double value, int decimals);
// The shortest decimal text that reads back as the same 64-bit float, never with an exponent and
// without a fraction for whole numbers ("0.7", "1", "100000000000000000000").
std::string format_shortest_decimal(double value);

// The importance at one decimal, painted for stdout.
std::string paint_importance(const Streams& io, double importance);
// The score at two decimals, painted for stdout.
std::string paint_score(const Streams& io, double score);

}  // namespace tolv
