/*
 * Turns names, ids and JSON documents into the small values the library handlers need, holding no
 * state between calls. The two path builders share one step that adds the Space, so both write it
 * alike. For an awaited extraction, find_extraction_task walks the status document and hands each
 * task to extraction_task_matches when an id or key is known; the task it returns can then go to
 * extraction_failure_message, which tells a failed end from any other.
 */
#include "commands/library/library_helpers.h"

#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/ascii_case.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

struct MimeEntry {
    // Written in lower case and without the dot, because the lookup compares it exactly with a
    // lowered suffix.
    std::string_view extension;
    std::string_view type;
};

constexpr MimeEntry kMimeTypes[] = {
    {"md", "text/markdown"},
    {"markdown", "text/markdown"},
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"json", "application/json"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
};

// Adds the first query parameter, so path must not hold a "?" yet; source_extract_path therefore
// appends "/extract" before calling this. Presence alone decides: an empty Space ID still gives
// "?space_id=".
std::string with_space_query(std::string path, const std::optional<std::string>& space_id) {
    if (space_id) {
        path += "?space_id=";
        path += encode_path_segment(*space_id);
    }
    return path;
}

// Two absences are no match: without the checks on both sides, a task lacking the member would
// equal a wanted value that is not known.
bool member_equals(const Json& value, std::string_view key, const std::optional<std::string>& wanted) {
    const auto text = json_member_text(value, key);
    return wanted && text && *text == *wanted;
}

// A task without "task_type" compares unequal to the literal and so is no source extraction.
bool is_source_extraction(const Json& task) {
    return json_member_text(task, "task_type") == "source_extraction";
}

}  // namespace

std::string mime_type_for_file_name(std::string_view file_name) {
    // The last dot counts: "report.PDF" gives "pdf" and application/pdf, "a.tar.gz" gives "gz" and
    // the fallback. In "notes." the suffix starts at the end of the name, which substr allows; it
    // is empty and matches no entry.
    const std::size_t dot = file_name.rfind('.');
    const std::string extension = ascii_lower(dot == std::string_view::npos ? file_name : file_name.substr(dot + 1));
    for (const auto& entry : kMimeTypes) {
        if (entry.extension == extension) {
            return std::string(entry.type);
        }
    }
    return "application/octet-stream";
}

Json attach_space_id(Json reply, const std::optional<std::string>& space_id) {
    // The object test has to stay: operator[] with a key would turn a null reply into an object
    // and throw on an array.
    if (reply.is_object() && !reply.contains("error") && !reply.contains("space_id")) {
        reply["space_id"] = space_id.value_or("default");
    }
    return reply;
}

std::string source_path(std::string_view id, const std::optional<std::string>& space_id) {
    return with_space_query("/sources/" + encode_path_segment(id), space_id);
}

std::string source_extract_path(std::string_view id, const std::optional<std::string>& space_id) {
    return with_space_query("/sources/" + encode_path_segment(id) + "/extract", space_id);
}

// Only builds the text, the caller throws it; "move" with 3 begins "refusing to move 3
// artifact(s)".
std::string refusal_without_force(std::string_view verb, std::size_t count) {
    return "refusing to " + std::string(verb) + " " + std::to_string(count) +
           " artifact(s) without --force (this command-line client has no interactive prompt)";
}

Json agent_tool_call_body(std::string_view tool, Json arguments) {
    Json body = Json::object();
    body["name"] = std::string(tool);
    body["arguments"] = std::move(arguments);
    return body;
}

// Id and key are alternatives, not joint conditions: when "t1" and "k1" are awaited, a source
// extraction with task_id "t2" and key "k1" still matches.
bool extraction_task_matches(const Json& task, const std::optional<std::string>& task_id,
                             const std::optional<std::string>& single_flight_key) {
    if (!is_source_extraction(task)) {
        return false;
    }
    if (member_equals(task, "task_id", task_id)) {
        return true;
    }
    if (!single_flight_key) {
        return false;
    }
    if (member_equals(task, "single_flight_key", single_flight_key)) {
        return true;
    }
    // Reached also when the task has a key of its own that differs, so a match in the metadata is
    // enough.
    const Json* metadata = json_member(task, "result_metadata");
    return metadata != nullptr && member_equals(*metadata, "single_flight_key", single_flight_key);
}

std::optional<Json> find_extraction_task(const Json& status, const std::optional<std::string>& task_id,
                                         const std::optional<std::string>& single_flight_key,
                                         std::string_view source_id) {
    // An empty string counts as known, since only presence is tested.
    const bool known = task_id || single_flight_key;
    for (const Json& task : json_optional_array(status, "task_history")) {
        if (known) {
            if (extraction_task_matches(task, task_id, single_flight_key)) {
                return task;
            }
            // Keeps a known id or key from falling back to the source: an earlier extraction of
            // the same source would otherwise pass for the awaited one.
            continue;
        }
        const Json* metadata = json_member(task, "result_metadata");
        if (is_source_extraction(task) && metadata != nullptr &&
            json_member_text(*metadata, "source_id") == source_id) {
            return task;
        }
    }
    return std::nullopt;
}

std::optional<std::string> extraction_failure_message(const Json& task) {
    const auto status = json_member_text(task, "status");
    // A missing status differs from both words and returns here, so status holds a value in the
    // lines below.
    if (status != "failed" && status != "cancelled") {
        return std::nullopt;
    }
    const auto message = json_member_text(task, "error_message");
    // May be a view into message, which therefore has to live until the return has built its
    // string. A "failed" task with a blank message gives "source extraction failed: source
    // extraction did not complete".
    const std::string_view explanation =
        message && !is_blank(*message) ? *message : std::string_view("source extraction did not complete");
    return "source extraction " + std::string(*status) + ": " + std::string(explanation);
}

}  // namespace tolv
