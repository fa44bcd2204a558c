// The files of the ontology commands: the input of `ontology apply` and the draft that `ontology
// draft` saves. The context put over a failed parse (the path in display form); a failed read or
// write takes the shared `context::reading_file` or `context::writing_file`.
#pragma once

#include <string>
#include <string_view>

#include "core/context_messages.h"

namespace tolv::context {

inline std::string parsing_file_as_json(std::string_view path) {
    return "parsing " + display_path(path) + " as JSON";
}

}  // namespace tolv::context
