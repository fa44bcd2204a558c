// The system clipboard, reached through the desktop's own copy program: `wl-copy` under a Wayland
// session, else `xclip` under X. The text goes on the program's standard input, never on its
// command line, so neither its length nor a leading "-" can change what the program does.
#pragma once

#include <string_view>

namespace tolv {
class Env;
class FileSystem;
class ProcessRunner;
}  // namespace tolv

namespace tolv::tui {

// True when the copy program took the text and ended with success; false when there is no session
// to copy into, no copy program on PATH, or the program could not start or failed.
bool copy_to_clipboard(std::string_view text, const Env& env, const FileSystem& fs, ProcessRunner& runner);

}  // namespace tolv::tui
