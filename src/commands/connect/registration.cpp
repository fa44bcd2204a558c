#include "commands/connect/registration.h"

#include <cerrno>
#include <cstring>

#include "ai_tools/integration_names.h"
#include "core/application_file.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/text_lists.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"
#include "core/process/child_process.h"

namespace tolv {
namespace {

// Codex's configuration is read whole; a larger file is refused rather than edited.
constexpr std::size_t kConfigFileCap = std::size_t{16} << 20;

constexpr std::size_t kExcerptLines = 6;

std::string join_words(std::span<const std::string> words) {
    std::string line;
    for (const auto& word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    return line;
}

// The last lines of what a failed program said: its error output, or its standard output when that
// is blank.
std::string failure_excerpt(const CapturedRun& run) {
    const std::string err = http::decode_utf8_lossy(run.err);
    const std::string text = is_blank(err) ? http::decode_utf8_lossy(run.out) : err;
    const auto last_first = take_lines(text, kExcerptLines);
    std::string excerpt;
    for (const auto line : reverse_list(last_first)) {
        if (!excerpt.empty()) {
            excerpt += "\n    ";
        }
        excerpt += line;
    }
    return excerpt;
}

// What puts Codex's configuration elsewhere for a run as root that may not write the home's.
constexpr std::string_view kCodexMovedBy = "HOME";

// A refusal whose way out is a HOME of the user's own (a run as root in a home of another user, where
// no sudo started it) says what a connect there comes to: Codex is set up in the home refused, so the
// connect finds no tool, and Codex is wired once it is set up in the new one.
Error with_codex_elsewhere(const Error& error) {
    const std::string way = root_way_out(kCodexMovedBy);
    if (way == root_way_out({}) || !error.root_cause().ends_with(way)) {
        return error;
    }
    return Error(error.chain() +
                 "; a connect there wires no tool, as none is set up in that folder: to wire Codex afterwards, make "
                 "its folder there (mkdir \"$HOME/.codex\") and run tolv connect --tool codex-cli again with that "
                 "HOME, then start Codex with that HOME too");
}

// Switches the plugin on in Codex's configuration, backing the old file up first. The new text
// replaces the file in one step with the old file's permission bits, so a crash leaves the old text
// or the new one; a configuration kept elsewhere behind a link is written where the link leads, and
// one behind a link that leads nowhere, or a link of another user's, is left alone (the error names
// the link). Codex may be rewriting the file: it is read once Codex is done, and a rewrite that comes
// later still has the edit made again on what Codex wrote (application_file.h). A file that exists but
// cannot be read as text is left alone: editing what could not be read would lose it.
void enable_codex_plugin(const std::string& home, ToolHost& host) {
    const std::string path = home + "/.codex/config.toml";
    const std::string backup = backup_path_for(path);
    ApplicationFileEdit how{kConfigFileCap, backup};
    how.moved_by = kCodexMovedBy;
    how.word = [&](ApplicationFileStep step, const Error& error) {
        switch (step) {
            case ApplicationFileStep::Reading:
                throw Error("could not read " + path + ": " + error.root_cause());
            case ApplicationFileStep::BackingUp:
                throw Error("could not write backup " + backup + ": " + error.root_cause());
            case ApplicationFileStep::MakingFolder:
            case ApplicationFileStep::Writing:
            case ApplicationFileStep::Removing:
                break;
        }
        throw Error("could not write " + path + ": " + error.root_cause());
    };
    ApplicationFileEdited edited;
    try {
        edited = edit_application_file(host.fs, host.clock, path, how, [&](const std::optional<std::string>& old) {
            if (old && !is_valid_utf8(*old)) {
                throw Error("could not read " + path + ": the file is not valid UTF-8 text");
            }
            const std::string_view text = old ? std::string_view(*old) : std::string_view();
            static constexpr std::pair<std::string_view, std::string_view> features[] = {{"plugins", "true"},
                                                                                         {"hooks", "true"}};
            static constexpr std::pair<std::string_view, std::string_view> plugin[] = {{"enabled", "true"}};
            static constexpr TomlTable tables[] = {{"[features]", features}, {kCodexPluginHeader, plugin}};
            TomlEdit edit = ensure_toml_tables(text, tables);
            if (!edit.refusal.empty()) {
                throw Error("could not update " + path + ": " + edit.refusal);
            }
            if (!edit.changed) {
                return ApplicationFileChange::keep();
            }
            // The edit reads the file as the parser does; a document it would leave without the
            // settings is still not written.
            if (old && is_valid_toml(text) && !toml_sets_tables(edit.text, tables)) {
                throw Error("could not update " + path + ": the result is not valid TOML");
            }
            return ApplicationFileChange::replace(std::move(edit.text));
        });
    } catch (const Error& error) {
        throw with_codex_elsewhere(error);
    }
    if (!edited.changed) {
        return;
    }
    if (edited.before) {
        host.progress << "  updated " << path << " (backup: " << backup << ")\n";
    } else {
        host.progress << "  updated " << path << "\n";
    }
}

std::vector<std::string> register_codex(const std::string& home, ToolHost& host) {
    for (const auto& command : plugin_commands(AiToolKind::Codex)) {
        run_tool_command(command, host);
    }
    enable_codex_plugin(home, host);
    std::vector<std::string> notes;
    const auto installer = find_hook_installer(home + "/.codex", 6, host.fs);
    if (!installer) {
        notes.emplace_back(
            "Run the bundled scripts/install_hooks.py once (see Codex /plugins for the installed package location).");
    } else if (find_on_path("python3", host.env, host.fs)) {
        const std::string command[] = {"python3", *installer};
        run_tool_command(command, host);
    } else {
        notes.push_back("Run once: python3 " + *installer);
    }
    notes.emplace_back("Restart Codex and trust the Vantorel Orvane hooks when prompted.");
    return notes;
}

}  // namespace

std::vector<std::vector<std::string>> plugin_commands(AiToolKind kind) {
    const std::string plugin(kIntegrationPluginId);
    switch (kind) {
        case AiToolKind::ClaudeCode:
            return {{"claude", "plugin", "marketplace", "add", std::string(marketplace_url())},
                    {"claude", "plugin", "install", plugin}};
        case AiToolKind::Codex:
            return {{"codex", "plugin", "marketplace", "add", std::string(marketplace_repo()), "--sparse", ".agents",
                     "--sparse", "vantorel-orvane-codex-plugin"},
                    {"codex", "plugin", "add", plugin}};
        case AiToolKind::Cursor:
        case AiToolKind::GeminiCli:
        case AiToolKind::OpenCode:
            break;
    }
    return {};
}

std::vector<std::string> manual_registration_commands(AiToolKind kind) {
    const std::string url(marketplace_url());
    switch (kind) {
        case AiToolKind::ClaudeCode:
        case AiToolKind::Codex: {
            std::string line;
            for (const auto& command : plugin_commands(kind)) {
                line += line.empty() ? "" : " && ";
                line += join_words(command);
            }
            if (kind == AiToolKind::ClaudeCode) {
                return {line};
            }
            return {line,
                    "# then set [features] plugins = true, hooks = true in ~/.codex/config.toml, run the bundled "
                    "scripts/install_hooks.py once, restart Codex, and trust the Vantorel Orvane hooks"};
        }
        case AiToolKind::Cursor:
            return {"bash -lc 'tmp=\"$(mktemp -d)\" && git clone --depth 1 " + url +
                        ".git \"$tmp/community\" && mkdir -p \"$HOME/.cursor/plugins/local\" && rm -rf "
                        "\"$HOME/.cursor/plugins/local/vantorel-orvane-cursor\" && cp -R "
                        "\"$tmp/community/vantorel-orvane-cursor-plugin\" "
                        "\"$HOME/.cursor/plugins/local/vantorel-orvane-cursor\"'",
                    "# for remote Orvane also paste the MCP block from: tolv config mcp show --host cursor"};
        case AiToolKind::GeminiCli:
            return {"gemini extensions install " + std::string(gemini_extension_url()) + " --auto-update"};
        case AiToolKind::OpenCode:
            break;
    }
    return {"opencode plugin opencode-vantorel-orvane -g"};
}

std::vector<std::string> register_ai_tool(AiToolKind kind, const std::string& home, ToolHost& host) {
    switch (kind) {
        case AiToolKind::ClaudeCode:
            for (const auto& command : plugin_commands(kind)) {
                run_tool_command(command, host);
            }
            return {"Restart Claude Code (end the session, start fresh) to load the plugin."};
        case AiToolKind::Codex:
            return register_codex(home, host);
        case AiToolKind::Cursor:
        case AiToolKind::GeminiCli:
        case AiToolKind::OpenCode:
            break;
    }
    return {};
}

void run_tool_command(std::span<const std::string> command, ToolHost& host) {
    const std::string line = join_words(command);
    host.progress << "  $ " << line << "\n";
    host.progress.flush();
    const std::string& name = command.front();
    const auto program = find_on_path(name, host.env, host.fs);
    if (!program) {
        throw Error("could not run " + name + ": " + std::strerror(ENOENT));
    }
    CapturedRun run;
    try {
        run = host.runner.run_captured(*program, command);
    } catch (const SpawnError& error) {
        throw Error("could not run " + name + ": " + error.root_cause());
    }
    if (!run.status.success()) {
        throw Error("`" + line + "` failed (" + run.status.text() + "):\n    " + failure_excerpt(run));
    }
}

std::optional<std::string> find_hook_installer(const std::string& dir, int depth, const FileSystem& fs) {
    if (depth <= 0) {
        return std::nullopt;
    }
    std::vector<DirEntry> entries;
    try {
        entries = fs.list(dir);
    } catch (const Error&) {
        return std::nullopt;
    }
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    std::vector<std::string> folders;
    for (const auto& entry : entries) {
        const std::string path = prefix + entry.name;
        if (entry.type == FileType::Regular && entry.name == "install_hooks.py" &&
            path.find(kIntegrationName) != std::string::npos) {
            return path;
        }
        if (entry.type == FileType::Directory && !entry.name.starts_with('.')) {
            folders.push_back(path);
        }
    }
    for (const auto& folder : folders) {
        if (auto found = find_hook_installer(folder, depth - 1, fs)) {
            return found;
        }
    }
    return std::nullopt;
}

std::string backup_path_for(std::string_view path) {
    return std::string(path) + ".tolv-backup";
}

}  // namespace tolv
