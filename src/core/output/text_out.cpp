// The output stream that neutralises everything streamed in.
#include "core/output/text_out.h"

#include <ostream>

#include "core/output/table.h"
#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"

namespace tolv {

TextOut::TextOut(std::ostream& stream, bool color, int width) : m_stream(&stream), m_color(color), m_width(width) {}

TextOut& TextOut::operator<<(std::string_view text) {
    // A long text (a page of hundreds of megabytes) is neutralised a piece at a time, never held twice.
    // Each piece ends before a character's first byte, where the text's own characters end too.
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    do {
        const std::size_t cut = piece_cut(text, kPiece);
        *m_stream << sanitize_for_terminal(text.substr(0, cut));
        text.remove_prefix(cut);
    } while (!text.empty());
    return *this;
}

TextOut& TextOut::operator<<(const Styled& piece) {
    *m_stream << paint_with(m_color, sanitize_for_terminal(piece.text), piece.style);
    return *this;
}

TextOut& TextOut::operator<<(const Table& table) {
    // The renderer neutralises every cell itself; what it adds are the frame and our own styles.
    table.write(*m_stream);
    return *this;
}

void TextOut::write_number(long long value) {
    *m_stream << value;
}

void TextOut::write_number(unsigned long long value) {
    *m_stream << value;
}

void TextOut::write_number(double value) {
    *m_stream << value;
}

TextOut& TextOut::line_start() {
    *m_stream << '\r';
    return *this;
}

void TextOut::flush() {
    m_stream->flush();
}

}  // namespace tolv
