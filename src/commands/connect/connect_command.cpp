// `tolv connect`: so far its two modes that only look, the detect-only table and the dry run.
#include "commands/connect/connect.h"

#include "commands/connect/ai_tools.h"
#include "commands/connect/connect_link.h"
#include "commands/connect/reports.h"
#include "core/config/connection_settings.h"
#include "core/context.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/http/loopback.h"
#include "core/json/local_listings.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::string_view kExampleLink = "tolv connect \"https://acme.orvane.example/app?tolv_connect=\u2026\"";

// The credential a run would use, before any redemption.
struct CredentialSource {
    std::string base_url;
    std::optional<std::string> token;  // a one-time connect token still to be redeemed
    std::string api_key;
    bool reused = false;  // the credential already saved
};

CredentialSource link_credential(const std::string& link) {
    const ConnectLink parsed = parse_connect_link(link);
    if (const auto* token = std::get_if<ConnectToken>(&parsed)) {
        return CredentialSource{token->base_url, token->token, "", false};
    }
    const auto& key = std::get<ConnectApiKey>(parsed);
    return CredentialSource{key.base_url, std::nullopt, key.api_key, false};
}

CredentialSource pair_credential(const std::string& url, const std::string& api_key) {
    std::string_view base = trim_white_space(url);
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    if (!base.starts_with("http://") && !base.starts_with("https://")) {
        throw Error("'" + url + "' is not a valid http(s) URL");
    }
    const std::string_view key = trim_white_space(api_key);
    if (key.empty()) {
        throw Error("--api-key cannot be empty");
    }
    return CredentialSource{std::string(base), std::nullopt, std::string(key), false};
}

CredentialSource saved_credential(const Env& env) {
    const ResolvedApiUrl url = resolve_api_url(std::nullopt, env);
    std::string key = resolve_api_key(env);
    if (trim_white_space(key).empty() && !is_loopback_url(url.url)) {
        throw Error("no saved credential to reuse (" + url.url + ", " + std::string(api_url_source_label(url.source)) +
                    "), and no connect link was given. Run: " + std::string(kExampleLink) +
                    ", or pass --url and --api-key.");
    }
    return CredentialSource{url.url, std::nullopt, std::move(key), true};
}

CredentialSource credential_source(const cli::ConnectArgs& args, const Env& env) {
    if (args.link) {
        return link_credential(*args.link);
    }
    if (args.url && args.api_key) {
        return pair_credential(*args.url, *args.api_key);
    }
    if (!args.tools.empty()) {
        return saved_credential(env);
    }
    throw Error("provide a connect link, or --url and --api-key. Example: " + std::string(kExampleLink) +
                ". To wire up one more tool with the credential you already have, name it: tolv connect --tool "
                "cursor");
}

}  // namespace

void connect_command(const cli::ConnectArgs& args, Context& ctx) {
    const auto selection = parse_tool_ids(args.tools);
    if (args.detect_only) {
        const auto statuses = detect_ai_tools(resolve_home(ctx.env()), ctx.env(), ctx.fs());
        connect_detect_only_report(statuses, selection, ctx);
        return;
    }
    if (!args.dry_run) {
        ctx.not_built();
    }
    const CredentialSource source = credential_source(args, ctx.env());
    const std::string home = resolve_home(ctx.env());
    std::vector<AiToolStatus> statuses;
    if (!args.skip_tools) {
        statuses = detect_ai_tools(home, ctx.env(), ctx.fs());
        retain_hosts_by_kind(statuses, selection);
    }
    DryRunCredential credential{source.base_url, std::nullopt};
    if (!source.token) {
        credential.masked_key = mask_api_key(source.api_key);
    }
    connect_dry_run_report(credential, statuses, args, ctx);
}

}  // namespace tolv
