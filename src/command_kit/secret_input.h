// A secret handed over on standard input: a connect link or an API key written "-" on the command line,
// which every user of the machine can read for as long as the run lasts, while its standard input is
// the user's alone.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

// All of standard input (`in`, read to its end by `read_stream_capped`) as UTF-8 text. Errors:
// "reading stdin: {reason}" for a read that failed (file_system.h), "reading stdin: the input is larger
// than {cap_shown}" past `cap` bytes, "reading stdin: the input is not valid UTF-8".
std::string stdin_text(std::istream& in, std::size_t cap, std::string_view cap_shown);

// What standard input may hold for a secret.
inline constexpr std::size_t kSecretInputCap = std::size_t{64} << 10;

// `value` as the secret it stands for: for "-", one line of standard input (`stdin_text`, at most 64 KiB),
// its line ends left off; any other value is the secret itself. `what` names the secret in the error
// "reading stdin: {what} must be on one line" for a line break before the last line's end.
std::string secret_value(std::string value, std::istream& in, std::string_view what);
std::optional<std::string> secret_value(std::optional<std::string> value, std::istream& in, std::string_view what);

}  // namespace tolv
