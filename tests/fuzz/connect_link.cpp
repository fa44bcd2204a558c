// The link a person pastes into `tolv connect` (or `key`), and the masked key reports show: what is
// accepted keeps the promises the callers build on. A link whose host is this machine keeps a server
// address that is judged this machine too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "command_kit/connect_link.h"
#include "core/error.h"
#include "core/http/loopback.h"
#include "core/output/unicode_text.h"

namespace {

void check(const std::string& base_url, const std::string& credential) {
    if (base_url.empty() || base_url.ends_with('/')) std::abort();
    if (credential.empty() || tolv::trim_white_space(credential) != credential) std::abort();
    // The mask shows fewer bytes of the key than the key has: a key that holds the ellipsis itself
    // between a beginning and an end may read the same masked, yet nothing of it is shown that the
    // mask would hide.
    static constexpr std::string_view kEllipsis = "\u2026";
    const std::string masked = tolv::mask_api_key(credential);
    if (credential.size() >= 12 && masked.size() - kEllipsis.size() >= credential.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view link(reinterpret_cast<const char*>(data), size);
    try {
        const tolv::ConnectLink parsed = tolv::parse_connect_link(link);
        const std::string& base_url =
            std::visit([](const auto& kept) -> const std::string& { return kept.base_url; }, parsed);
        if (tolv::is_loopback_url(link) && !tolv::is_loopback_url(base_url)) std::abort();
        if (const auto* token = std::get_if<tolv::ConnectToken>(&parsed)) {
            check(token->base_url, token->token);
        } else {
            const auto& key = std::get<tolv::ConnectApiKey>(parsed);
            check(key.base_url, key.api_key);
        }
    } catch (const tolv::Error&) {
    }
    (void)tolv::mask_api_key(link);
    return 0;
}
