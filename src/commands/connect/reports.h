// What `connect` prints when it only looks: the detect-only table of the AI tools, and the dry run's
// plan for a credential. Neither reads a token, sends a request, writes a file or starts a program.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai_tools/ai_tools.h"
#include "core/output/json_output.h"
#include "core/output/style.h"

namespace tolv {

class Context;
class Env;

namespace cli {
struct ConnectArgs;
}

// The --tool values as kinds, each once, first mention first; empty means every tool. Throws `Error`
// "unknown --tool '{value}'; expected one of: ..." quoting the value as typed.
std::vector<AiToolKind> parse_tool_ids(std::span<const std::string> values);

// The home folder the tools keep their files in: HOME, else USERPROFILE (`home_folder`: an empty or
// relative one counts as unset). Throws `Error` "cannot resolve HOME".
std::string resolve_home(const Env& env);

// The two looks of connect's reports beside the colours: headings bold, notes dimmed.
inline constexpr TextStyle kReportBold{{}, {}, {}, Bold};
inline constexpr TextStyle kReportDimmed{{}, {}, {}, Dimmed};

// A tool's name filled with blanks to the width of connect's name column (12).
std::string name_column(AiToolKind kind);

// One row of the detect-only JSON.
Json ai_tool_row_json(const AiToolStatus& status);
// The table of the selected tools (all when none is), in detection order.
void connect_detect_only_report(std::span<const AiToolStatus> statuses, std::span<const AiToolKind> selection,
                                Context& ctx);

// Where the dry run's credential comes from: a one-time token still to be redeemed, or an API key in
// hand. The report gets neither secret: the token is never shown, the key only in its masked form.
struct DryRunCredential {
    std::string base_url;
    std::optional<std::string> masked_key;  // none: a one-time connect token
};

// One planned row of the dry run.
struct PlannedTool {
    AiToolKind kind = AiToolKind::ClaudeCode;
    std::string plan;
};

Json dry_run_plan_json(const PlannedTool& planned);
// The plan for the installed tools among `statuses` (already narrowed to the selection).
std::vector<PlannedTool> plan_tools(std::span<const AiToolStatus> statuses, std::string_view url, bool no_install);
void connect_dry_run_report(const DryRunCredential& credential, std::span<const AiToolStatus> statuses,
                            const cli::ConnectArgs& args, Context& ctx);

// How connect's summary names the server.
struct ServerFacts {
    std::optional<std::string> service;
    std::optional<std::string> workspace;
};
std::string server_label(const ServerFacts& facts, std::string_view base_url);

}  // namespace tolv
