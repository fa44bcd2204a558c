// `tolv connect`: from a credential to a proven connection and wired-up AI tools, plus its two modes
// that only look (the detect-only table and the dry run).
#include "commands/connect/connect.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/config/cli_config.h"
#include "core/config/config_dir.h"
#include "core/output/ascii_case.h"
#include "commands/connect/registration.h"

#include "ai_tools/ai_tools.h"
#include "cli/parser/text.h"
#include "commands/connect/reports.h"
#include "command_kit/connect_link.h"
#include "command_kit/secret_input.h"
#include "core/config/connection_settings.h"
#include "core/context.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/http/loopback.h"
#include "core/http/timeouts.h"
#include "core/http/url_parts.h"
#include "core/json/json_read.h"
#include "core/json/local_listings.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// The member and workspace only name who is connected in the report; a slow answer leaves them out.
constexpr unsigned kMemberTimeoutSeconds = 5;
constexpr std::string_view kCredentialSavedAdvice =
    "The credential was saved; fix the server or URL and run `tolv doctor`.";
constexpr std::string_view kExampleLink = "tolv connect \"https://your-workspace.example/app?tolv_connect=\u2026\"";

// The credential a run would use, before any redemption.
struct CredentialSource {
    std::string base_url;
    std::optional<std::string> token;  // a one-time connect token still to be redeemed
    std::string api_key;
    bool reused = false;  // the credential already saved
};

CredentialSource link_credential(const std::string& link, LinkQuoted quoted) {
    const ConnectLink parsed = parse_connect_link(link, quoted);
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
        throw Error("'" + http::mask_url_user_info(url) + "' is not a valid http(s) URL");
    }
    const std::string_view key = trim_white_space(api_key);
    if (key.empty()) {
        throw Error("--api-key cannot be empty");
    }
    return CredentialSource{std::string(base), std::nullopt, std::string(key), false};
}

// The credential the run would use, --api-url left aside.
CredentialSource saved_credential(const RunSettings& settings) {
    const ResolvedApiUrl url = resolve_api_url(std::nullopt, settings);
    std::string key = settings.api_key();
    if (trim_white_space(key).empty() && !is_loopback_url(url.url)) {
        throw Error("no saved credential to reuse (" + http::url_in_line(url.url) + ", " +
                    std::string(api_url_source_label(url.source)) + "), and no connect link was given. Run: " +
                    std::string(kExampleLink) + ", or pass --url and --api-key.");
    }
    return CredentialSource{url.url, std::nullopt, std::move(key), true};
}

// `quoted`: how an error quotes the link (one read from standard input is masked).
CredentialSource credential_source(const cli::ConnectArgs& args, const RunSettings& settings, LinkQuoted quoted) {
    if (args.link) {
        return link_credential(*args.link, quoted);
    }
    if (args.url && args.api_key) {
        return pair_credential(*args.url, *args.api_key);
    }
    if (!args.tools.empty()) {
        return saved_credential(settings);
    }
    throw Error("provide a connect link, or --url and --api-key. Example: " + std::string(kExampleLink) +
                ". To wire up one more tool with the credential you already have, name it: tolv connect --tool "
                "cursor");
}

Json text_array(std::span<const std::string> items) {
    Json array = Json::array();
    for (const auto& item : items) {
        array.push_back(item);
    }
    return array;
}

std::string joined(std::span<const std::string> items) {
    std::string text;
    for (const auto& item : items) {
        text += text.empty() ? item : ", " + item;
    }
    return text;
}

// What the probes learnt of the server.
struct ServerProbe {
    std::string version = "?";
    ServerFacts facts;
    std::optional<std::string> member;
};

