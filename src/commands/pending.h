// The end of a command whose handler is not built yet: a one-line error naming the command.
#pragma once

#include <string_view>

namespace tolv {

[[noreturn]] void handler_not_built(std::string_view command_path);

}  // namespace tolv
