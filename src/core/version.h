// The program's version, from the build: one generated file (version.cpp.in), so a version change
// rebuilds that file alone.
#pragma once

#include <string_view>

namespace tolv {

std::string_view program_version();

}  // namespace tolv