ServerProbe probe_server(const ApiClient& client) {
    ServerProbe probe;
    ServerWord word;
    try {
        word = ask_server_word(client, timeouts::kQuickSeconds);
    } catch (const Error& error) {
        throw Error("the server at " + http::url_in_line(client.base_url()) + " is not reachable (" +
                    error.chain() + "). " + std::string(kCredentialSavedAdvice));
    }
    if (!word.named) {
        // Something answered, but nothing it said is the server's (an empty reply of a box in between,
        // or one that names nothing): no tool is wired to a server nobody has seen.
        throw Error("could not confirm the server at " + http::url_in_line(client.base_url()) + " (" +
                    word.unnamed + "). " + std::string(kCredentialSavedAdvice));
    }
    probe.version = word.version.value_or("?");
    probe.facts.service = word.service;
    ApiResult threads = client.try_get_json(kKeyProbePath, {}, timeouts::kQuickSeconds);
    if (!threads.ok()) {
        const ApiError& error = threads.error();
        if (error.is_status(401) || error.is_status(403)) {
            throw Error("the server answered but rejected the API key (HTTP " + std::to_string(error.status()) +
                        "). The key is invalid or was rotated \u2014 ask for a fresh connect link or key, then run "
                        "tolv connect again.");
        }
        throw Error("the authenticated probe failed: " + error.chain());
    }
    if (!word.details_asked && (probe.version == "?" || !probe.facts.service)) {
        try {
            const Json details = client.get_health(timeouts::kQuickSeconds);
            if (auto version = json_member_string(details, "version")) {
                probe.version = std::move(*version);
            }
            if (!probe.facts.service) {
                probe.facts.service = json_member_string(details, "service");
            }
        } catch (const Error&) {
            // The details only refine the summary.
        }
    }
    ApiResult me = client.try_get_json("/members/me", {}, kMemberTimeoutSeconds);
    if (me.ok()) {
        probe.facts.workspace = json_member_string(me.value(), "workspace_name");
        const auto display = json_member_string(me.value(), "display_name");
        if (display && !trim_white_space(*display).empty()) {
            probe.member = display;
        } else {
            probe.member = json_member_string(me.value(), "email");
        }
    }
    return probe;
}

// Wires the installed tools among `statuses` to `base_url`; the results in order. Adds to `failures`
// what stopped each automatic registration that failed, "{tool} was not registered: {why}".
Json connect_tools(std::span<const AiToolStatus> statuses, const std::string& base_url, const std::string& home,
                   const cli::ConnectArgs& args, Context& ctx, std::vector<std::string>& failures) {
    const bool text = !ctx.json();
    TextOut& out = ctx.out();
    const bool abort_on_conflict = ascii_lower(args.on_conflict) == "abort";
    ToolHost host{ctx.env(), ctx.fs(), ctx.runner(), ctx.json() ? ctx.err() : ctx.out(), ctx.clock()};
    Json results = Json::array();
    for (const auto& status : statuses) {
        if (!status.installed) {
            continue;
        }
        const std::string id(ai_tool_id(status.kind));
        auto tool_line = [&](const Styled& piece) {
            if (text) {
                out << "  " << name_column(status.kind) << ' ' << piece << '\n';
            }
        };
        if (!status.competing.empty() && !status.registered) {
            const std::string list = joined(status.competing);
            if (abort_on_conflict) {
                tool_line(styled("left alone \u2014 another memory integration is registered here: " + list,
                                 style_fg(BasicColor::Yellow)));
                if (text) {
                    out << "      Connect it anyway with: tolv connect --tool " << id << " --on-conflict proceed\n";
                }
                results.push_back(Json{{"tool", id}, {"status", "conflict"}, {"competing", text_array(status.competing)}});
                continue;
            }
            tool_line(styled("note: another memory integration is registered here: " + list,
                             style_fg(BasicColor::Yellow)));
        }
        if (status.registered) {
            const bool stale = status.config_url && !same_server_url(*status.config_url, base_url);
            if (stale) {
                tool_line(styled("connected, but its MCP config points at a different server",
                                 style_fg(BasicColor::Yellow)));
                if (const auto host_name = ai_tool_host(status.kind); host_name && text) {
                    out << "      update it with: tolv config mcp show --host " << *host_name << '\n';
                }
            } else {
                tool_line(styled("already connected", style_fg(BasicColor::Green)));
            }
            results.push_back(Json{{"tool", id},
                                   {"status", stale ? "stale-url" : "already-connected"},
                                   {"configUrl", status.config_url ? Json(*status.config_url) : Json(nullptr)}});
            continue;
        }
        const auto manual = manual_registration_commands(status.kind);
        const bool automatic = (status.kind == AiToolKind::ClaudeCode || status.kind == AiToolKind::Codex) &&
                               status.binary_available && !args.no_install;
        if (!automatic) {
            if (text) {
                out << "  " << name_column(status.kind) << ' '
                    << styled("detected, not connected", style_fg(BasicColor::Yellow)) << " \u2014 run:\n";
                for (const auto& command : manual) {
                    out << "      " << command << '\n';
                }
            }
            results.push_back(Json{{"tool", id}, {"status", "manual"}, {"manual_commands", text_array(manual)}});
            continue;
        }
        if (text) {
            out << "  " << name_column(status.kind) << " registering\u2026\n";
            out.flush();
        }
        try {
            const auto next_steps = register_ai_tool(status.kind, home, host);
            tool_line(styled("registered", style_fg(BasicColor::Green)));
            if (text) {
                for (const auto& line : next_steps) {
                    out << "      " << styled(line, kReportDimmed) << '\n';
                }
            }
            results.push_back(Json{{"tool", id}, {"status", "registered"}, {"next_steps", text_array(next_steps)}});
        } catch (const Error& error) {
            // Why it failed is in the report, above what to do, and again the run's error, said last on
            // stderr.
            failures.push_back(std::string(ai_tool_name(status.kind)) + " was not registered: " + error.chain());
            tool_line(styled("registration failed", style_fg(BasicColor::Red)));
            if (text) {
                out << "      " << error.chain() << '\n' << "      Run manually:\n";
                for (const auto& command : manual) {
                    out << "        " << command << '\n';
                }
            }
            results.push_back(Json{{"tool", id},
                                   {"status", "failed"},
                                   {"error", error.chain()},
                                   {"manual_commands", text_array(manual)}});
        }
    }
    if (text && results.empty()) {
        out << "  "
            << styled("no supported AI tools detected (Claude Code, Codex, Cursor, Gemini CLI, OpenCode)",
                      kReportDimmed)
            << '\n';
    }
    return results;
}

