// The words of a command line that carry a secret: a connect link, an API key. Every user of the machine
// reads a run's command line (/proc/<pid>/cmdline, `ps`) for as long as it runs, so the program's first
// code blanks them there and keeps its own copy for the parser (`hide_secret_words`). The words are found
// by their place alone, before any of the grammar is made: a word taken for a secret that is none is
// blanked all the same, which changes nothing but what `ps` shows. "-" (the secret read from standard
// input) and an empty value hide nothing and stay as they are.
#pragma once

#include <cstddef>

namespace tolv::cli {

// Calls `found(context, index, offset)` once for each word of `argv` (argv[0] the program) that holds a
// secret, the secret running from byte `offset` to the word's end:
// - the value of `--api-key`, in every command (`connect`, `config set`, `config client set`,
//   `config provider set`; `tui`, whose own reader takes the next word whatever it is):
//   `--api-key=VALUE` after the "=", or `--api-key VALUE` the next word (outside `tui` only when it does
//   not begin with "-", as the parser reads it);
// - each positional word of `connect` (its link), every word after a "--" among them;
// - the VALUE of `config client set KEY VALUE`, unless KEY names the URL.
// Reads no further than argv[argc - 1]; allocates nothing.
using SecretWordFound = void (*)(void* context, int index, std::size_t offset);
void find_secret_words(int argc, const char* const* argv, SecretWordFound found, void* context);

// Points each argv[index] that `find_secret_words` finds at a copy of the word as it was, for the run,
// then writes "*" over the secret's bytes where the word lay, the memory the system shows as the
// process's command line. The copies stay for the whole run. A copy that cannot be made leaves its word
// as it is.
void hide_secret_words(int argc, char** argv);

}  // namespace tolv::cli
