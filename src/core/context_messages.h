// The context messages that carry a value, put over an underlying error where an operation on a file,
// a folder, a JSON document, a child process or a connection fails. One function per message so that
// every caller words it alike; call them only on failure (inside `with_context`), never up front.
#pragma once

#include <string>
#include <string_view>

namespace tolv::context {

// A path in its display form: bytes that are not valid UTF-8 become U+FFFD.
std::string display_path(std::string_view path);

std::string connecting_to(std::string_view base_url);

std::string creating_capture_queue(std::string_view path);
std::string reading_capture_queue(std::string_view path);
std::string reading_capture_queue_item(std::string_view path);
std::string parsing_capture_queue_item(std::string_view path);
std::string removing_capture_queue_item(std::string_view path);
std::string acquiring_capture_worker_lease(std::string_view path);
std::string removing_stale_capture_worker_lease(std::string_view path);
std::string opening_capture_worker_lease(std::string_view path);
std::string starting_queued_capture(std::string_view source_app, std::string_view session_id);

std::string creating_session_checkpoint_directory(std::string_view path);
std::string acquiring_session_checkpoint_lease(std::string_view path);
std::string removing_stale_session_checkpoint_lease(std::string_view path);
std::string reading_session_checkpoint(std::string_view path);
std::string parsing_session_checkpoint(std::string_view path);
std::string creating_checkpoint_parent(std::string_view path);
std::string creating_checkpoint_temp_file(std::string_view path);
std::string installing_checkpoint(std::string_view path);

std::string writing_settings_backup(std::string_view path);
std::string reading_settings_backup(std::string_view path);
std::string parsing_settings_backup(std::string_view path);
std::string reading_attachment_file(std::string_view path);
std::string reading_capability_grant(std::string_view path);
std::string parsing_capability_grant(std::string_view path);
std::string reading_file(std::string_view path);
std::string parsing_file_as_json(std::string_view path);
std::string writing_file(std::string_view path);

}  // namespace tolv::context