// The line of a key a redemption gave that could not be saved: the link is spent. Where the write left
// its temporary file behind (its folder made read-only meanwhile), the key is still in it: it is
// named, as it is the user's one copy until a sweep takes it.
Error key_not_saved(const Error& error, const PreparedCliConfigUpdate& prepared) {
    std::string line =
        "the connect link has been used, but the key it gave could not be saved (" + error.chain() + "). ";
    if (const auto left = prepared.left_behind()) {
        line += "The key is kept in " + left->temp.string() +
                ", which could not be removed: to keep it, move that file over " + left->target.string() +
                " once its folder can be written (a later tolv run may clear it away once it is 15 minutes old). ";
    }
    return Error(line + std::string(kConnectLinkSingleUse));
}

void connect_for_real(CredentialSource source, std::span<const AiToolStatus> statuses, const std::string& home,
                      const cli::ConnectArgs& args, Context& ctx, bool& link_spent) {
    std::string config_file;
    if (source.token) {
        // The token is single-use and the key it gives is shown nowhere: a config.json that could not
        // take the key would leave the user with neither. The token is spent only once all of the write
        // but the key is done; should the rest still fail, the user learns the link is gone.
        PreparedCliConfigUpdate prepared(ctx.env(), {{"apiUrl", source.base_url}}, {"apiKey"}, ctx.process_running(),
                                         ctx.warnings());
        ApiClient redeemer = ctx.make_client(source.base_url, "");
        link_spent = true;
        source.api_key = redeem_connect_token(redeemer, *source.token);
        try {
            config_file = prepared.commit({{"apiKey", source.api_key}}).string();
        } catch (const Error& error) {
            throw key_not_saved(error, prepared);
        }
    } else if (!source.reused) {
        config_file = update_cli_config(ctx.env(), {{"apiUrl", source.base_url}, {"apiKey", source.api_key}},
                                        ctx.process_running(), ctx.warnings())
                          .string();
    } else if (const auto dir = cli_config_dir(ctx.env())) {
        config_file = (*dir / "config.json").string();
    }
    TextOut& out = ctx.out();
    // A URL typed with --url or saved by hand may carry a password: it is saved, never shown. A line
    // break in it is shown escaped in the report's lines.
    const std::string shown_url = http::mask_url_user_info(source.base_url);
    const std::string url_line = http::url_in_line(source.base_url);
    if (!ctx.json()) {
        const bool keyless = trim_white_space(source.api_key).empty() && is_loopback_url(source.base_url);
        out << '\n' << styled("tolv connect", kReportBold) << '\n';
        out << "  server     " << url_line << '\n';
        out << "  api key    " << (keyless ? std::string("none (local server, no key needed)") : mask_api_key(source.api_key))
            << "  " << styled((source.reused ? "reused from " : "saved to ") + config_file, kReportDimmed) << '\n';
        out.flush();
    }
    const ApiClient client = ctx.make_client(source.base_url, source.api_key);
    const ServerProbe probe = probe_server(client);
    std::vector<std::string> failures;
    Json tools = Json::array();
    if (!args.skip_tools) {
        if (!ctx.json()) {
            out << '\n' << styled("AI tools", kReportBold) << '\n';
        }
        tools = connect_tools(statuses, source.base_url, home, args, ctx, failures);
    }
    std::string summary = "Connected: " + url_line + " \u00b7 " + server_label(probe.facts, source.base_url) +
                          " \u00b7 server v" + probe.version;
    if (probe.member) {
        summary += " \u00b7 as " + *probe.member;
    }
    auto optional_text = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
    ctx.emit(
        [&] {
            Json object = Json::object();
            object["url"] = shown_url;
            object["apiKeyMasked"] = mask_api_key(source.api_key);
            object["configFile"] = config_file;
            object["serverVersion"] = probe.version;
            object["workspace"] = optional_text(probe.facts.workspace);
            object["member"] = optional_text(probe.member);
            object["tools"] = tools;
            object["registrationFailed"] = !failures.empty();
            return object;
        },
        [&](TextOut& text) { text << '\n' << styled("\u2713", style_fg(BasicColor::Green)) << ' ' << summary << "\n\n"; });
    // The connection stands, but not all that was asked of the run was done: its last line, on stderr,
    // says what was not.
    if (!failures.empty()) {
        throw Error(cli::join(failures, "; "));
    }
}

