#pragma once

#include <string>

namespace tolv {

// The full path of the running program's executable (readlink of /proc/self/exe). Throws Error
// "cannot resolve current executable: {cause}"; a path whose file was deleted counts as a failure.
std::string current_executable_path();

}  // namespace tolv
