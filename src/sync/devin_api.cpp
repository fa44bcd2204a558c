#include "sync/devin_api.h"

#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "core/api/api_error.h"
#include "core/env.h"
#include "core/error.h"
#include "core/http/body_text.h"
#include "core/http/form_encoding.h"
#include "core/http/http_transport.h"
#include "core/http/loopback.h"
#include "core/http/timeouts.h"
#include "core/http/url_parts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/listing_pages.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "sessions/devin_cloud/devin_cloud.h"

namespace tolv {
namespace {

constexpr std::size_t kMaxTraversal = 256;
// No organization holds this many pages of 200; an API that keeps announcing more is looping.
constexpr std::size_t kMaxPages = 10'000;
constexpr std::size_t kErrorTextChars = 240;

class DevinApi {
public:
    DevinApi(std::shared_ptr<http::HttpTransport> transport, const DevinCloudConfig& config)
        : m_transport(std::move(transport)), m_config(config) {
        m_sessions_url = m_config.base_url + "/organizations/" + encode_path_segment(m_config.org_id) + "/sessions";
    }

    const std::string& sessions_url() const { return m_sessions_url; }
    std::string session_url(std::string_view id) const { return m_sessions_url + "/" + encode_path_segment(id); }

    // The reply bodies one read holds at once (a listing's pages, one session's message pages, one
    // traversal), counted against the bound; `what` names the read in the error past it. Reads that
    // follow one another each start from nothing: what the sync keeps of an earlier one is its result.
    struct HeldReplies {
        std::string_view what;
        std::size_t bytes = 0;
    };

    Json get(const std::string& url, const http::QueryPairs& query, HeldReplies& held) const {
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
            const std::string text =
                reply.body_error ? std::string() : http::body_text(reply.body, reply.header("Content-Type"));
            throw Error(refusal_line("Devin API returned " + std::to_string(reply.status),
                                     one_line_truncate(redacted(text), kErrorTextChars)));
        }
        if (reply.body_error) {
            throw Error("reading the Devin API reply: " + *reply.body_error);
        }
        // Every page of the read is held until the read ends, whatever the pages and cursors say.
        held.bytes += reply.body.size();
        if (held.bytes > kMaxDevinHeldBytes) {
            throw Error("Devin " + std::string(held.what) + " exceeded the " +
                        std::to_string(kMaxDevinHeldBytes >> 20) + " MiB safety limit");
        }
        const std::string text = http::body_text(reply.body, reply.header("Content-Type"));
        try {
            return parse_outside_json(text);
        } catch (const Error&) {
            // Every request carries the key, and the parser quotes what it read last: in a reply cut
            // short inside a key, that key.
            throw Error("parsing the Devin API reply: " + json_refusal_quoting_nothing(text));
        }
    }

    // Every element of `items` of each page, in order, handed to `on_items`, which answers whether to
    // go on. `what` names the list in errors; its pages are one read.
    template <class OnItems>
    void page_through(const std::string& url, std::string_view what, OnItems&& on_items) const {
        HeldReplies held{.what = what};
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
            Json reply = get(url, query, held);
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

// The session objects of the organization's list, each session once (the first time it is listed): a
// list that changes while it is paged may name one again on a later page. Two pages in a row that
// bring no session not held before end the list, as a cursor met before does.
std::vector<Json> list_organization_sessions(const DevinApi& api, std::optional<std::uint32_t> limit) {
    std::vector<Json> sessions;
    std::unordered_set<std::string> listed;
    PagesWithoutNews pages;
    api.page_through(api.sessions_url(), "session list", [&](Json& items) {
        bool news = false;
        for (Json& item : items) {
            // One without a usable id is kept: it fails the sync once the list is read.
            const auto id = json_member_text(item, "session_id");
            if (id && !listed.emplace(*id).second) {
                continue;
            }
            news = true;
            sessions.push_back(std::move(item));
        }
        const bool ended = pages.end_after(news);
        return !ended && !(limit && sessions.size() >= *limit);
    });
    return sessions;
}

// The session objects to sync: the tree below one session, or the organization's list.
std::vector<Json> list_sessions(const DevinApi& api, const std::optional<std::string>& session_id,
                                std::optional<std::uint32_t> limit) {
    std::vector<Json> sessions;
    if (session_id) {
        DevinApi::HeldReplies held{.what = "child-session traversal"};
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
            Json reply = api.get(api.session_url(id), {}, held);
            Json session =
                reply.is_object() && reply.contains("session") ? std::move(reply["session"]) : std::move(reply);
            for (const Json& child : json_optional_array(session, "child_session_ids")) {
                if (child.is_string()) {
                    stack.push_back(child.get<std::string>());
                }
            }
            sessions.push_back(std::move(session));
        }
    } else {
        sessions = list_organization_sessions(api, limit);
    }
    if (limit && sessions.size() > *limit) {
        sessions.resize(*limit);
    }
    return sessions;
}

bool is_set_nonblank(const std::optional<std::string>& value) {
    return value && !is_blank(*value);
}

bool all_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// https anywhere; plain http only to this machine (a loopback host by parsing, user info aside) and
// with an explicit port, as a local test server has. The scheme must be written in lower case.
bool is_allowed_devin_base_url(std::string_view url) {
    const auto authority = http::parse_url_authority(url);
    if (!authority || authority->host.empty()) {
        return false;
    }
    if (url.starts_with("https://")) {
        return true;
    }
    return url.starts_with("http://") && is_loopback_url(url) && all_digits(authority->port);
}

}  // namespace

std::optional<DevinCloudConfig> devin_cloud_config_from_env(const Env& env) {
    const auto api_key = env.get("DEVIN_API_KEY");
    const auto org_id = env.get("DEVIN_ORG_ID");
    const bool has_key = is_set_nonblank(api_key);
    const bool has_org = is_set_nonblank(org_id);
    if (!has_key && !has_org) {
        return std::nullopt;
    }
    if (has_key != has_org) {
        throw Error("Set DEVIN_API_KEY and DEVIN_ORG_ID together, or unset both for local Devin sync");
    }
    std::string base_url = env.get("DEVIN_API_BASE_URL").value_or(std::string(kDevinDefaultBaseUrl));
    while (!base_url.empty() && base_url.back() == '/') {
        base_url.pop_back();
    }
    if (!is_allowed_devin_base_url(base_url)) {
        throw Error("DEVIN_API_BASE_URL must use HTTPS (loopback HTTP is allowed for tests)");
    }
    return DevinCloudConfig{*api_key, *org_id, std::move(base_url)};
}

std::vector<DevinCloudSession> read_devin_cloud_sessions(std::shared_ptr<http::HttpTransport> transport,
                                                         const DevinCloudConfig& config,
                                                         const std::optional<std::string>& session_id,
                                                         std::optional<std::uint32_t> limit) {
    const DevinApi api(std::move(transport), config);
    std::vector<Json> sessions = list_sessions(api, session_id, limit);
    std::vector<DevinCloudSession> read;
    read.reserve(sessions.size());
    for (Json& session : sessions) {
        const auto id = json_member_text(session, "session_id");
        if (!id || is_blank(*id)) {
            throw Error("Devin session response is missing session_id");
        }
        std::string id_text(*id);
        const std::vector<Json> messages = session_messages(api, id_text);
        read.push_back({std::move(id_text), sessions::convert_devin_cloud_session(config.org_id, session, messages)});
        session = Json();
    }
    return read;
}

}  // namespace tolv