// Whether `link` is a one-time login link (a token to redeem).
bool is_token_link(const std::optional<std::string>& link) {
    if (!link) {
        return false;
    }
    try {
        return std::holds_alternative<ConnectToken>(parse_connect_link(*link));
    } catch (const Error&) {
        return false;
    }
}

// `args` with a link or key given as "-" read from standard input.
void connect_run(cli::ConnectArgs& args, Context& ctx, bool& link_spent) {
    const auto selection = parse_tool_ids(args.tools);
    if (args.detect_only) {
        const auto statuses = detect_ai_tools(resolve_home(ctx.env()), ctx.env(), ctx.fs());
        connect_detect_only_report(statuses, selection, ctx);
        return;
    }
    const LinkQuoted quoted = args.link == "-" ? LinkQuoted::Masked : LinkQuoted::AsGiven;
    args.link = secret_value(std::move(args.link), ctx.streams(), "the connect link");
    args.api_key = secret_value(std::move(args.api_key), ctx.streams(), "the API key");
    const CredentialSource source = credential_source(args, ctx.settings(), quoted);
    const std::string home = resolve_home(ctx.env());
    std::vector<AiToolStatus> statuses;
    if (!args.skip_tools) {
        statuses = detect_ai_tools(home, ctx.env(), ctx.fs());
        retain_hosts_by_kind(statuses, selection);
    }
    if (!args.dry_run) {
        connect_for_real(source, statuses, home, args, ctx, link_spent);
        return;
    }
    DryRunCredential credential{source.base_url, std::nullopt};
    if (!source.token) {
        credential.masked_key = mask_api_key(source.api_key);
    }
    connect_dry_run_report(credential, statuses, args, ctx);
}

}  // namespace

void connect_command(const cli::ConnectArgs& given, Context& ctx) {
    cli::ConnectArgs args = given;
    bool link_spent = false;
    try {
        connect_run(args, ctx, link_spent);
    } catch (const Error& error) {
        // A run that ends before it sends the redemption leaves a one-time link as good as it was: said,
        // so nobody asks for a new one. An earlier run may have used it: this one speaks for itself.
        if (link_spent || args.detect_only || args.dry_run || !is_token_link(args.link)) {
            throw;
        }
        throw Error(error.chain() +
                    " \u2014 this run did not use the connect link: unless an earlier run did, it stays good until it "
                    "expires");
    }
}

}  // namespace tolv
