/*
 * Turns the detected state of the AI tools, and for the dry run a credential, into the reports
 * `connect` prints. Each report first works out its rows, then hands `ctx.emit` two lambdas over
 * those same rows, one building JSON and one writing text, so both forms agree on tools and order.
 * The detect-only rows come from filtering the statuses by the selection, the dry-run rows from
 * `plan_tools`, which picks one sentence per installed tool. Tool names, ids, action texts and
 * commands come from the `ai_tool_*` and registration helpers. The small parsers and labels beside
 * the reports keep no state and signal bad input by throwing `Error`.
 */
#include "commands/connect/reports.h"

#include <nlohmann/json.hpp>

#include "commands/connect/connect.h"
#include "commands/connect/registration.h"
#include "core/config/config_dir.h"
#include "core/context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/http/loopback.h"
#include "core/http/url_parts.h"
#include "core/json/formatted_lines.h"
#include "core/json/local_listings.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// The separator goes in only once something has been written, so empty items at the front leave no
// trace: "", "a" gives "a", while "a", "", "b" with ", " gives "a, , b". No items give an empty
// string.
std::string join(std::span<const std::string> items, std::string_view separator) {
    std::string joined;
    for (const auto& item : items) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += item;
    }
    return joined;
}

// Starting from `Json::array()` matters for an empty list: a default `Json` is null, and readers
// of the report would get null instead of [].
Json string_array(std::span<const std::string> items) {
    Json array = Json::array();
    for (const auto& item : items) {
        array.push_back(item);
    }
    return array;
}

std::string plugin_command_chain(AiToolKind kind) {
    const auto commands = plugin_commands(kind);
    // These are views into the strings of `commands`, which therefore has to stay alive and
    // unchanged until the lines are joined.
    std::vector<std::vector<std::string_view>> words;
    for (const auto& command : commands) {
        words.emplace_back(command.begin(), command.end());
    }
    const auto lines = join_each_with_blank(words);
    return join(lines, "  &&  ");
}

// Must name the same tools that `plugin_commands` has commands for; a tool listed here without any
// would be planned as "would run: " followed by nothing.
bool has_plugin_commands(AiToolKind kind) {
    return kind == AiToolKind::ClaudeCode || kind == AiToolKind::Codex;
}

}  // namespace

std::string name_column(AiToolKind kind) {
    std::string name(ai_tool_name(kind));
    // The guard also protects the subtraction, which is unsigned and would wrap to a huge count
    // for a longer name. A name of 6 bytes gets 6 blanks; one of 12 or more comes back uncut, and
    // its row shifts right.
    if (name.size() < 12) {
        name.append(12 - name.size(), ' ');
    }
    return name;
}

std::vector<AiToolKind> parse_tool_ids(std::span<const std::string> values) {
    struct Accepted {
        std::string_view text;
        AiToolKind kind;
    };
    // Several spellings may lead to one kind. They are compared with the trimmed, lower-cased
    // value, so an entry has to be in lower case to be found.
    static constexpr Accepted accepted[] = {
        {"claude-code", AiToolKind::ClaudeCode}, {"claude", AiToolKind::ClaudeCode},
        {"claudecode", AiToolKind::ClaudeCode},  {"codex-cli", AiToolKind::Codex},
        {"codex", AiToolKind::Codex},            {"cursor", AiToolKind::Cursor},
        {"gemini-cli", AiToolKind::GeminiCli},   {"gemini", AiToolKind::GeminiCli},
        {"opencode", AiToolKind::OpenCode},
    };
    std::vector<AiToolKind> selection;
    for (const auto& value : values) {
        const std::string key = ascii_lower(trim_white_space(value));
        const auto found = std::find_if(std::begin(accepted), std::end(accepted),
                                        [&](const Accepted& item) { return item.text == key; });
        // An empty or blank value matches no entry and ends up here too. One bad value discards
        // the whole selection, including the kinds already accepted.
        if (found == std::end(accepted)) {
            throw Error("unknown --tool '" + value +
                        "'; expected one of: claude-code, codex-cli, cursor, gemini-cli, opencode");
        }
        // Duplicates are judged by kind, not by spelling: "claude", "Codex", "claude-code" gives
        // ClaudeCode, Codex.
        if (std::find(selection.begin(), selection.end(), found->kind) == selection.end()) {
            selection.push_back(found->kind);
        }
    }
    return selection;
}

std::string resolve_home(const Env& env) {
    if (auto home = home_folder(env)) {
        return std::move(*home);
    }
    throw Error("cannot resolve HOME");
}

Json ai_tool_row_json(const AiToolStatus& status) {
    const auto host = ai_tool_host(status.kind);
    Json row = Json::object();
    row["tool"] = ai_tool_id(status.kind);
    row["name"] = ai_tool_name(status.kind);
    row["installed"] = status.installed;
    row["registered"] = status.registered;
    row["binaryAvailable"] = status.binary_available;
    row["action"] = ai_tool_action_text(ai_tool_action(status));
    // Both branches are made `Json` because a string and nullptr share no type. The key stays in
    // the row with null when no URL is known, so each row has the same set of keys; `mcpCommand`
    // below does likewise.
    row["configUrl"] = status.config_url ? Json(*status.config_url) : Json(nullptr);
    row["competing"] = string_array(status.competing);
    row["manualCommands"] = string_array(manual_registration_commands(status.kind));
    row["mcpCommand"] = host ? Json("tolv config mcp show --host " + std::string(*host)) : Json(nullptr);
    return row;
}

