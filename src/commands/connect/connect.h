// The `connect` family: save a server credential from a connect link (or a URL and key pair) and
// register the memory integration in the local AI tools. It runs before any client exists and builds
// what it needs from its arguments and the environment. So far its handler answers the detect-only
// and dry-run modes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv {
class Context;
}

namespace tolv::cli {

inline constexpr const char* on_conflict_help =
    "What to do when the host already carries a DIFFERENT memory integration. `proceed` (default) registers "
    "anyway and says so, which is what `tolv connect` has always done; `abort` leaves that tool alone and reports "
    "the clash, which is what a UI that can ask first uses";

struct ConnectArgs {
    std::optional<std::string> link;  // excludes url and api_key
    std::optional<std::string> url;   // given together with api_key or not at all
    std::optional<std::string> api_key;
    bool dry_run = false;
    bool skip_tools = false;
    bool no_install = false;
    bool detect_only = false;             // excludes link, url, api_key and dry_run
    std::vector<std::string> tools;       // --tool values in command-line order; the handler checks the ids
    std::string on_conflict = "proceed";  // "proceed" or "abort"

    bool operator==(const ConnectArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ConnectArgs::link, "link")
            .conflicts_with("url")
            .conflicts_with("api_key")
            .help(
                "A connect link: a one-time login link (`\u2026?tolv_connect=<token>`) or a workspace URL "
                "carrying a key (`\u2026/connect?key=\u2026`, `\u2026?tolv_api_key=\u2026`). Mutually "
                "exclusive with --url/--api-key. Give `-` to read it from standard input (one line) instead: "
                "other users of the machine can read a command line in the moment before tolv blanks the link in "
                "it");
        f.option(&ConnectArgs::url, "url")
            .requires_arg("api_key")
            .help("Server URL for a manual pair (use with --api-key)");
        f.option(&ConnectArgs::api_key, "api_key")
            .requires_arg("url")
            .help("API key for a manual pair (use with --url); `-` reads it from standard input (one line)");
        f.flag(&ConnectArgs::dry_run, "dry_run")
            .help("Print the plan without saving anything, running installs, or redeeming the one-time link");
        f.flag(&ConnectArgs::skip_tools, "skip_tools")
            .help("Save the credential only; skip AI-tool detection and registration");
        f.flag(&ConnectArgs::no_install, "no_install")
            .help(
                "Detect and report tools but never run install commands or edit tool configs; print the copy-paste "
                "commands instead (for scripting)");
        f.flag(&ConnectArgs::detect_only, "detect_only")
            .conflicts_with("link")
            .conflicts_with("url")
            .conflicts_with("api_key")
            .conflicts_with("dry_run")
            .help(
                "Report the AI-tool table and exit: no credential is read, redeemed, or written and no "
                "tool config is touched. This is the detection half of `connect`, split out so a UI can "
                "render rows before asking for anything. Implies JSON when `--json` is set");
        f.option(&ConnectArgs::tools, "tools")
            .long_name("tool")
            .value_name("ID")
            .help(
                "Register only this tool (repeatable). Ids: claude-code, codex-cli, cursor, gemini-cli, "
                "opencode. Without it every detected tool is planned, which is the original whole-machine "
                "behaviour");
        f.option(&ConnectArgs::on_conflict, "on_conflict")
            .choices({"proceed", "abort"})
            .default_value("proceed")
            .help(on_conflict_help)
            .long_help(std::string(on_conflict_help) +
                       ".\n\nNot called `replace`: our registration is additive and removes nothing, so "
                       "that name would promise a removal the code never performs.");
    }
};

}  // namespace tolv::cli

namespace tolv {

void connect_command(const cli::ConnectArgs& args, Context& ctx);

}  // namespace tolv
