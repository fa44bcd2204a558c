#include "core/context_messages.h"

#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv::context {

std::string display_path(std::string_view path) { return lossy_utf8(path); }

// An address read from the environment or config.json may hold a line break: it never splits the line.
std::string connecting_to(std::string_view base_url) { return "connecting to " + one_line_field(base_url); }

std::string reading_file(std::string_view path) { return "reading " + display_path(path); }

std::string writing_file(std::string_view path) { return "writing " + display_path(path); }

std::string moving_into_place(std::string_view temp) { return "moving " + display_path(temp) + " into place"; }

}  // namespace tolv::context