void connect_detect_only_report(std::span<const AiToolStatus> statuses, std::span<const AiToolKind> selection,
                                Context& ctx) {
    const auto rows = filter_hosts_by_kind(statuses, selection);
    // The lambdas capture `rows` by reference, so they may only run while this function does.
    ctx.emit(
        [&] {
            Json tools = Json::array();
            for (const AiToolStatus* row : rows) {
                tools.push_back(ai_tool_row_json(*row));
            }
            Json report = Json::object();
            report["detectOnly"] = true;
            report["tools"] = std::move(tools);
            return report;
        },
        [&](TextOut& out) {
            out << '\n' << styled("tolv connect (detect only)", kReportBold) << '\n';
            for (const AiToolStatus* row : rows) {
                out << "  " << name_column(row->kind) << ' ' << ai_tool_action_text(ai_tool_action(*row)) << '\n';
                if (!row->competing.empty()) {
                    out << "      "
                        << styled("another memory integration is registered here: " + join(row->competing, ", "),
                                  style_fg(BasicColor::Yellow))
                        << '\n';
                }
            }
            if (rows.empty()) {
                out << "  " << styled("no supported AI tools known", kReportDimmed) << '\n';
            }
            out << "\nNothing was changed and no credential was read.\n\n";
        });
}

Json dry_run_plan_json(const PlannedTool& planned) {
    Json row = Json::object();
    row["tool"] = ai_tool_id(planned.kind);
    row["plan"] = planned.plan;
    return row;
}

std::vector<PlannedTool> plan_tools(std::span<const AiToolStatus> statuses, std::string_view url, bool no_install) {
    std::vector<PlannedTool> planned;
    for (const auto& status : statuses) {
        // A tool that is not installed gets no row at all, so the result can be shorter than
        // `statuses`, or empty.
        if (!status.installed) {
            continue;
        }
        std::string plan;
        // Registration is checked first, so a registered tool is never planned for a command,
        // whatever `no_install` says. Otherwise commands are run only if the tool has plugin
        // commands, its program is available and `no_install` is off: Codex with its program
        // missing falls through to the copy-paste lines.
        if (status.registered) {
            // Without a recorded URL there is nothing to compare, so the tool counts as connected
            // to the right server and no warning is planned.
            plan = !status.config_url || same_server_url(*status.config_url, url)
                       ? "already connected \u2014 no action"
                       : "already connected, but its MCP config points at a different server \u2014 would warn";
        } else if (has_plugin_commands(status.kind) && status.binary_available && !no_install) {
            plan = "would run: " + plugin_command_chain(status.kind);
        } else {
            plan = "would print copy-paste commands: " + join(manual_registration_commands(status.kind), " ; ");
        }
        planned.push_back(PlannedTool{status.kind, std::move(plan)});
    }
    return planned;
}

void connect_dry_run_report(const DryRunCredential& credential, std::span<const AiToolStatus> statuses,
                            const cli::ConnectArgs& args, Context& ctx) {
    // A URL typed with --url or saved by hand may carry a password.
    const std::string url = http::mask_url_user_info(credential.base_url);
    // The presence of `masked_key` alone decides which kind of credential is described. This line
    // goes into both forms of the report, so it has to be built from the masked `url`, not from
    // `credential.base_url`.
    const std::string credential_line =
        credential.masked_key
            ? "api key " + *credential.masked_key + " \u2014 would save to the CLI config"
            : "one-time connect token \u2014 would redeem at " + url +
                  "/api/remote-access/redeem-connect-token (not done in dry run; links are single-use)";
    const auto config_dir = cli_config_dir(ctx.env());
    // When no config folder can be determined, the path is left empty and the report still goes
    // out.
    const std::string config_file = config_dir ? (*config_dir / "config.json").string() : std::string();
    // The comparison takes the URL as given rather than its masked form, which is for display. The
    // plan texts never quote it, so nothing of it reaches the output this way.
    const auto planned = plan_tools(statuses, credential.base_url, args.no_install);
    ctx.emit(
        [&] {
            Json tools = Json::array();
            for (const auto& row : planned) {
                tools.push_back(dry_run_plan_json(row));
            }
            Json report = Json::object();
            report["dryRun"] = true;
            report["url"] = url;
            report["credential"] = credential_line;
            report["configFile"] = config_file;
            report["tools"] = std::move(tools);
            return report;
        },
        [&](TextOut& out) {
            out << '\n' << styled("tolv connect (dry run)", kReportBold) << '\n';
            out << "  server     " << url << '\n';
            out << "  credential " << credential_line << '\n';
            out << "  config     " << config_file << '\n';
            out << '\n' << styled("AI tools", kReportBold) << '\n';
            // `skip_tools` only chooses the wording here; it does not suppress rows. The caller
            // has to pass no statuses for the "skipped" note to appear.
            if (planned.empty()) {
                out << "  "
                    << styled(args.skip_tools ? "skipped (--skip-tools)" : "no supported AI tools detected",
                              kReportDimmed)
                    << '\n';
            }
            for (const auto& row : planned) {
                out << "  " << name_column(row.kind) << ' ' << row.plan << '\n';
            }
            out << "\nNo changes made (dry run). Verification is skipped in dry run.\n\n";
        });
}

// The order of the tests is the precedence. A workspace name wins over everything, even an empty
// one, which gives `workspace ""`. Next comes the service name, where an unset one simply compares
// unequal. Only then does the address decide, so a cloud service reached through a loopback URL is
// still labelled as cloud.
std::string server_label(const ServerFacts& facts, std::string_view base_url) {
    if (facts.workspace) {
        return "workspace \"" + *facts.workspace + "\"";
    }
    if (facts.service == "tolv-cloud-server") {
        return "Vantorel Cloud workspace";
    }
    if (is_loopback_url(base_url)) {
        return "local Orvane";
    }
    return "remote Orvane server";
}

}  // namespace tolv
