// What the library handlers share and nothing else uses: the MIME type of an upload, the Space tag
// of an ingest result, the request paths of one artifact, the body of an agent tool call, and the
// reading of the server's processing status while an extraction is awaited. None of them sends a
// request or fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// The MIME type of an uploaded file from its name: the text after the last "." (the whole name when
// it has none), ASCII capitals made small; unknown extensions give "application/octet-stream".
std::string mime_type_for_file_name(std::string_view file_name);

// An ingest reply tagged with its Space: an object holding neither "error" nor "space_id" gets
// "space_id" last (the Space ID, or "default" without one); anything else stays as it came.
Json attach_space_id(Json reply, const std::optional<std::string>& space_id);

// "/sources/{id}" and "/sources/{id}/extract", each value written as one path segment, followed by
// "?space_id={space}" when a Space is given (the empty one too).
std::string source_path(std::string_view id, const std::optional<std::string>& space_id);
std::string source_extract_path(std::string_view id, const std::optional<std::string>& space_id);

// "refusing to {verb} {count} artifact(s) without --force", with the remark that there is no prompt to
// ask instead.
std::string refusal_without_force(std::string_view verb, std::size_t count);

// {"name": tool, "arguments": arguments}.
Json agent_tool_call_body(std::string_view tool, Json arguments);

// Whether `task` is the awaited source extraction: its "task_type" is "source_extraction" and its
// "task_id" equals `task_id`, or its "single_flight_key" (else the one in "result_metadata") equals
// `single_flight_key`. Never true when neither is known.
bool extraction_task_matches(const Json& task, const std::optional<std::string>& task_id,
                             const std::optional<std::string>& single_flight_key);

// A copy of the first finished task of the status document's "task_history" that is the awaited
// extraction; with neither id nor key known, the first source extraction of `source_id`.
std::optional<Json> find_extraction_task(const Json& status, const std::optional<std::string>& task_id,
                                         const std::optional<std::string>& single_flight_key,
                                         std::string_view source_id);

// "source extraction {status}: {message}" for a task that "failed" or was "cancelled" (the message
// "source extraction did not complete" when it has no nonblank "error_message"); none otherwise.
std::optional<std::string> extraction_failure_message(const Json& task);

}  // namespace tolv
