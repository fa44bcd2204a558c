// `models download`: has the server install the embedding model unless its files are already there.
#include <nlohmann/json.hpp>

#include "commands/models/maintenance.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

// The member when it is a JSON boolean.
std::optional<bool> member_bool(const Json& reply, std::string_view key) {
    const Json* value = json_member(reply, key);
    // A member of another type counts as missing, so the text "true" is not taken for a yes.
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

// "success" decides when it is a boolean; only then is "installed" looked at.
bool install_succeeded(const Json& reply) {
    if (const auto success = member_bool(reply, "success")) {
        return *success;
    }
    // Reached only when "success" is absent or not a boolean. {"installed": true} is then a
    // success, {"success": false, "installed": true} has already failed above, and a reply with
    // neither member is a failure.
    return member_bool(reply, "installed").value_or(false);
}

void print_model_line(TextOut& out, const Json& reply) {
    const auto name = json_member_text(reply, "model_name");
    if (name && !name->empty()) {
        out << "  Model: " << *name << '\n';
    }
}

}  // namespace

bool report_job_json_or_failure(const Json& reply, bool succeeded, std::string_view failure_label,
                                Context& context) {
    if (context.json()) {
        context.print_json(reply);
        if (!succeeded) {
            // The reply is already printed, so the failure is told by the exit code alone.
            // Throwing here also means that a true result stands for a job that succeeded.
            throw Exit{1};
        }
        return true;
    }
    if (!succeeded) {
        // Presence picks the key, not content: {"error": null, "message": "disk full"} ends in
        // "Unknown error", because the message is no longer looked at.
        const char* key = json_member(reply, "error") != nullptr ? "error" : "message";
        throw Error(std::string(failure_label) + ": " + std::string(json_member_text(reply, key).value_or("Unknown error")));
    }
    return false;
}

void models_download(const cli::ModelsDownloadArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const Json status = client.get_json("/models/bge-m3/status", {}, timeouts::kStandardSeconds);
    // Only a boolean true in "exists" skips the install. With --force the status is still fetched,
    // but its answer is not used.
    if (!args.force && member_bool(status, "exists").value_or(false)) {
        context.emit(
            [&] {
                Json object = Json::object();
                object["status"] = "already_installed";
                object["model"] = status;
                return object;
            },
            [&](TextOut& out) {
                out << "\nok Embedding model already installed\n";
                print_model_line(out, status);
                out << "  Use --force to reinstall\n\n";
            });
        return;
    }

    // The notice would spoil the output for a script reading JSON. It is flushed so that it shows
    // before the long request blocks.
    if (!context.json()) {
        context.out() << "\nDownloading embedding model...\n"
                      << "  This may take several minutes depending on your connection.\n\n";
        context.out().flush();
    }
    Json body = Json::object();
    body["force_reinstall"] = args.force;
    const Json reply = client.post_json("/models/bge-m3/install", body, timeouts::kBulkSeconds);
    if (report_job_json_or_failure(reply, install_succeeded(reply), "Installation Failed", context)) {
        return;
    }
    context.out() << "ok Embedding model installed successfully\n";
    print_model_line(context.out(), reply);
}

}  // namespace tolv
