// The `connect` family: a connect link or a URL and key pair, and what to do with the local AI tools.
#include "cli/family.h"

#include "cli/grammar/fields.h"
#include "commands/connect/connect.h"

namespace tolv::cli {
namespace {

constexpr const char* on_conflict_help =
    "What to do when the host already carries a DIFFERENT memory integration. `proceed` (default) registers "
    "anyway and says so, which is what `tolv connect` has always done; `abort` leaves that tool alone and reports "
    "the clash, which is what a UI that can ask first uses";

void declare_connect(Fields<ConnectArgs>& f) {
    f.positional(&ConnectArgs::link, "link")
        .conflicts_with("url")
        .conflicts_with("api_key")
        .help(
            "A connect link: a one-time login link (`\u2026?tolv_connect=<token>`) or a workspace URL "
            "carrying a key (`\u2026/connect?key=\u2026`, `\u2026?tolv_api_key=\u2026`). Mutually "
            "exclusive with --url/--api-key");
    f.option(&ConnectArgs::url, "url")
        .requires_arg("api_key")
        .help("Server URL for a manual pair (use with --api-key)");
    f.option(&ConnectArgs::api_key, "api_key").requires_arg("url").help("API key for a manual pair (use with --url)");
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

}  // namespace

}  // namespace tolv::cli

namespace tolv {

extern const cli::Family connect_family;
const cli::Family connect_family{
    .name = "connect",
    .about =
        "One command from \"has a connect link\" to \"AI tools have memory\": save the server credential, then wire up "
        "installed AI tools (#1210)",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_fields_of<cli::declare_connect>,
    .road = cli::Road::ClientLess,
    .run = cli::read_and_run<connect_command>,
};

}  // namespace tolv
