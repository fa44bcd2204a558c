// `config backup` and `config restore`: the context put over a failed write, read or parse of the
// backup file the user named (the path in display form).
#pragma once

#include <string>
#include <string_view>

#include "core/context_messages.h"

namespace tolv::context {

inline std::string writing_settings_backup(std::string_view path) {
    return "writing settings backup to " + display_path(path);
}
inline std::string reading_settings_backup(std::string_view path) {
    return "reading settings backup from " + display_path(path);
}
inline std::string parsing_settings_backup(std::string_view path) {
    return "parsing settings backup from " + display_path(path);
}

}  // namespace tolv::context
