#pragma once

#include <string>
#include <vector>

namespace tolv {

// Memory ids from the command line, trimmed (Unicode white space), blanks dropped, each kept once in
// the order of its first occurrence.
std::vector<std::string> dedupe_memory_ids(const std::vector<std::string>& ids);

}  // namespace tolv
