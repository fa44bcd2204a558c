// The five local AI tools the memory integration can be wired into, and what the user's home folder
// says about each: present or not, integration registered or not, its own program on PATH, the server
// its configuration points at and other memory integrations already in it. Detection only reads: it
// writes no file and starts no program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

class Env;
class FileSystem;

// In the order every list and report shows them.
enum class AiToolKind : std::uint8_t { ClaudeCode, Codex, Cursor, GeminiCli, OpenCode };

inline constexpr std::array<AiToolKind, 5> kAiToolKinds = {AiToolKind::ClaudeCode, AiToolKind::Codex,
                                                           AiToolKind::Cursor, AiToolKind::GeminiCli,
                                                           AiToolKind::OpenCode};

// "claude-code", "codex-cli", "cursor", "gemini-cli", "opencode": the name in --tool, JSON and checks.
std::string_view ai_tool_id(AiToolKind kind);
// "Claude Code", "Codex", "Cursor", "Gemini CLI", "OpenCode": the name in text output.
std::string_view ai_tool_name(AiToolKind kind);
// The host name `tolv config mcp show --host` takes; none for OpenCode.
std::optional<std::string_view> ai_tool_host(AiToolKind kind);

struct AiToolStatus {
    AiToolKind kind = AiToolKind::ClaudeCode;
    bool installed = false;         // its configuration folder exists
    bool registered = false;        // the integration is wired in
    bool binary_available = false;  // its own program is on PATH (Claude Code and Codex only)
    std::optional<std::string> config_url;  // the server its configuration names (Codex and Cursor only)
    std::vector<std::string> competing;     // other memory integrations found in it, first seen first

    bool operator==(const AiToolStatus&) const = default;
};

enum class AiToolAction : std::uint8_t { NotInstalled, AlreadyConnected, AutoRegister, Manual };

AiToolAction ai_tool_action(const AiToolStatus& status);
// "not-installed", "already-connected", "auto-register", "manual".
std::string_view ai_tool_action_text(AiToolAction action);

// Exactly five statuses, in `kAiToolKinds` order, from the files under `home` and the programs on
// PATH. A missing, unreadable or malformed file only leaves the fields it would have filled empty.
std::vector<AiToolStatus> detect_ai_tools(const std::string& home, const Env& env, const FileSystem& fs);

// The names that contain one of the known memory tools' names (ASCII case ignored), except the
// integration's own ("vantorel" anywhere); as given, without repeats, first seen first.
std::vector<std::string> find_other_memory_integrations(std::span<const std::string> names);

// Whether an entry of `dir` (file or folder alike, nothing below it) has "vantorel-orvane" in its name.
bool folder_has_integration_entry(const std::string& dir, const FileSystem& fs);

// What identifies a server in a URL: scheme, host (lower-cased; the loopback names written as
// 127.0.0.1) and port (explicit, else the scheme's default).
struct ServerUrlKey {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const ServerUrlKey&) const = default;
};

// None for a text that is not a URL, and for a URL without a port whose scheme has no default.
std::optional<ServerUrlKey> server_url_key(std::string_view url);
// Both texts are URLs of the same server; paths, queries, user info and a final "/" do not matter.
bool same_server_url(std::string_view a, std::string_view b);

enum class CheckLevel : std::uint8_t { Ok, Warn, Fail };

// One line of the doctor's report.
struct DoctorCheck {
    std::string name;
    std::string detail;
    std::optional<std::string> tool;  // the tool's id, for the checks of one tool
    CheckLevel level = CheckLevel::Ok;

    bool operator==(const DoctorCheck&) const = default;
};

// The doctor's line for one tool against the server at `base_url`; none for a tool that is not there.
std::optional<DoctorCheck> ai_tool_doctor_check(const AiToolStatus& status, std::string_view base_url);

}  // namespace tolv
