#include "commands/threads/session_commands.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "commands/threads/args_sessions.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/json_filters.h"
#include "core/json/json_read.h"
#include "sessions/common/listing.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_client.h"

namespace tolv {

SessionReading::SessionReading(Context& context)
    : m_context(context), m_io{context.fs(), context.env(), nullptr, this} {}

void SessionReading::skipped(std::string_view warning) {
    if (m_told.insert(std::string(warning)).second) {
        m_context.err() << "Warning: " << warning << '\n';
    }
}

std::string checked_session_client(Context& context, std::string_view source_app, SessionCommand command) {
    if (sessions::is_supported_client(source_app)) {
        return std::string(sessions::canonical_client_name(source_app));
    }
    std::string message = "Must be one of: ";
    for (std::size_t i = 0; i < sessions::SUPPORTED_CLIENTS.size(); ++i) {
        message += (i == 0 ? "" : ", ");
        message += sessions::SUPPORTED_CLIENTS[i];
    }
    if (context.json()) {
        Json object = Json::object();
        if (command == SessionCommand::Sync) {
            object["status"] = "error";
        }
        object["error"] = "invalid_client";
        object["message"] = message;
        context.print_json(object);
    } else {
        context.err() << "Invalid Client: '" << source_app << "' is not supported. " << message << '\n';
    }
    throw Exit{1};
}

void require_existing_path(Context& context, const std::string& path) {
    if (context.fs().info_following(path).exists()) {
        return;
    }
    if (context.json()) {
        Json object = Json::object();
        object["error"] = "path_not_found";
        object["path"] = path;
        context.print_json(object);
    } else {
        context.err() << "Path Not Found: " << path << '\n';
    }
    throw Exit{1};
}

Json skipped_session_result(const sessions::DiscoveredSession& entry, const sessions::SessionError& error) {
    Json result = Json::object();
    result["action"] = "skipped";
    result["session_id"] = entry.session_id;
    result["file"] = path_text(entry.path);
    result["reason"] = error.message;
    result["hint"] = error.hint ? Json(*error.hint) : Json(nullptr);
    return result;
}

std::string path_file_text(const std::string& path) {
    return http::decode_utf8_lossy(sessions::file_name_of(path).value_or(""));
}

std::string path_text(const std::string& path) {
    return http::decode_utf8_lossy(path);
}

SessionResultCounts count_session_results(std::span<const Json> results) {
    SessionResultCounts counts;
    for (const Json& result : results) {
        const auto action = json_member_text(result, "action");
        if (!action) {
            continue;
        }
        if (*action == "created") {
            ++counts.created;
        } else if (*action == "appended") {
            ++counts.appended;
        } else if (*action == "reconciled") {
            ++counts.reconciled;
        } else if (*action == "unchanged") {
            ++counts.unchanged;
        } else if (*action == "skipped") {
            ++counts.skipped;
        } else if (*action == "failed") {
            ++counts.failed;
        }
    }
    return counts;
}

std::optional<Json> report_history_sync_completed(const ApiClient& client, std::string_view app,
                                                  const std::optional<std::string>& space_id, const Json& report) {
    constexpr unsigned kReportTimeoutSeconds = 10;
    const std::span<const Json> results = json_optional_array(report, "results");
    const std::vector<const Json*> created = filter_created_results(results);
    const std::vector<const Json*> updated = filter_results_with_added_messages(results);
    if (created.empty() && updated.empty()) {
        return std::nullopt;
    }
    // The counts come from the server's replies: a sum past the range stays at its end.
    std::int64_t messages = 0;
    const auto add = [&](const Json& result, std::string_view key) {
        const std::int64_t value = json_member_i64(result, key).value_or(0);
        if (__builtin_add_overflow(messages, value, &messages)) {
            messages = value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
        }
    };
    for (const Json* result : created) {
        add(*result, "message_count");
    }
    for (const Json* result : updated) {
        add(*result, "messages_added");
    }
    const std::size_t failed = count_session_results(results).failed;
    Json body = Json::object();
    body["client"] = app;
    body["imported_count"] = created.size() + updated.size();
    body["imported_message_count"] = messages;
    body["created_count"] = created.size();
    body["updated_count"] = updated.size();
    body["failed_count"] = failed;
    if (space_id) {
        body["space_id"] = *space_id;
    }
    ApiResult reply = client.try_post_json("/threads/history-sync/completed", body, kReportTimeoutSeconds);
    if (!reply.ok() || !reply.value().is_object()) {
        return std::nullopt;
    }
    return reply.take();
}

bool sync_analysis_requested(const cli::ThreadSyncArgs& args, const SessionResultCounts& counts) {
    return args.apply && args.distill && counts.created + counts.appended + counts.reconciled > 0;
}

bool finish_history_sync(Context& context, const cli::ThreadSyncArgs& args, std::string_view app,
                         const std::optional<std::string>& space_id, Json& report) {
    if (args.apply) {
        if (auto event = report_history_sync_completed(context.client(), app, space_id, report)) {
            report["timeline_event"] = std::move(*event);
        }
    }
    if (args.hook_stdin) {
        return false;
    }
    if (context.json()) {
        context.print_json(report);
        return false;
    }
    return true;
}

void fail_incomplete_sync(std::size_t failed) {
    if (failed > 0) {
        throw Error("thread sync incomplete: " + std::to_string(failed) + " session(s) failed");
    }
}

}  // namespace tolv
