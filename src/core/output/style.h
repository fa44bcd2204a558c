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

}  // namespace tolv
