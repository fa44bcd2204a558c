// The files and standard input commands read, run whole (see whole_run.h). The first byte picks a
// scenario; the first piece is the file (written at each of the scenario's places) or standard
// input, and the pieces after it answer the requests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "whole_run.h"

namespace {

struct Scenario {
    std::array<std::string_view, 16> argv;
    // Where the first piece lies; none: it is standard input.
    std::array<std::string_view, 4> places;
    bool err_terminal = false;
    // The programs of Claude Code and Codex on PATH, so that `connect` registers them itself (Codex
    // through its config.toml) where it would only print the commands to run.
    bool tools_on_path = false;
};

constexpr std::string_view kConfigFolder = "$CONFIG";

constexpr Scenario kScenarios[] = {
    {{"config", "restore", "/home/ann/backup.json"}, {"/home/ann/backup.json"}},
    {{"config", "restore", "backup.json", "--force", "--json"}, {"/home/ann/backup.json"}},
    {{"agents", "import", "/home/ann/card.json"}, {"/home/ann/card.json"}},
    {{"agents", "import", "card.json", "--force", "--json"}, {"/home/ann/card.json"}},
    {{"ontology", "apply", "--file", "patch.json"}, {"/home/ann/patch.json"}},
    {{"ontology", "apply", "--file", "patch.json", "--scope", "space", "--space-id", "s1", "--json"},
     {"/home/ann/patch.json"}},
    {{"rules", "upsert", "r1", "--title", "T", "--body-file", "body.md"}, {"/home/ann/body.md"}},
    {{"schedules", "create", "--title", "T", "--instruction", "I", "--repeat", "daily", "--at", "9:00", "--timezone",
      "UTC", "--grant-file", "grant.json"},
     {"/home/ann/grant.json"}},
    {{"memories", "add", "--stdin", "-t", "T"}, {}},
    {{"memories", "add", "--stdin", "--json"}, {}},
    {{"working-memory", "patch", "--heading", "## Focus Areas", "--stdin"}, {}},
    {{"working-memory", "patch", "--heading", "Focus", "--stdin", "--append", "--json"}, {}},
    {{"plugins", "check"},
     {"/home/ann/.claude/plugins/installed_plugins.json",
      "/home/ann/.gemini/extensions/vantorel-orvane-gemini-cli/gemini-extension.json", "/home/ann/.cursor/mcp.json",
      "/home/ann/.config/alma/plugins/vantorel-orvane/package.json"}},
    {{"plugins", "check", "--json"},
     {"/home/ann/.vantorel-orvane/plugin_registry_cache.json",
      "/home/ann/.openclaw/plugins/openclaw-vantorel-orvane/package.json", "/home/ann/.claude/skills/tolv-cli/SKILL.md"}},
    {{"connect", "--detect-only", "--json"},
     {"/home/ann/.claude/settings.json", "/home/ann/.claude.json", "/home/ann/.config/opencode/opencode.json",
      "/home/ann/.claude/plugins/installed_plugins.json"},
     false,
     true},
    {{"connect", "--detect-only"},
     {"/home/ann/.codex/config.toml", "/home/ann/.cursor/mcp.json", "/home/ann/.config/opencode/package.json",
      "/home/ann/.claude/mcp.json"},
     false,
     true},
    {{"connect", "--url", tolv::fuzz::kApiUrl, "--api-key", "tvk_abcdefgh1234", "--no-install", "--json"},
     {"/home/ann/.codex/config.toml", "/home/ann/.cursor/mcp.json", "/home/ann/.claude.json",
      "/home/ann/.config/opencode/opencode.json"}},
    {{"connect", "--url", tolv::fuzz::kApiUrl, "--api-key", "tvk_abcdefgh1234", "--tool", "cursor", "--tool",
      "codex-cli"},
     {"/home/ann/.codex/config.toml", "/home/ann/.cursor/mcp.json"},
     false,
     true},
    // The update notice's cache, read after a command that succeeded, by a person at a terminal.
    {{"status"}, {kConfigFolder}, true},
    {{"memories", "list"}, {kConfigFolder}, true},
    // Standard input with the options that shape the request and the printed result.
    {{"memories", "add", "--stdin", "--id", "mem_x", "-l", "ops", "--unit-type", "fact", "--source-range", "2:5",
      "--when", "past", "--json"},
     {}},
    {{"memories", "add", "--stdin", "-t", "T", "--event-start", "2024", "--event-end", "2025", "--source-thread",
      "th1", "--source-msg", "m1", "--space-id", "s1", "--contribute"},
     {}},
    // A settings backup over a file already there (refused without --overwrite).
    {{"config", "backup", "/home/ann/backup.json"}, {"/home/ann/backup.json"}},
    {{"config", "backup", "/home/ann/backup.json", "--overwrite", "--json"}, {"/home/ann/backup.json"}},
    // Another memory integration in the tools' settings, which --on-conflict abort leaves alone.
    {{"connect", "--url", tolv::fuzz::kApiUrl, "--api-key", "tvk_abcdefgh1234", "--tool", "cursor", "--tool",
      "claude-code", "--on-conflict", "abort"},
     {"/home/ann/.cursor/mcp.json", "/home/ann/.claude.json"},
     false,
     true},
    {{"connect", "http://127.0.0.1:9/connect?key=tvk_abcdefgh1234", "--dry-run"},
     {"/home/ann/.codex/config.toml", "/home/ann/.cursor/mcp.json", "/home/ann/.claude/settings.json"},
     false,
     true},
    // One more tool with the credential already saved.
    {{"connect", "--tool", "cursor", "--json"}, {"/home/ann/.cursor/mcp.json"}, false, true},
    // A link or a key handed over on standard input, out of the command line's sight.
    {{"connect", "-", "--skip-tools"}, {}},
    {{"connect", "--url", tolv::fuzz::kApiUrl, "--api-key", "-", "--skip-tools", "--json"}, {}},
    {{"config", "set", "--api-key", "-"}, {}},
    {{"config", "client", "set", "api-key", "-", "--json"}, {}},
    {{"config", "provider", "set", "openai", "--api-key", "-"}, {}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tolv::cli::Families families = tolv::all_families();
    if (size == 0)
        return 0;
    const Scenario& scenario = kScenarios[data[0] % std::size(kScenarios)];
    std::vector<std::string_view> pieces =
        tolv::fuzz::split_pieces(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string first = pieces.empty() ? std::string() : std::string(pieces.front());
    if (!pieces.empty())
        pieces.erase(pieces.begin());

    tolv::fuzz::WholeRun run;
    run.err_terminal = scenario.err_terminal;
    if (scenario.tools_on_path) {
        run.env["PATH"] = "/usr/local/bin";
        run.fs.add_file("/usr/local/bin/claude", "");
        run.fs.add_file("/usr/local/bin/codex", "");
    }
    if (scenario.places.front().empty())
        run.stdin_text = first;
    for (const std::string_view place : scenario.places) {
        if (place.empty())
            break;
        run.fs.add_file(
            place == kConfigFolder ? tolv::fuzz::config_folder() + "/cli-update-check.json" : std::string(place),
            first);
    }
    run.run(families, scenario.argv, std::move(pieces));
    return 0;
}
