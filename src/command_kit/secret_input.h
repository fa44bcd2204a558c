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

struct Streams;

// All of standard input (`in`, read to its end by `read_stream_capped`) as UTF-8 text. Errors:
// "reading stdin: {reason}" for a read that failed (file_system.h), "reading stdin: the input is larger
// than {cap_shown}" past `cap` bytes, "reading stdin: the input is not valid UTF-8".
std::string stdin_text(std::istream& in, std::size_t cap, std::string_view cap_shown);

// What standard input may hold for a secret.
inline constexpr std::size_t kSecretInputCap = std::size_t{64} << 10;

// The first line of `io.in` as the secret `what` names ("the API key", "the connect link"). The read
// ends at the line's end, so input held open after it (a pipe, a terminal) is not waited for; the rest
// is left unread. Where standard input is a terminal (`io.in_terminal`) standard error says what is
// read ("API key: ", "Connect link: "), the line is read with its echo off, only the line's end echoed
// (one that does not come, as at Ctrl-D, is ended on standard error), and the terminal's settings are
// put back afterwards, also when a signal ends the run meanwhile (any that ends it, as
// `kTerminalEndingSignals` of signal_give_back.h lists them), before a stop (Ctrl-Z) and again after
// it; a terminal whose echo cannot be turned off is not read. From a pipe or a file nothing is said.
// A leading byte-order mark and the white space around the line are dropped. Nothing is written
// anywhere. Errors, all "reading stdin: ...": "{reason}" for a read that failed, "the input is larger
// than 64 KiB" for a line longer than `kSecretInputCap`, "the input is not valid UTF-8", "{what} is
// empty" for no line or a blank one, "{what} holds {character}" for a control character inside it ("a
// NUL byte", "a carriage return", "a tab", "the control character U+001B"), "cannot turn the
// terminal's echo off: {reason}".
std::string read_secret_line(Streams& io, std::string_view what);

// `value` as the secret it stands for: for "-", `read_secret_line`; any other value is the secret
// itself, untouched.
std::string secret_value(std::string value, Streams& io, std::string_view what);
std::optional<std::string> secret_value(std::optional<std::string> value, Streams& io, std::string_view what);

}  // namespace tolv
