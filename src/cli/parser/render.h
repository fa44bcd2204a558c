// Rendering from the declarations: argument names, usage lines, help texts and the error frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/parser/data.h"

namespace tolv::cli {

inline constexpr std::string_view help_subcommand_about = "Print this message or the help of the given subcommand(s)";

// "--limit <LIMIT>", "--json", "<NAME>", "<NAME>...": how errors name an argument.
std::string render_arg_data(const Arg::Data& arg);

// A positional as usage and help show it: "[NAME]" when optional.
std::string positional_usage_form(const Arg::Data& arg);

// The usage of the last command of the chain: "{program} memories search [OPTIONS] <QUERY>...".
std::string usage_line(const CommandChain& chain, std::string_view program_name);

// The help of the last command of the chain, as -h (long_help=false) or --help.
std::string help_text(const CommandChain& chain, std::string_view program_name, bool long_help);

// The help of the automatic `help` subcommand of the last command of the chain.
std::string help_subcommand_help(const CommandChain& chain, std::string_view program_name);

// "error: {message}\n\nUsage: {usage}\n\nFor more information, try '--help'.\n"
std::string error_frame(std::string_view message, std::string_view usage);

// The commands named by `path` from the root (a leading root name is skipped, aliases resolve);
// the walk stops at the first name that is not a subcommand.
CommandChain resolve_chain(const Command& root, const std::vector<std::string>& path);

}  // namespace tolv::cli
