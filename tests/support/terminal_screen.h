// What a terminal shows after the bytes written to it, worked out as a terminal works it out: each
// character takes the columns the C library gives it in a UTF-8 locale (`wcwidth`), one of no columns
// goes on the cell before it, a character written over half of a wide one blanks its other half, and
// the cursor moves, screen clears and SGR sequences the interface writes act as they do there. The
// interface's own measure of text is not used: it is what that measure must agree with.
//
//     test::TerminalScreen terminal_screen(80, 24);
//     terminal_screen.feed(fake_terminal.written());
//     EXPECT_EQ(terminal_screen.lines(), screen.last_frame().lines());
#pragma once

#include <locale.h>
#include <wchar.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/unicode_text.h"

namespace tolv::test {

// The columns a terminal gives a character: the C library's in a UTF-8 locale; -1 for one the library
// calls unprintable.
inline int terminal_columns(char32_t code) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const locale_t before = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(code));
    uselocale(before);
    return width;
}

class TerminalScreen {
public:
    TerminalScreen(std::uint16_t columns, std::uint16_t rows)
        : m_columns(columns), m_cells(std::size_t{columns} * rows, " ") {}

    void feed(std::string_view bytes) {
        for (std::size_t pos = 0; pos < bytes.size();) {
            if (bytes[pos] == '\x1b') {
                pos = control(bytes, pos);
                continue;
            }
            const Utf8Step step = decode_utf8_at(bytes, pos);
            put(std::string(bytes.substr(pos, step.length)), step.code);
            pos += step.length;
        }
    }

    // A row's cells one after another, as `tui::Buffer::row_text` gives them (the second column of a
    // wide character adds nothing).
    std::vector<std::string> lines() const {
        std::vector<std::string> rows;
        for (std::size_t start = 0; start < m_cells.size(); start += m_columns) {
            std::string row;
            for (std::size_t x = 0; x < m_columns; ++x) {
                row += m_cells[start + x];
            }
            rows.push_back(row);
        }
        return rows;
    }

private:
    std::string& cell(std::size_t x) { return m_cells[m_y * m_columns + x]; }

    void put(const std::string& symbol, char32_t code) {
        const int columns = terminal_columns(code);
        // What the library calls unprintable is drawn in one cell.
        const std::size_t width = columns < 0 ? 1 : static_cast<std::size_t>(columns);
        if (width == 0) {
            // On the character before the cursor, a wide one from its first column.
            std::size_t x = m_x;
            while (x > 0 && cell(x - 1).empty()) {
                --x;
            }
            if (x > 0) {
                cell(x - 1) += symbol;
            }
            return;
        }
        if (m_x + width > m_columns) {
            return;  // the interface never writes past a row's end
        }
        if (m_x > 0 && cell(m_x).empty()) {
            cell(m_x - 1) = " ";
        }
        for (std::size_t x = m_x + width; x < m_columns && cell(x).empty(); ++x) {
            cell(x) = " ";
        }
        cell(m_x) = symbol;
        for (std::size_t extra = 1; extra < width; ++extra) {
            cell(m_x + extra).clear();
        }
        m_x += width;
    }

    // The escape sequence at `pos`; where what follows it begins.
    std::size_t control(std::string_view bytes, std::size_t pos) {
        if (pos + 1 >= bytes.size() || bytes[pos + 1] != '[') {
            return pos + 2;
        }
        std::size_t end = pos + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
            ++end;
        }
        const std::string params(bytes.substr(pos + 2, end - pos - 2));
        const char final = end < bytes.size() ? bytes[end] : '\0';
        if (final == 'H') {
            const std::size_t split = params.find(';');
            m_y = static_cast<std::size_t>(std::atoi(params.substr(0, split).c_str()) - 1);
            m_x = static_cast<std::size_t>(std::atoi(params.substr(split + 1).c_str()) - 1);
        } else if (final == 'J' && params == "2") {
            m_cells.assign(m_cells.size(), " ");
        }
        return end + 1;  // SGR and the rest change no cell
    }

    std::size_t m_columns;
    std::vector<std::string> m_cells;
    std::size_t m_x = 0;
    std::size_t m_y = 0;
};

}  // namespace tolv::test
