/*
 * Uploads an export, asks the server to import every conversation it found there, then polls the
 * job until it ends or the client stops waiting. The steps feed each other: the upload reply gives
 * the token, format and count, the start request turns these into a selection, and its reply gives
 * the job id the status path is built from. An unusable upload reply or an empty export ends the
 * command before any job starts. With JSON output the last status document is printed and progress
 * is left out; otherwise progress goes to the error stream and the final counts to the output. The
 * code after each `refuse_with` relies on that call not returning.
 */
#include "sync/bulk_import.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/api/api_client.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "sessions/common/paths.h"

namespace tolv {
namespace {

// A job is followed for 15 minutes: at most 1800 checks half a second apart, and no check starts once
// the 15 minutes are over (a slow server makes each check take long).
constexpr int kMaxPolls = 1800;
constexpr std::chrono::milliseconds kPollInterval{500};
constexpr std::chrono::minutes kFollowFor{15};
// The start request names every conversation of the export, so the count the server reports sets
// its size: beyond this no real export goes, and a larger count would only exhaust memory.
constexpr std::int64_t kMaxSelectedThreads = 1'000'000;

// The string elements of `errors` joined with "; " when it is an array, else `fallback`.
std::string joined_errors(const Json& reply, std::string_view fallback) {
    const Json* errors = json_member(reply, "errors");
    if (errors == nullptr || !errors->is_array()) {
        return std::string(fallback);
    }
    std::string message;
    for (const auto& text : collect_json_strings(json_array_elements(*errors))) {
        // Tests the text so far rather than a position, so no separator comes first: "a" and "b"
        // give "a; b".
        if (!message.empty()) {
            message += "; ";
        }
        message += text;
    }
    return message;
}

// The JSON form of a refusal: `code` is a fixed word a script can match, while `message` is the
// text that the plain form of the refusal repeats or extends.
Json error_object(std::string_view code, std::string_view message) {
    Json object = Json::object();
    object["error"] = code;
    object["message"] = message;
    return object;
}

// POSTs the file as the one part "file", read from disk while it is sent. Failing to open the file is
// the command's error with the system's words alone.
Json upload_export(const std::string& path, Context& context) {
    const auto name = sessions::file_name_of(path);
    // The part is called "bulk-import.bin" when the path has no file name or the name is not valid
    // UTF-8; the file itself is sent either way.
    const MultipartFile file =
        streamed_file_part(context.fs(), path, "file",
                           name && is_valid_utf8(*name) ? std::string(*name) : std::string("bulk-import.bin"),
                           "application/octet-stream");
    return context.client().post_multipart("/threads/parse-bulk-upload", file, {}, timeouts::kLongSeconds,
                                           ReplyRead::Result);
}

// The number of conversations the server found: 0 when it says none (missing or null); anything but a
// whole number from 0 up that fits 64 bits is no count at all.
std::optional<std::int64_t> read_total_threads(const Json& parsed) {
    const Json* value = json_member(parsed, "total_threads");
    if (value == nullptr || value->is_null()) {
        return 0;
    }
    // The unsigned test has to come first, because `is_number_integer` holds for unsigned values
    // too. 9223372036854775808 is stored unsigned, fails the bound and ends as no count; read as a
    // signed value it would not fit. A fraction such as 3.0 or a string matches neither branch.
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        if (count <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(count);
        }
    } else if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

// What one status document says of the job.
struct JobStatus {
    std::string status;  // "unknown" when missing
    std::int64_t current = 0;
    std::int64_t total = 0;
    std::string current_title;
};

// Fills in what the document leaves out. With 40 conversations found at upload, {"status":
// "running", "current": 3} is shown as 3/40 with an empty title. A missing status becomes
// "unknown", which is not an end state, so the polling goes on.
JobStatus read_job_status(const Json& document, std::int64_t total_threads) {
    JobStatus status;
    status.status = std::string(json_member_text(document, "status").value_or("unknown"));
    status.current = json_member_i64(document, "current").value_or(0);
    status.total = json_member_i64(document, "total").value_or(total_threads);
    status.current_title = json_str_or_empty(document, "current_thread_title");
    return status;
}

// "\rImporting {current}/{total}: {title}" and eight blanks, overwriting the previous line.
void print_progress(TextOut& err, const JobStatus& status) {
    err.line_start() << "Importing " << status.current << '/' << status.total << ": "
                     << first_chars(status.current_title, 60) << "        ";
    // The line has no newline at its end, so without the flush it could stay in the buffer while
    // the next check is awaited.
    err.flush();
}

// `imported_count` is taken to include the updated conversations: 12 imported with 5 updated
// prints "7 new, 5 updated". A missing count reads as 0, and the saturating subtraction keeps
// extreme numbers from the server from overflowing.
void print_report(TextOut& out, TextOut& err, const Json& document, const std::string& format_id) {
    const std::int64_t imported = json_member_i64(document, "imported_count").value_or(0);
    const std::int64_t updated = json_member_i64(document, "updated_count").value_or(0);
    const std::int64_t skipped = json_member_i64(document, "skipped_count").value_or(0);
    const std::int64_t memories = json_member_i64(document, "memories_imported").value_or(0);
    out << "Conversation import from " << format_id << ": " << saturating_sub(imported, updated) << " new, "
        << updated << " updated, " << skipped << " already up to date.\n";
    if (memories > 0) {
        out << "Created " << memories << " bundled memory record(s).\n";
    }
    // A completed job can still list errors. They go to the error stream as warnings and do not
    // change the exit code.
    for (const auto& warning : collect_json_strings(json_optional_array(document, "errors"))) {
        err << "Warning: " << warning << '\n';
    }
}

}  // namespace

void import_bulk_conversations(const std::string& path, const std::optional<std::string>& space,
                               const std::optional<std::string>& space_id, Context& context) {
    const Json parsed = upload_export(path, context);
    if (!json_member_true(parsed, "success")) {
        const std::string message = joined_errors(parsed, "Could not parse export");
        context.refuse_with(error_object("bulk_parse_failed", message), "Bulk parse failed: " + message);
    }
    const std::string format_id = json_str_or_empty(parsed, "format_id");
    const std::optional<std::int64_t> read_total = read_total_threads(parsed);
    if (!read_total) {
        const std::string message = "Server reported an invalid number of conversations (total_threads)";
        context.refuse_with(error_object("bulk_parse_failed", message), "Bulk parse failed: " + message);
    }
    const std::int64_t total_threads = *read_total;
    const auto upload_id = json_member_text(parsed, "upload_id");
    // Tested before the token, so an empty export succeeds even when the reply carries no
    // `upload_id`.
    if (total_threads == 0) {
        context.emit(
            [&] {
                Json output = Json::object();
                output["imported_count"] = 0;
                output["format_id"] = format_id;
                output["message"] = "No conversations found in export";
                return output;
            },
            [&](TextOut& out) { out << "No conversations found in export (" << format_id << ").\n"; });
        return;
    }
    if (!upload_id) {
        context.refuse_with(error_object("no_upload_token", "Server returned no upload token"),
                            "Server returned no upload token for bulk import");
    }
    if (total_threads > kMaxSelectedThreads) {
        const std::string message = "Server reported " + std::to_string(total_threads) +
                                    " conversations, more than the 1000000 one import can select";
        context.refuse_with(error_object("bulk_import_failed", message), "Bulk import failed: " + message);
    }

    Json start = Json::object();
    start["upload_id"] = std::string(*upload_id);
    start["format_id"] = format_id;
    // The selection is by position from 0, so a count of 3 sends [0, 1, 2].
    Json indices = Json::array();
    for (std::int64_t index = 0; index < total_threads; ++index) {
        indices.push_back(index);
    }
    start["selected_thread_indices"] = std::move(indices);
    const ApiClient& client = context.client();
    // When no Space is resolved, `space_id` is left out of the request rather than sent empty.
    if (auto resolved = resolve_space(space, space_id, client)) {
        start["space_id"] = std::move(*resolved);
    }
    const Json started = client.post_json("/threads/import-bulk", start, timeouts::kWorkSeconds, ReplyRead::Result);
    if (!json_member_true(started, "success")) {
        const std::string message = joined_errors(started, "Failed to start import");
        context.refuse_with(error_object("bulk_import_failed", message), "Bulk import failed: " + message);
    }
    const std::string job_id = json_str_or_empty(started, "job_id");
    // An empty id would still build a path, "/threads/import-bulk//status", that names no job, so
    // it is refused here.
    if (job_id.empty()) {
        context.refuse_with(error_object("no_job_id", "Server returned no job id"),
                            "Server returned no job id for bulk import");
    }

    // The job id comes from the server: one path segment, whatever it holds.
    const std::string status_path = "/threads/import-bulk/" + encode_path_segment(job_id) + "/status";
    Json last;
    bool ended = false;
    int polls = 0;
    // The time runs from the start of the job, so a long upload takes nothing from it. The steady
    // clock keeps a change of the system time from moving the deadline.
    const auto deadline = context.clock().steady_now() + kFollowFor;
    for (;;) {
        last = client.get_json(status_path, {}, timeouts::kStandardSeconds);
        ++polls;
        const JobStatus status = read_job_status(last, total_threads);
        ended = status.status == "completed" || status.status == "error";
        if (ended) {
            break;
        }
        if (!context.json()) {
            print_progress(context.err(), status);
        }
        // The limits are tested after the status is read, so a last check that finds the job over
        // counts as ended. When a limit is met the loop leaves without one more sleep.
        if (polls >= kMaxPolls || context.clock().steady_now() >= deadline) {
            break;
        }
        context.clock().sleep_for(kPollInterval);
    }

    if (context.json()) {
        if (!ended) {
            // `timed_out` needs an object to sit in, so a last reply of any other kind is replaced
            // by an empty one.
            Json report = last.is_object() ? last : Json::object();
            report["timed_out"] = true;
            context.print_json(report);
            throw Exit{1};
        }
        // Printed before the exit is thrown, so a script gets the job's own error document
        // together with exit code 1.
        context.print_json(last);
        if (json_member_text(last, "status") == "error") {
            throw Exit{1};
        }
        return;
    }
    // Closes the progress line, written or not.
    context.err() << '\n';
    if (!ended) {
        // The message names the job because stopping here cancels nothing: no request is sent to
        // the server, which may still finish the import.
        throw Error("Bulk import still running on the server (job " + job_id + "); stopped following it after " +
                    std::to_string(polls) + " status checks");
    }
    if (json_member_text(last, "status") == "error") {
        throw Error("Bulk import failed: " + std::string(json_member_text(last, "error").value_or("Unknown error")));
    }
    print_report(context.out(), context.err(), last, format_id);
}

}  // namespace tolv
