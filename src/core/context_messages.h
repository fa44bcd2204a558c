// The context messages that carry a value, put over an underlying error where an operation on a file,
// a folder, a JSON document, a child process or a connection fails. One function per message so that
// every caller words it alike; call them only on failure (inside `with_context`), never up front.
// The messages shared across the program live here; those of one subsystem or command family live
// with its code, in the same `tolv::context` namespace.
#pragma once

#include <string>
#include <string_view>

namespace tolv::context {

// A path in its display form: bytes that are not valid UTF-8 become U+FFFD.
std::string display_path(std::string_view path);

// "connecting to {base_url}": a request could not be sent. A base URL holding a control character is
// written as a quoted literal.
std::string connecting_to(std::string_view base_url);

// "reading {path}": a file named by the user or a file of our own could not be read.
std::string reading_file(std::string_view path);

// "writing {path}": a file named by the user or a file of our own could not be written (its folder
// made, its temporary file written, synced or moved into place).
std::string writing_file(std::string_view path);

// "moving {temp} into place": the rename that ends a write through a temporary file failed because
// that file was gone.
std::string moving_into_place(std::string_view temp);

}  // namespace tolv::context
