// Texts shown as quoted literals, so that blanks, empty texts and invisible characters can be seen.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

// `text` in double quotes: a double quote or backslash gets a backslash before it; line feed,
// carriage return and tab are written \n, \r and \t; other characters that do not print (controls,
// format characters, separators other than the blank, unassigned and private-use code points,
// combining marks) as \u{hex}; an undecodable byte as \u{fffd}.
std::string quote_text_literal(std::string_view text);

// A text from outside placed inside one line of output (a file name in a result line): as it is when
// it holds no control character, else `quote_text_literal` of it, so that a line break in it neither
// splits the line nor goes unseen.
std::string one_line_field(std::string_view text);

// Ids and names placed inside request paths.

// One URL path segment: A-Z, a-z, 0-9, "-", ".", "_" and "~" kept, every other byte written as "%"
// and two upper-case hex digits. A segment that is exactly "." or ".." is written "%2E" / "%2E%2E"
// so that no server or proxy can read it as a step to the same or the parent path.
std::string encode_path_segment(std::string_view text);

// Words of command lines printed for the user to paste into a POSIX shell.

// `text` in single quotes, each single quote inside written '\'' so that the shell reads the text back
// byte for byte: it's -> 'it'\''s'. The empty text becomes ''.
std::string quote_command_argument(std::string_view text);

// `text` unchanged when it is not empty and holds only letters, digits and -_.:/@%+=, (nothing a shell
// would expand or split); otherwise `quote_command_argument` of it.
std::string shell_word(std::string_view text);

}  // namespace tolv
