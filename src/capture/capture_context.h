// The context messages of session capture, put over an underlying error where an operation on the
// capture queue, its worker lease, a session checkpoint or its lease fails. Paths are shown in
// display form (`context::display_path`). Call them only on failure, inside `with_context`.
#pragma once

#include <string>
#include <string_view>

namespace tolv::context {

std::string creating_capture_queue(std::string_view path);
std::string reading_capture_queue(std::string_view path);
std::string reading_capture_queue_item(std::string_view path);
std::string parsing_capture_queue_item(std::string_view path);
std::string removing_capture_queue_item(std::string_view path);
std::string acquiring_capture_worker_lease(std::string_view path);
std::string removing_stale_capture_worker_lease(std::string_view path);
std::string writing_capture_worker_lease(std::string_view path);
std::string opening_capture_worker_lease(std::string_view path);
std::string writing_capture_worker_heartbeat(std::string_view path);
std::string starting_queued_capture(std::string_view source_app, std::string_view session_id);

std::string creating_session_checkpoint_directory(std::string_view path);
std::string acquiring_session_checkpoint_lease(std::string_view path);
std::string removing_stale_session_checkpoint_lease(std::string_view path);
std::string writing_session_checkpoint_lease(std::string_view path);
std::string reading_session_checkpoint(std::string_view path);
std::string parsing_session_checkpoint(std::string_view path);
// The atomic replacement of a checkpoint or of a queued job's file.
std::string creating_checkpoint_parent(std::string_view path);
std::string creating_checkpoint_temp_file(std::string_view path);
std::string writing_checkpoint_temp_file(std::string_view path);
std::string syncing_checkpoint_temp_file(std::string_view path);
std::string installing_checkpoint(std::string_view path);

}  // namespace tolv::context
