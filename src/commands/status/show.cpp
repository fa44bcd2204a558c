// `status`: the server's health and version, where the run's base URL came from, the embedding
// runtime, a known client update, pending reviews and whether a local server wants a restart.
#include <nlohmann/json.hpp>

#include "commands/status/status.h"
#include "core/api/api_client.h"
#include "core/api/capabilities.h"
#include "core/config/connection_settings.h"
#include "core/context.h"
#include "core/http/loopback.h"
#include "core/http/timeouts.h"
#include "core/http/url_parts.h"
#include "core/json/json_read.h"
#include "core/output/style.h"
#include "core/update_check.h"
#include "core/version.h"

namespace tolv {
namespace {

// Only a short look: a slow feed must not hold up the report.
constexpr unsigned kFeedTimeoutSeconds = 1;

const TextStyle kDimmed{{}, {}, {}, Dimmed};

// An unsigned integer "total" settles the matter: 3 gives an exact count of three, and 0 an exact
// count with nothing pending. A total that is negative, a float or a text is passed over, and the
// reply is then judged by its events as a sample, which can tell that something is pending but not
// how much.
FeedAttention attention_of(const Json& reply) {
    FeedAttention attention;
    if (reply.is_object()) {
        const auto total = reply.find("total");
        if (total != reply.end() && total->is_number_unsigned()) {
            attention.kind = FeedAttention::Kind::Exact;
            attention.pending_reviews = total->get<std::uint64_t>();
            attention.has_pending_reviews = attention.pending_reviews > 0;
            attention.count_is_exact = true;
            return attention;
        }
    }
    attention.kind = FeedAttention::Kind::Sampled;
    // The events may lie under "events" in an object or be the reply itself when it is an array. A
    // reply of any other shape leaves the pointer null and ends as a sample with nothing pending.
    const Json* events = nullptr;
    if (reply.is_object()) {
        const auto found = reply.find("events");
        if (found != reply.end() && found->is_array()) {
            events = &*found;
        }
    } else if (reply.is_array()) {
        events = &reply;
    }
    // One event is enough to say that reviews are pending. Without events, an object can still say
    // so with a "has_more" that is the boolean true; a text or a number there does not count.
    if (events != nullptr && !events->empty()) {
        attention.has_pending_reviews = true;
    } else if (reply.is_object()) {
        const auto more = reply.find("has_more");
        attention.has_pending_reviews = more != reply.end() && more->is_boolean() && more->get<bool>();
    }
    return attention;
}

// The feed's pending reviews; any failure is only a missing line.
FeedAttention probe_feed(const ApiClient& client) {
    // The query asks for one event and no total, because the report mainly needs to know whether
    // anything is pending; attention_of still uses a total if the server sends one.
    const QueryPairs query{{"review_only", "true"},
                           {"unresolved_only", "true"},
                           {"last_n_days", "365"},
                           {"limit", "1"},
                           {"include_total", "false"}};
    // A reply that is not ok and an exception end alike, in a default-built FeedAttention, so the
    // feed cannot make the whole command fail.
    try {
        ApiResult reply = client.try_get_json("/agent/feed/events", query, kFeedTimeoutSeconds);
        if (!reply.ok()) {
            return {};
        }
        return attention_of(reply.value());
    } catch (const std::exception&) {
        return {};
    }
}

// The fallback stands in for a document that is no object, a missing key and a value of another
// type. An empty text is a text and is returned as it is.
std::string text_or(const Json& document, const char* key, std::string fallback) {
    if (document.is_object()) {
        const auto it = document.find(key);
        if (it != document.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return fallback;
}

// The words are compared exactly, so "OK" in capitals is shown in red like any word not listed
// here.
TextStyle health_style(const std::string& word) {
    if (word == "ok" || word == "ready") {
        return style_fg(BasicColor::Green);
    }
    if (word == "degraded") {
        return style_fg(BasicColor::Yellow);
    }
    return style_fg(BasicColor::Red);
}

}  // namespace

// The caller asks for this line only when something is pending, so an exact count is at least 1
// there. A sample has no number to show, and its wording leaves the number out.
std::string feed_attention_line(const FeedAttention& attention) {
    if (attention.kind == FeedAttention::Kind::Exact) {
        if (attention.pending_reviews == 1) {
            return "1 pending review · tolv feed inbox";
        }
        return std::to_string(attention.pending_reviews) + " pending reviews · tolv feed inbox";
    }
    return "pending reviews · tolv feed inbox";
}

// An unknown count is null and not 0, so a script can tell "some, number unknown" from "none": a
// total of 4 gives 4 with "count_is_exact" true, a sample with an event gives null and false
// beside a true "has_pending_reviews".
Json feed_attention_json(const FeedAttention& attention) {
    Json object = Json::object();
    object["has_pending_reviews"] = attention.has_pending_reviews;
    object["pending_reviews"] =
        attention.kind == FeedAttention::Kind::Exact ? Json(attention.pending_reviews) : Json(nullptr);
    object["count_is_exact"] = attention.count_is_exact;
    object["command"] = "tolv feed inbox";
    object["mcp"] = {{"list_reviews", "list_timeline_reviews"}, {"resolve_review", "resolve_timeline_review"}};
    object["zaz"] = {{"pending_reviews", "/feed/pending"}};
    return object;
}

// Everything is gathered before the first line is written, so a health request that throws leaves
// no half-printed report. The JSON and the text are then built from the same values; the JSON
// keeps details that the text leaves out when there is nothing to act on.
void status_show(cli::ArgMatches&, Context& ctx) {
    const ApiClient& client = ctx.client();
    const Json health = client.get_health(timeouts::kQuickSeconds);
    const std::string cli_version(program_version());
    // A reply that names the server is read with the defaults for what it lacks or holds of another
    // type ("ok", connected); one that names nothing ({} of a box in between answering for the
    // server) is called neither ok nor connected: unknown, null in JSON.
    const bool named = health_names_server(health);
    const std::string word = text_or(health, "status", "ok");
    const std::string version = text_or(health, "version", "?");
    const bool local = is_loopback_url(client.base_url());
    // A password written into the base URL is not shown, in the report or its JSON.
    const std::string api_url = http::mask_url_user_info(client.base_url());
    // Any difference in the version text counts, whichever side is newer: a local server at 1.4.0
    // under a 1.5.0 client gives true, and so does the reverse. A remote server never does, and
    // "?" is excluded because it stands for a version the reply did not give.
    const bool restart_required = local && version != cli_version && version != "?";
    // A missing "database_connected" reads as connected, so the word "disconnected" takes a
    // definite false from a server that names itself.
    const bool database = json_member_bool(health, "database_connected").value_or(true);
    // This points into `health`, which must stay alive and unchanged until the report is out.
    const Json* embedding = json_member(health, "embedding");
    const EmbeddingRuntime runtime = embedding_runtime_status(&health);
    const UpdateStatus update = cached_update_status(ctx);
    const FeedAttention attention = probe_feed(client);

    if (ctx.json()) {
        Json object = Json::object();
        // The test on `named` is needed here because `word` has already fallen back to "ok" for a
        // reply that says nothing.
        object["status"] = named ? Json(word) : Json(nullptr);
        object["version"] = version;
        object["server_version"] = version;
        object["cli_version"] = cli_version;
        object["restart_required"] = restart_required;
        object["api_url"] = api_url;
        object["mode"] = local ? "local" : "remote";
        object["database"] = named ? Json(database) : Json(nullptr);
        // The member is passed on whole, whatever its state, while the text report mentions the
        // embedding runtime only when it is degraded.
        object["embedding"] = embedding != nullptr ? *embedding : Json(nullptr);
        object["update"] = update_status_json(update);
        object["attention"] =
            attention.kind == FeedAttention::Kind::Unavailable ? Json(nullptr) : feed_attention_json(attention);
        ctx.print_json(object);
        return;
    }
    TextOut& out = ctx.out();
    const Styled unknown = styled("unknown", style_fg(BasicColor::Yellow));
    out << '\n' << styled("tolv", TextStyle{{}, {}, {}, Bold}) << '\n';
    out << "  cli      v" << cli_version << '\n';
    out << "  server   v" << version << '\n';
    out << "  status   " << (named ? styled(word, health_style(word)) : unknown) << '\n';
    out << "  mode     " << styled(local ? "local" : "remote", style_fg(BasicColor::Cyan)) << '\n';
    out << "  api      " << api_url << "  "
        << styled(std::string("(").append(api_url_source_label(ctx.url_source())).append(")"), kDimmed) << '\n';
    out << "  database "
        << (!named     ? unknown
            : database ? styled("connected", style_fg(BasicColor::Green))
                       : styled("disconnected", style_fg(BasicColor::Red)))
        << '\n';
    if (runtime.degraded) {
        out << "  embedding "
            << styled("degraded (" + runtime.mode.value_or("unknown") + ")", style_fg(BasicColor::Yellow)) << '\n';
    }
    // The test for `latest` guards the dereference in the line below. Inside the app bundle the
    // pipx hint is left out, but the JSON still carries the update status.
    if (update.update_available && update.latest && !running_inside_app_bundle(ctx)) {
        out << "  update   " << styled("v" + *update.latest + " available · pipx upgrade tolv-cli", kDimmed) << '\n';
    }
    // An exact total of 0 is an answer, so the JSON has its object for it, but there is nothing to
    // point people to and the line is skipped.
    if (attention.kind != FeedAttention::Kind::Unavailable && attention.has_pending_reviews) {
        out << "  attention " << styled(feed_attention_line(attention), kDimmed) << '\n';
    }
    if (restart_required) {
        out << '\n'
            << styled("restart", style_fg(BasicColor::Yellow))
            << " The installed CLI and running local server differ. Restart the Orvane app or run '"
            << styled("tolv service restart", style_fg(BasicColor::Cyan)) << "'.\n";
    }
    out << '\n';
}

}  // namespace tolv
