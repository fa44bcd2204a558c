// The capability grant a recurring task may run under, read from the file given with --grant-file:
// the context put over a failed read or parse of that file (the path in display form).
#pragma once

#include <string>
#include <string_view>

#include "core/context_messages.h"

namespace tolv::context {

inline std::string reading_capability_grant(std::string_view path) {
    return "reading capability grant " + display_path(path);
}
inline std::string parsing_capability_grant(std::string_view path) {
    return "parsing capability grant " + display_path(path);
}

}  // namespace tolv::context
