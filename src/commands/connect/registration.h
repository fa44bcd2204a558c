// Registering the memory integration in an AI tool: Claude Code and Codex through their own plugin
// programs (and, for Codex, its config.toml and the plugin's hook installer); for every tool the lines
// a user runs to do it by hand.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai_tools/ai_tools.h"

namespace tolv {

class Clock;
class Env;
class FileSystem;
class ProcessRunner;
class TextOut;

// What registration works with: PATH, the files, the programs, where its progress lines go (standard
// output, or standard error when standard output carries JSON), and the clock its waits run on.
struct ToolHost {
    const Env& env;
    FileSystem& fs;
    ProcessRunner& runner;
    TextOut& progress;
    Clock& clock;
};

// The plugin commands run for Claude Code and Codex, each a program and its arguments, in order;
// none for the other tools.
std::vector<std::vector<std::string>> plugin_commands(AiToolKind kind);

// The lines that register the integration by hand, one or two per tool ("#" lines are notes).
std::vector<std::string> manual_registration_commands(AiToolKind kind);

// Registers the integration in the tool whose files are under `home` and returns what the user still
// has to do; nothing for Cursor, Gemini CLI and OpenCode. Throws `Error` at the first failing step,
// leaving the steps before it done.
std::vector<std::string> register_ai_tool(AiToolKind kind, const std::string& home, ToolHost& host);

// Prints "  $ {command}", runs it (the program found on PATH) and waits. Throws `Error`: "could not
// run {program}: {reason}", or "`{command}` failed ({status}):\n    {last lines}".
void run_tool_command(std::span<const std::string> command, ToolHost& host);

// The result of an edit of a TOML text. Where something in the text stops the edit, `refusal` says
// what and on which line (a table made through a dotted key, as an inline table, a value or an array
// of tables, or one of its keys made a table; a multi-line string, array or inline table that never
// ends), and the text comes back unchanged.
struct TomlEdit {
    std::string text;
    bool changed = false;
    std::string refusal;
};

// A table header such as "[features]" and the keys to set to their values (TOML values) under it.
struct TomlTable {
    std::string_view header;
    std::span<const std::pair<std::string_view, std::string_view>> pairs;
};

// Makes sure each table's header sets each of its keys to its value. Headers and keys are found as a
// TOML parser finds them: by their paths (quoted or bare parts, blanks around dots), never inside
// strings of any kind or comments. A differing value is replaced in place (indentation and a comment
// after it kept), a missing key goes right below the header, a missing table is appended. An
// unchanged text comes back byte for byte; a changed one with "\n" line ends (a string keeps its own)
// and a final "\n".
TomlEdit ensure_toml_tables(std::string_view text, std::span<const TomlTable> tables);
// The same for one table.
TomlEdit ensure_toml_keys(std::string_view text, std::string_view header,
                          std::span<const std::pair<std::string_view, std::string_view>> pairs);

// Whether `text` is a TOML document. A text with a key or header of more than 1000 dots, or values
// nested deeper than two such keys allow, is not parsed (the parser recurses once a table) and counts
// as none; dots of strings, comments and numbers do not count.
bool is_valid_toml(std::string_view text);

// Whether `text` is a TOML document whose tables set each of their keys to its value, as the parser
// reads both.
bool toml_sets_tables(std::string_view text, std::span<const TomlTable> tables);

// The first regular file "install_hooks.py" whose path holds "vantorel-orvane", in `dir` and up to
// `depth` - 1 levels of sub-folders below it; folders whose name starts with "." are not entered and
// links are never followed.
std::optional<std::string> find_hook_installer(const std::string& dir, int depth, const FileSystem& fs);

// The file beside `path` whose name is its name followed by ".tolv-backup".
std::string backup_path_for(std::string_view path);

}  // namespace tolv
