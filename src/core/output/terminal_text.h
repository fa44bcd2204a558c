// Text from outside (the server, other applications' files) on its way to a terminal: the one place
// where control characters are neutralised, and the display width of what is printed.
#pragma once

#include <cstddef>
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
// two, combining marks and other zero-width characters none, an undecodable byte one.
std::size_t display_width(std::string_view text);

// The grapheme clusters of `text`, in order (each a view into `text`).
std::vector<std::string_view> split_graphemes(std::string_view text);

}  // namespace tolv
