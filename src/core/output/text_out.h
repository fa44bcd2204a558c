// Text for people on stdout or stderr. Every piece of text streamed in passes the one neutraliser of
// control characters (`sanitize_for_terminal`), so a server reply or another program's file cannot
// move the cursor or retitle the terminal; the only escape sequences that reach the stream are the
// program's own styles, applied by `Styled` pieces and tables when colour is on.
//
//     ctx.out() << "Found " << total << " matches for " << query << "\n\n";
//     ctx.out() << styled("Deleted", style_fg(BasicColor::Green)) << ": " << id << '\n';
//     ctx.out() << table << '\n';
#pragma once

#include <concepts>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/output/style.h"

namespace tolv {

class Table;

// Text with a style of the program's own; the text itself is neutralised like any other.
struct Styled {
    std::string text;
    TextStyle style;
};

inline Styled styled(std::string text, TextStyle style) {
    return Styled{std::move(text), style};
}

class TextOut {
public:
    // `color`: styles are applied; `width`: terminal columns tables are fitted into (0: none).
    TextOut(std::ostream& stream, bool color, int width);

    bool color() const { return m_color; }
    int width() const { return m_width; }

    TextOut& operator<<(std::string_view text);
    TextOut& operator<<(const std::string& text) { return *this << std::string_view(text); }
    TextOut& operator<<(const char* text) { return *this << std::string_view(text); }
    TextOut& operator<<(char c) { return *this << std::string_view(&c, 1); }
    TextOut& operator<<(const Styled& piece);
    // The table laid out for this stream: its colour and width.
    TextOut& operator<<(const Table& table);

    template <class Number>
        requires(std::is_arithmetic_v<Number> && !std::same_as<Number, char> && !std::same_as<Number, bool>)
    TextOut& operator<<(Number value) {
        write_number(value);
        return *this;
    }

    // A carriage return of the program's own: the next text overwrites the current line (progress
    // lines that replace each other). Text streamed in never moves the cursor.
    TextOut& line_start();

    void flush();

private:
    void write_number(long long value);
    void write_number(unsigned long long value);
    void write_number(double value);
    template <class Number>
    void write_number(Number value) {
        if constexpr (std::is_floating_point_v<Number>) {
            write_number(static_cast<double>(value));
        } else if constexpr (std::is_signed_v<Number>) {
            write_number(static_cast<long long>(value));
        } else {
            write_number(static_cast<unsigned long long>(value));
        }
    }

    std::ostream* m_stream;
    bool m_color;
    int m_width;
};

}  // namespace tolv
