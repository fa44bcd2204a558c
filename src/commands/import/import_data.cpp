#include "commands/import/import_data.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/clock.h"
#include "core/config/server_local_path.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "sync/bulk_import.h"

namespace tolv {
namespace {

constexpr std::chrono::milliseconds kPollInterval{750};
// A job is given up on (not cancelled) after two hours.
constexpr std::chrono::seconds kPollLimit{7200};

// A conversation export of another chat application that exists here goes to the bulk conversation
// import; everything else, a backup made by `export` included, to the server's data import.
bool is_local_conversation_export(const std::string& path, const FileSystem& fs) {
    return fs.info_following(path).exists() && is_bulk_export_path(path, fs) &&
           detect_bulk_export_kind(path, fs).has_value();
}

// Follows the import job until a status reply says "completed" (returned) or "error" (thrown).
Json follow_job(const std::string& job_id, Context& context) {
    if (is_blank(job_id)) {
        throw Error("the server started an import job without a job id");
    }
    const std::string status_path = "/data/import/status/" + encode_path_segment(job_id);
    Clock& clock = context.clock();
    const auto start = clock.steady_now();
    while (true) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock.steady_now() - start);
        if (elapsed > kPollLimit) {
            throw Error("import did not finish within 2h; check progress with `tolv stats`");
        }
        clock.sleep_for(kPollInterval);
        Json reply = context.client().get_json(status_path, {}, timeouts::kStandardSeconds);
        const auto status = json_member_text(reply, "status");
        if (status == "error") {
            const auto reason = json_member_text(reply, "error");
            const auto message = json_member_text(reply, "message");
            throw Error("import failed: " + std::string(reason ? *reason : message.value_or("import failed")));
        }
        if (status == "completed") {
            return reply;
        }
    }
}

}  // namespace

void import_data(const cli::ImportArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string path = resolve_server_local_path(args.path, client.base_url(), context.env());
    if (is_local_conversation_export(path, context.fs())) {
        import_bulk_conversations(path, std::nullopt, std::nullopt, context);
        return;
    }

    Json body = Json::object();
    body["import_path"] = path;
    body["mode"] = args.mode;
    cli::add_included_parts(body, args);
    // A reply without a job (a 204 or a blank one read as null included) is an import that ended; the
    // line printed names the path sent, never one from the reply.
    Json reply = client.post_json("/data/import", body, timeouts::kBulkSeconds);
    const auto job_id = json_member_text(reply, "job_id");
    if (job_id && json_member_text(reply, "status") == "processing") {
        reply = follow_job(std::string(*job_id), context);
    }

    if (context.json()) {
        context.print_json(reply);
        return;
    }
    context.out() << "Imported: " << path << '\n';
    const Json* counts = json_member(reply, "counts");
    if (counts == nullptr || counts->is_null()) {
        const Json* result = json_member(reply, "result");
        counts = result != nullptr ? json_member(*result, "counts") : nullptr;
    }
    if (counts != nullptr && counts->is_object() && !counts->empty()) {
        context.print_json(*counts);
    }
}

}  // namespace tolv
