// The Devin Cloud branch of `threads sync`. Its requests go to the Devin API through a client of
// their own that carries only the bearer key: none of the memory server's headers (its key above
// all) ever reaches another service.
#include "commands/threads/devin_cloud_sync.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "commands/provenance/agent_provenance.h"
#include "commands/threads/session_commands.h"
#include "commands/threads/session_push.h"
#include "commands/threads/thread_wire.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/body_text.h"
#include "core/http/form_encoding.h"
#include "core/http/http_transport.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/preview.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "sessions/devin_cloud/devin_cloud.h"

namespace tolv {
namespace {

constexpr std::size_t kMaxTraversal = 256;
// No organization holds this many pages of 200; an API that keeps announcing more is looping.
constexpr std::size_t kMaxPages = 10'000;
constexpr std::size_t kPreviewLines = 20;
constexpr std::size_t kErrorTextChars = 240;
constexpr std::string_view kStorage = "devin-cloud-v3";

class DevinApi {
public:
    DevinApi(std::shared_ptr<http::HttpTransport> transport, const DevinCloudConfig& config)
        : m_transport(std::move(transport)), m_config(config) {
        m_sessions_url = m_config.base_url + "/organizations/" + encode_thread_path_segment(m_config.org_id) +
                         "/sessions";
    }

    const std::string& sessions_url() const { return m_sessions_url; }
    std::string session_url(std::string_view id) const { return m_sessions_url + "/" + encode_thread_path_segment(id); }

    Json get(const std::string& url, const http::QueryPairs& query) const {
        http::HttpRequest request;
        request.method = "GET";
        request.url = http::append_query(url, query);
        request.headers.emplace_back("Authorization", "Bearer " + m_config.api_key);
        request.timeout_seconds = timeouts::kStandardSeconds;
        http::HttpReply reply;
        try {
            reply = m_transport->send(request);
        } catch (const http::TransportError& failure) {
            throw Error(redacted(failure.what()));
        }
        if (reply.status < 200 || reply.status > 299) {
            const std::string text = reply.body_error ? std::string() : http::body_text(reply.body, reply.header("Content-Type"));
            throw Error("Devin API returned " + std::to_string(reply.status) + ": " +
                        one_line_truncate(redacted(text), kErrorTextChars));
        }
        if (reply.body_error) {
            throw Error("reading the Devin API reply: " + *reply.body_error);
        }
        try {
            return parse_outside_json(http::body_text(reply.body, reply.header("Content-Type")));
        } catch (const Error& error) {
            throw Error("parsing the Devin API reply: " + error.messages().front());
        }
    }

    // Every element of `items` of each page, in order. `what` names the list in errors.
    template <class OnItems>
    void page_through(const std::string& url, std::string_view what, OnItems&& on_items) const {
        std::optional<std::string> cursor;
        std::unordered_set<std::string> seen;
        for (std::size_t page = 0;; ++page) {
            if (page == kMaxPages) {
                throw Error("Devin " + std::string(what) + " exceeded the " + std::to_string(kMaxPages) +
                            "-page safety limit");
            }
            http::QueryPairs query{{"first", "200"}};
            if (cursor) {
                query.emplace_back("after", *cursor);
            }
            Json reply = get(url, query);
            Json* items = reply.is_object() && reply.contains("items") ? &reply["items"] : nullptr;
            if (items == nullptr || !items->is_array()) {
                throw Error("Devin " + std::string(what) + " response is missing items");
            }
            if (!on_items(*items) || !json_member_true(reply, "has_next_page")) {
                return;
            }
            const auto next = json_member_text(reply, "end_cursor");
            if (!next) {
                throw Error("Devin " + std::string(what) +
                            " response says another page exists but returned no end_cursor");
            }
            // A cursor met before would only serve the same pages again.
            if (!seen.insert(std::string(*next)).second) {
                return;
            }
            cursor = std::string(*next);
        }
    }

private:
    // The key never appears in a message, whatever the other side echoes back.
    std::string redacted(std::string text) const {
        const std::string& key = m_config.api_key;
        if (key.empty()) {
            return text;
        }
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 10)) {
            text.replace(at, key.size(), "[redacted]");
        }
        return text;
    }

    std::shared_ptr<http::HttpTransport> m_transport;
    const DevinCloudConfig& m_config;
    std::string m_sessions_url;
};

std::vector<Json> session_messages(const DevinApi& api, const std::string& session_id) {
    std::vector<Json> messages;
    api.page_through(api.session_url(session_id) + "/messages", "messages", [&](Json& items) {
        for (Json& item : items) {
            messages.push_back(std::move(item));
        }
        return true;
    });
    return messages;
}

// One session object with every one of its messages, in the API's order.
struct CollectedSession {
    Json session;
    std::vector<Json> messages;
};

