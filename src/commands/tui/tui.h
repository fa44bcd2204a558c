// Entry point of the terminal interface. It reads its own arguments ("--api-url" and its value when
// the global option was given, then the words after `tui`), configuration and environment, and builds
// its own client.
#pragma once

#include <string>
#include <vector>

namespace tolv {

class Env;
struct Streams;

void tui_main(const std::vector<std::string>& args, Streams& io, const Env& env);

}  // namespace tolv
