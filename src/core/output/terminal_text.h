// Text from outside (the server, other applications' files) on its way to a terminal: the one place
// where control characters are neutralised, and the display width of what is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

// `text` with every control character except line feed and tab (C0, DEL, C1; ESC among them) and
// every byte that is not well-formed UTF-8 replaced by U+FFFD, so that outside text cannot move the
// cursor, change colours or retitle the terminal. Handlers pass every line of outside text they
// print through it; the table renderer applies it to every cell.
std::string sanitize_for_terminal(std::string_view text);

// A token that is shown inside one line (an argument quoted by an error message): every control
// character, line feed and tab included, replaced by U+FFFD. Bytes that are not well-formed UTF-8 are
// kept, so that whoever judges the token still sees that it is not valid text; they are neutralised
// when the line is printed.
std::string sanitize_token_for_terminal(std::string_view token);

// Columns that `text` takes on a terminal: wide (East Asian wide and full-width) characters count
// two, combining marks, other zero-width characters and the conjoining Hangul vowels and finals (drawn
// on their syllable's cells) none, an undecodable byte one.
std::size_t display_width(std::string_view text);
// The columns of one character, as `display_width` counts them.
std::size_t code_point_width(char32_t code);

// The grapheme clusters of `text`, in order (each a view into `text`).
std::vector<std::string_view> split_graphemes(std::string_view text);

// The most characters a cluster holds as the terminal interface draws it. A terminal cell shows one
// cluster, and the longest that text in use puts together (a family emoji with skin tones, a stack of
// marks within the 30 the stream-safe form allows) stays well below this; a longer one is cut, so that
// a line that is one cluster of megabytes is measured and drawn a bounded piece at a time.
inline constexpr std::size_t kDrawnClusterChars = 32;

// One grapheme cluster of a text given in two parts: its bytes, in `second` the rest of a cluster
// that spans the join between the parts (empty otherwise).
struct Grapheme {
    std::string_view first;
    std::string_view second;

    bool empty() const { return first.empty() && second.empty(); }
    std::size_t size() const { return first.size() + second.size(); }
};

// The grapheme clusters of a text one at a time, split exactly as `split_graphemes` splits it, so
// that whoever reads only the start of a long text pays for that start alone. The text may come in
// two parts, read as one (they must meet between two characters): a long text with a short prefix or
// suffix needs no copy. Copies are independent cursors.
class GraphemeCursor {
public:
    enum class Controls { AsThemselves, AsDrawn };

    // With `Controls::AsDrawn` the clusters are those of the text as the terminal interface draws it:
    // every control character but the tab (line feed included) and every undecodable byte counted as
    // U+FFFD, a tab a cluster of its own (it is drawn as blanks), and no cluster longer than
    // `kDrawnClusterChars` characters (the next character begins a cluster as if the text began
    // there); the views are still of the text as given.
    explicit GraphemeCursor(std::string_view head, std::string_view tail = {},
                            Controls controls = Controls::AsThemselves);

    // The next cluster; an empty one at the end.
    Grapheme next();
    bool at_end() const { return m_pos >= m_head.size() + m_tail.size(); }
    // Bytes read so far, both parts counted.
    std::size_t position() const { return m_pos; }
    // The characters of the cluster `next` returned last (an undecodable byte counts as one).
    std::size_t chars() const { return m_chars; }

private:
    struct Step {
        std::int32_t code;  // -1: a byte that begins no character
        std::size_t length;
    };
    Step step_at(std::size_t pos) const;
    Grapheme slice(std::size_t begin, std::size_t end) const;

    std::string_view m_head;
    std::string_view m_tail;
    Controls m_controls;
    std::size_t m_pos = 0;
    std::int32_t m_previous = -1;
    std::int32_t m_state = 0;
    // The character at m_pos was weighed already: it begins the cluster that the next call returns.
    bool m_pending = false;
    std::size_t m_chars = 0;
};

}  // namespace tolv
