/*
 * Reads the proxy variables once into a `ProxySettings` and picks from it the proxy for a URL,
 * leaving `no_proxy` for the transport to apply.
 */
#include "core/http/proxy_settings.h"

#include <optional>

#include "core/env.h"
#include "core/http/loopback.h"
#include "core/http/url_parts.h"

namespace tolv::http {
namespace {

// An empty upper-case variable does not hide a filled lower-case one.
std::string first_set(const Env& env, const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
        auto value = env.get(name);
        if (value && !value->empty()) {
            return *value;
        }
    }
    return "";
}

}  // namespace

ProxySettings proxy_settings_from_env(const Env& env) {
    // Filled by position: the order must follow the fields of `ProxySettings`, and a swap would
    // still compile since all four are strings.
    return {first_set(env, "HTTP_PROXY", "http_proxy"), first_set(env, "HTTPS_PROXY", "https_proxy"),
            first_set(env, "ALL_PROXY", "all_proxy"), first_set(env, "NO_PROXY", "no_proxy")};
}

bool proxy_allowed(std::string_view url) {
    return !is_loopback_url(url);
}

std::string proxy_for_url(const ProxySettings& settings, std::string_view url) {
    auto authority = parse_url_authority(url);
    // A URL without a readable authority gets an empty scheme, so it can only fall to
    // `settings.all`.
    const std::string scheme = authority ? authority->scheme : "";
    const std::string& proxy = scheme == "http" && !settings.http.empty()     ? settings.http
                               : scheme == "https" && !settings.https.empty() ? settings.https
                                                                              : settings.all;
    return proxy.empty() || !proxy_allowed(url) ? std::string() : proxy;
}

}  // namespace tolv::http
