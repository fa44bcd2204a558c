// The names by which the memory integration shows up in other tools' files, and the public
// repositories it is installed from.
#pragma once

#include <string_view>

namespace tolv {

// The MCP server key, extension, plugin and folder name.
inline constexpr std::string_view kIntegrationName = "vantorel-orvane";
// The plugin in the Claude Code and Codex marketplaces.
inline constexpr std::string_view kIntegrationPluginId = "vantorel-orvane@vantorel-community";
// Codex's table of the integration's MCP server.
inline constexpr std::string_view kCodexServerHeader = "[mcp_servers.vantorel-orvane]";
// Codex's table of the integration's plugin.
inline constexpr std::string_view kCodexPluginHeader = "[plugins.\"vantorel-orvane@vantorel-community\"]";
// A name holding the maker's word belongs to this system, never to another memory tool.
inline constexpr std::string_view kMakerWord = "vantorel";

// Chosen when the program is built (CMake cache variables TOLV_MARKETPLACE_URL, TOLV_MARKETPLACE_REPO,
// TOLV_GEMINI_EXTENSION_URL): the plugin marketplace's web address, the same repository as owner/name,
// and the Gemini CLI extension's repository.
std::string_view marketplace_url();
std::string_view marketplace_repo();
std::string_view gemini_extension_url();

}  // namespace tolv
