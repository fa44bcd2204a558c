// The check a MIME type must pass before it names a multipart file part.
#pragma once

#include <string_view>

namespace tolv::http {

// Throws `Error` saying why when `mime_type` is not "type/subtype" (tokens) with optional
// "; name=value" parameters.
void check_mime_type(std::string_view mime_type);

}  // namespace tolv::http
