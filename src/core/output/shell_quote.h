// Words of command lines printed for the user to paste into a POSIX shell.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

// `text` in single quotes, each single quote inside written '\'' so that the shell reads the text back
// byte for byte: it's -> 'it'\''s'. The empty text becomes ''.
std::string quote_command_argument(std::string_view text);

// `text` unchanged when it is not empty and holds only letters, digits and -_.:/@%+=, (nothing a shell
// would expand or split); otherwise `quote_command_argument` of it.
std::string shell_word(std::string_view text);

}  // namespace tolv
