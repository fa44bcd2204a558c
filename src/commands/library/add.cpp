// `library add`: each target in turn, a web address posted as such and a local file uploaded as a
// form, one outcome per target; any failed target ends the run with exit code 1 after the output.
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/api/api_client.h"
#include "core/http/query_pairs.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/space/resolve_space.h"
#include "sessions/common/paths.h"

namespace tolv {
namespace {

// The shortest decimal that reads back as the same 32-bit value, without exponent and without a
// fraction for whole numbers: 1 gives "1", 0.7 gives "0.7".
std::string float_form_text(float value) {
    // library_add admits only 0.5 to 2.0, and the shortest fixed form of such a value is far below
    // 64 characters, so the error code is not consulted. to_chars writes no ending NUL; result.ptr
    // marks the end.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// What every target carries besides itself.
struct IngestFields {
    // A reference, so the arguments must outlive this object; library_add keeps both for the
    // length of its loop.
    const cli::LibraryAddArgs& args;
    // Resolved once before the first target and shared by all of them.
    std::optional<std::string> space_id;
};

// Options that were not given are left out of the body, not sent as null.
Json post_url(const std::string& url, const IngestFields& fields, const ApiClient& client) {
    Json body = Json::object();
    body["url"] = url;
    if (fields.args.comment) {
        body["user_comment"] = *fields.args.comment;
    }
    if (!fields.args.labels.empty()) {
        body["labels"] = fields.args.labels;
    }
    if (fields.space_id) {
        body["space_id"] = *fields.space_id;
    }
    if (fields.args.pdf_render_scale) {
        // Widening keeps the float's exact value, so 0.7 becomes about 0.69999999 here, while the
        // file form sends the text "0.7".
        body["pdf_render_scale"] = static_cast<double>(*fields.args.pdf_render_scale);
    }
    return client.post_json("/sources/ingest/url", body, timeouts::kIngestSeconds, ReplyRead::Result);
}

// Carries the same options as the URL body, but as text pairs: labels "a" and "b" become the
// single field "a,b" instead of an array.
QueryPairs form_fields(const IngestFields& fields) {
    QueryPairs pairs;
    http::append_optional_pair(pairs, "user_comment", fields.args.comment);
    if (!fields.args.labels.empty()) {
        std::string joined = fields.args.labels.front();
        for (std::size_t i = 1; i < fields.args.labels.size(); ++i) {
            joined += ',';
            joined += fields.args.labels[i];
        }
        pairs.emplace_back("labels", std::move(joined));
    }
    http::append_optional_pair(pairs, "space_id", fields.space_id);
    if (fields.args.pdf_render_scale) {
        pairs.emplace_back("pdf_render_scale", float_form_text(*fields.args.pdf_render_scale));
    }
    return pairs;
}

// One target's outcome: the reply tagged with its Space, or the failure record.
struct TargetOutcome {
    // Collected for every target, but printed only with JSON output; `shown` serves the text
    // output instead.
    Json record;
    bool failed = false;
    std::string shown;  // the text line of this outcome, without its line break
};

// The "detail" key appears only when a caller passes one; the not_found and not_a_file outcomes
// have none. `shown` is printed as given, so callers put the target through one_line_field first.
TargetOutcome failure(std::string_view code, const std::string& target, std::string shown,
                      const std::optional<std::string>& detail = std::nullopt) {
    TargetOutcome outcome;
    outcome.failed = true;
    outcome.record = Json::object();
    outcome.record["error"] = std::string(code);
    outcome.record["target"] = target;
    if (detail) {
        outcome.record["detail"] = *detail;
    }
    outcome.shown = std::move(shown);
    return outcome;
}

TargetOutcome success(Json reply, const std::string& name, const IngestFields& fields) {
    TargetOutcome outcome;
    // The text line is built before the reply is moved into the record below. A reply without a
    // source_id still counts as added and shows empty parentheses.
    outcome.shown = "Added: " + one_line_field(name) + " (" +
                    one_line_field(json_member_text(reply, "source_id").value_or("")) + ")";
    outcome.record = attach_space_id(std::move(reply), fields.space_id);
    return outcome;
}

TargetOutcome add_url(const std::string& target, const IngestFields& fields, Context& context) {
    Json reply;
    try {
        reply = post_url(target, fields, context.client());
    } catch (const Error& error) {
        // Only the first message goes into the line and the record. Catching Error here turns it
        // into this target's outcome, so the remaining targets still run.
        const std::string& message = error.messages().front();
        return failure("failed", target, "Failed " + one_line_field(target) + ": " + message, message);
    }
    // Copied into its own string, because the reply it is read from is moved on the next line.
    const std::string name(json_member_text(reply, "original_name").value_or(target));
    return success(std::move(reply), name, fields);
}

// The file is read while it is sent, so a large one is never held in memory; a read error on the way
// is still this target's read failure, not the upload's.
TargetOutcome add_file(const std::string& target, const IngestFields& fields, Context& context) {
    // These two checks give a missing target and a non-regular one their own codes. The file can
    // still change afterwards, which the FileError handlers below cover.
    const FileInfo info = context.fs().info_following(target);
    if (!info.exists()) {
        return failure("not_found", target, "Not found: " + one_line_field(target));
    }
    if (info.type != FileType::Regular) {
        return failure("not_a_file", target, "Not a file: " + one_line_field(target));
    }
    // The upload needs a file name even when the path yields none; the same name also decides the
    // MIME type and appears in the "Added" line.
    const std::string name(sessions::file_name_of(target).value_or("upload"));
    // Shared by the two places where reading can fail: preparing the file part and sending it.
    const auto read_failed = [&](const FileError& error) {
        return failure("read_failed", target, "Read failed " + one_line_field(target) + ": " + error.chain(),
                       error.chain());
    };
    MultipartFile file;
    try {
        file = streamed_file_part(context.fs(), target, "file", name, mime_type_for_file_name(name));
    } catch (const FileError& error) {
        return read_failed(error);
    }
    Json reply;
    try {
        reply = context.client().post_multipart("/sources/ingest/file", file, form_fields(fields),
                                                timeouts::kIngestSeconds, ReplyRead::Result);
    } catch (const FileError& error) {
        // Handlers are tried in order; this one stays first so that the Error handler cannot claim
        // a read failure as upload_failed.
        return read_failed(error);
    } catch (const Error& error) {
        const std::string& message = error.messages().front();
        return failure("upload_failed", target, "Failed " + one_line_field(target) + ": " + message, message);
    }
    return success(std::move(reply), name, fields);
}

// The prefix match is case-sensitive, and a target that fails it is treated as a local path.
bool is_web_address(std::string_view target) {
    return target.starts_with("http://") || target.starts_with("https://");
}

}  // namespace

void library_add(const cli::LibraryAddArgs& args, Context& context) {
    // Both bounds are allowed, and infinities and NaN are refused. The check runs before the Space
    // is resolved and before any target is sent, so a bad scale adds nothing.
    if (args.pdf_render_scale &&
        !(std::isfinite(*args.pdf_render_scale) && *args.pdf_render_scale >= 0.5F && *args.pdf_render_scale <= 2.0F)) {
        throw Error("--pdf-render-scale must be between 0.5 and 2.0");
    }
    const IngestFields fields{args, resolve_space(args.space, args.space_id, context.client())};
    Json results = Json::array();
    bool failed = false;
    for (const auto& target : args.target) {
        TargetOutcome outcome =
            is_web_address(target) ? add_url(target, fields, context) : add_file(target, fields, context);
        // Once set it stays set, so a later success does not hide an earlier failure.
        failed = failed || outcome.failed;
        // Text lines appear as each target finishes, failures on the error stream; JSON waits
        // until the loop ends so that it forms one document.
        if (!context.json()) {
            (outcome.failed ? context.err() : context.out()) << outcome.shown << '\n';
        }
        results.push_back(std::move(outcome.record));
    }
    if (context.json()) {
        // A single target prints its bare record; any other number is wrapped as {"results":
        // [...]}, in the order the targets were given.
        if (results.size() == 1) {
            context.print_json(results.front());
        } else {
            Json object = Json::object();
            object["results"] = std::move(results);
            context.print_json(object);
        }
    }
    // Thrown last, so the output is complete by then; targets already added stay added.
    if (failed) {
        throw Exit{1};
    }
}

}  // namespace tolv
