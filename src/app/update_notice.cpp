#include "app/update_notice.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/context.h"
#include "core/env.h"
#include "core/http/body_text.h"
#include "core/http/http_transport.h"
#include "core/json/bounded_json.h"
#include "core/output/ascii_case.h"
#include "core/output/style.h"
#include "core/output/unicode_text.h"
#include "core/streams.h"
#include "core/version.h"
#include "core/web_addresses.h"

namespace tolv {
namespace {

constexpr std::uint64_t kDaySeconds = 86'400;
// Neither the check nor anything else may hold up the end of a run for long.
constexpr unsigned kCheckTimeoutMilliseconds = 1'500;

// Seconds from `since` to `now`; 0 when `since` lies in the future.
std::uint64_t elapsed(std::uint64_t now, std::uint64_t since) {
    return now >= since ? now - since : 0;
}

std::uint64_t now_epoch(const Clock& clock) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// Whether a variable says yes: valid text that, trimmed, is neither empty, "0" nor "false" in any case.
bool says_yes(const Env& env, std::string_view name) {
    const auto value = env.get(name);
    if (!value) {
        return false;
    }
    const std::string_view trimmed = trim_white_space(*value);
    if (trimmed.empty() || trimmed == "0") {
        return false;
    }
    return ascii_lower(trimmed) != "false";
}

// The newest release the package index reports, or none when it cannot be learned.
std::optional<std::string> ask_package_index(Context& ctx) {
    try {
        http::HttpRequest request;
        request.method = "GET";
        request.url = std::string(package_index_url()) + "/pypi/tolv-cli/json";
        request.timeout_milliseconds = kCheckTimeoutMilliseconds;
        const http::HttpReply reply = ctx.web_transport()->send(request);
        if (reply.status < 200 || reply.status > 299 || reply.body_error) {
            return std::nullopt;
        }
        const auto document = try_parse_outside_json(http::body_text(reply.body, reply.header("Content-Type")));
        if (!document || !document->is_object()) {
            return std::nullopt;
        }
        const auto info = document->find("info");
        if (info == document->end() || !info->is_object()) {
            return std::nullopt;
        }
        const auto version = info->find("version");
        if (version == info->end() || !version->is_string()) {
            return std::nullopt;
        }
        const std::string_view trimmed = trim_white_space(version->get_ref<const std::string&>());
        if (trimmed.empty()) {
            return std::nullopt;
        }
        return std::string(trimmed);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool update_notice_disabled_by_env(const Env& env) {
    return says_yes(env, "TOLV_NO_UPDATE_NOTICE") || says_yes(env, "CI");
}

void maybe_print_update_notice(Context& ctx, bool is_status) {
    try {
        // The usual run stops here: one terminal test and the environment, nothing read, no request.
        const bool suppressed = !ctx.streams().err_terminal || update_notice_disabled_by_env(ctx.env()) ||
                                ctx.json() || running_inside_app_bundle(ctx);
        if (suppressed && !is_status) {
            return;
        }
        const std::uint64_t now = now_epoch(ctx.clock());
        update_check::Cache cache = load_update_check_cache(ctx.fs(), ctx.env());
        if (elapsed(now, cache.last_checked_epoch) >= kDaySeconds) {
            if (auto latest = ask_package_index(ctx)) {
                cache.latest = std::move(latest);
            }
            // A failed check is an attempt too: the next one waits a day as well.
            cache.last_checked_epoch = now;
            save_update_check_cache(ctx.fs(), ctx.env(), cache);
        }
        if (suppressed || !update_status_of(cache).update_available ||
            (cache.last_hinted_epoch != 0 && elapsed(now, cache.last_hinted_epoch) < kDaySeconds)) {
            return;
        }
        const std::string hint = "tolv " + std::string(program_version()) + " → " + *cache.latest + " · " +
                                 std::string(kUpgradeCommand);
        ctx.err() << styled(hint, TextStyle{{}, {}, {}, Dimmed}) << '\n';
        cache.last_hinted_epoch = now;
        save_update_check_cache(ctx.fs(), ctx.env(), cache);
    } catch (const std::exception&) {
        // Nothing the notice does may change how the command ended.
    }
}

}  // namespace tolv