// The sessions to sync (the tree below one session, or the organization's list) with all their
// messages. Everything is read before anything is pushed, so that a failing Devin request fails the
// command while the memory server is still untouched.
std::vector<CollectedSession> collect_devin_sessions(const DevinApi& api, const std::optional<std::string>& session_id,
                                                     std::optional<std::uint32_t> limit) {
    std::vector<Json> sessions;
    if (session_id) {
        std::vector<std::string> stack{*session_id};
        std::set<std::string> visited;
        while (!stack.empty()) {
            std::string id = std::move(stack.back());
            stack.pop_back();
            if (!visited.insert(id).second) {
                continue;
            }
            if (visited.size() > kMaxTraversal) {
                throw Error("Devin child-session traversal exceeded the 256-session safety limit");
            }
            Json reply = api.get(api.session_url(id), {});
            Json session = reply.is_object() && reply.contains("session") ? std::move(reply["session"]) : std::move(reply);
            for (const Json& child : json_optional_array(session, "child_session_ids")) {
                if (child.is_string()) {
                    stack.push_back(child.get<std::string>());
                }
            }
            sessions.push_back(std::move(session));
        }
    } else {
        api.page_through(api.sessions_url(), "session list", [&](Json& items) {
            for (Json& item : items) {
                sessions.push_back(std::move(item));
            }
            return !(limit && sessions.size() >= *limit);
        });
    }
    if (limit && sessions.size() > *limit) {
        sessions.resize(*limit);
    }
    std::vector<CollectedSession> collected;
    collected.reserve(sessions.size());
    for (Json& session : sessions) {
        const auto id = json_member_text(session, "session_id");
        if (!id || is_blank(*id)) {
            throw Error("Devin session response is missing session_id");
        }
        std::vector<Json> messages = session_messages(api, std::string(*id));
        collected.push_back({std::move(session), std::move(messages)});
    }
    return collected;
}

Json sync_one(const cli::ThreadSyncArgs& args, Context& context, const DevinCloudConfig& config,
              CollectedSession collected, const std::optional<std::string>& space_id) {
    const Json& session = collected.session;
    const std::string session_id = json_str_or_empty(session, "session_id");
    auto converted = sessions::convert_devin_cloud_session(config.org_id, session, collected.messages);
    collected.messages = {};
    if (auto* error = std::get_if<sessions::SessionError>(&converted)) {
        Json failed = Json::object();
        failed["action"] = "failed";
        failed["session_id"] = session_id;
        failed["error"] = error->message;
        return failed;
    }
    sessions::ImportedSession& imported = std::get<sessions::ImportedSession>(converted);
    Json ready = Json::object();
    ready["action"] = "ready";
    ready["session_id"] = session_id;
    ready["thread_id"] = imported.thread_id;
    ready["title"] = imported.title;
    ready["source"] = "devin";
    ready["message_count"] = imported.messages.size();
    ready["storage"] = kStorage;
    if (!args.apply) {
        return ready;
    }
    const Json history = history_sync_metadata(args.distill);
    const Json provenance = agent_provenance_metadata(args.agent_id, "devin", args.host_agent_id, context.env());
    SessionPushOptions options{
        .project = imported.project,
        .workspace = imported.workspace,
        .thread_metadata = &provenance,
        .merge_metadata = &provenance,
        .session_id = session_id,
        .space_id = space_id,
        .sync_metadata = &history,
        .idempotency_scope = "devin:cloud-v3",
    };
    try {
        return push_session_to_thread(context.client(), std::move(imported), options);
    } catch (const Error& error) {
        ready["action"] = "failed";
        ready["error"] = error.messages().front();
        return ready;
    }
}

}  // namespace

void thread_sync_devin(const cli::ThreadSyncArgs& args, Context& context, const DevinCloudConfig& config,
                       const std::optional<std::string>& session_id) {
    if (args.project || !args.session_dirs.empty()) {
        throw Error("Devin Cloud sync does not accept --project or --session-dir; unset DEVIN_API_KEY for local sync");
    }
    std::vector<CollectedSession> sessions;
    {
        // The Devin client lives only while the sessions are read.
        const DevinApi api(context.web_transport(), config);
        sessions = collect_devin_sessions(api, session_id, args.limit);
    }
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, context.client());

    std::vector<Json> results;
    results.reserve(sessions.size());
    for (CollectedSession& session : sessions) {
        results.push_back(sync_one(args, context, config, std::move(session), space_id));
    }
    sessions = {};

    const SessionResultCounts counts = count_session_results(results);
    Json report = Json::object();
    report["status"] = counts.failed > 0 ? "partial_failure" : "success";
    report["client"] = "devin";
    report["storage"] = kStorage;
    report["apply"] = args.apply;
    report["distill"] = args.distill;
    report["analysis_requested"] = sync_analysis_requested(args, counts);
    report["count"] = results.size();
    report["created"] = counts.created;
    report["appended"] = counts.appended;
    report["reconciled"] = counts.reconciled;
    report["unchanged"] = counts.unchanged;
    report["failed"] = counts.failed;
    report["results"] = Json::array();
    report["results"].get_ref<Json::array_t&>() = std::move(results);
    if (finish_history_sync(context, args, "devin", space_id, report)) {
        const std::vector<Json>& kept = report["results"].get_ref<const Json::array_t&>();
        if (args.apply) {
            context.out() << "Synced " << kept.size() << " Devin Cloud session(s); " << counts.failed << " failed.\n";
        } else {
            TextOut& out = context.out();
            out << "Preview \u2014 " << kept.size()
                << " Devin Cloud session(s). No changes made; re-run with --apply to import.\n";
            for (std::size_t i = 0; i < kept.size() && i < kPreviewLines; ++i) {
                out << "  " << json_str_or_empty(kept[i], "thread_id") << " ("
                    << json_member_i64(kept[i], "message_count").value_or(0) << " messages) "
                    << json_str_or_empty(kept[i], "title") << '\n';
            }
        }
    }
    fail_incomplete_sync(counts.failed);
}

}  // namespace tolv
