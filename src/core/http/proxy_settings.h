// Proxies from the environment, read through `Env` (so tests can set them) instead of letting libcurl
// read the process environment itself.
#pragma once

#include <string>
#include <string_view>

namespace tolv {
class Env;
}

namespace tolv::http {

struct ProxySettings {
    std::string http;      // HTTP_PROXY, else http_proxy
    std::string https;     // HTTPS_PROXY, else https_proxy
    std::string all;       // ALL_PROXY, else all_proxy
    std::string no_proxy;  // NO_PROXY, else no_proxy: hosts, domains and addresses reached directly
};

// Empty values count as unset.
ProxySettings proxy_settings_from_env(const Env& env);

// Whether a request to `url` may go through a proxy of the environment: never to this machine (the
// loopback test of its host), for the proxy would see in the clear the key or token that a local
// server is sent. The one decision for every request, whichever client builds it.
bool proxy_allowed(std::string_view url);

// The proxy for a request to `url`: none when `proxy_allowed` says so, else the scheme's own proxy,
// else the ALL_PROXY one; "" for none. NO_PROXY is applied by the transport.
std::string proxy_for_url(const ProxySettings& settings, std::string_view url);

}  // namespace tolv::http
