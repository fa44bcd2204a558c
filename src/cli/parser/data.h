// What the declarations hold: the records behind `Arg` and `Command`, read by the matcher and the
// help renderer. Kept apart from parser.h so grammar files see only the builder interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

inline constexpr std::size_t unbounded_values = std::numeric_limits<std::size_t>::max();

struct Arg::Data {
    std::string id;
    bool positional = false;
    std::string long_name;
    char short_name = 0;
    std::vector<std::string> visible_aliases;
    std::vector<std::string> hidden_aliases;
    std::string hidden_short_aliases;
    std::string value_name;  // empty: the id in upper case
    std::string help;
    std::string long_help;
    bool has_long_help = false;

    ValueKind kind = ValueKind::Text;
    bool has_range = false;
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::vector<std::string> choices;
    bool value_set = false;  // choices of a closed value set (see Arg::value_set)

    ArgAction action = ArgAction::Set;
    char delimiter = 0;
    // Positionals only: how many values the one slot takes.
    std::size_t min_values = 1;
    std::size_t max_values = 1;
    bool trailing_var_arg = false;
    bool allow_hyphen_values = false;

    bool has_default = false;
    std::string default_value;
    bool required = false;
    std::vector<std::string> required_unless_present;
    std::vector<std::string> conflicts_with;
    std::vector<std::string> requires_args;
    bool global = false;
    bool hidden = false;
    Binding binding;

    bool is_flag() const { return action == ArgAction::SetTrue; }
    bool takes_value() const { return !is_flag(); }
    bool is_multi_positional() const { return positional && max_values == unbounded_values; }
    bool matches_long(std::string_view name) const;
    bool matches_short(char name) const;
    // The value name as shown: declared or the id upper-cased.
    std::string shown_value_name() const;
};

struct Command::Data {
    std::string name;
    std::string about;
    std::string long_about;
    std::string version;
    std::vector<std::string> hidden_aliases;
    bool hidden = false;
    std::vector<Arg> args;
    std::vector<Command> subcommands;
    bool subcommand_required = false;
    bool arg_required_else_help = false;
    bool disable_help_subcommand = false;
    // Arguments and subcommands declared only when the command is reached (see declare_later).
    void (*declare_later)(Command&) = nullptr;

    bool has_subcommands() const { return !subcommands.empty(); }
    // The automatic `help` subcommand exists where there are subcommands and it was not disabled.
    bool has_help_subcommand() const { return has_subcommands() && !disable_help_subcommand; }
    bool has_positionals() const;
    bool answers_to(std::string_view word) const;  // name or hidden alias
    const Command* find_subcommand(std::string_view word) const;
    // The names that messages offer: visible subcommands in order, then `help`.
    std::vector<std::string> visible_subcommand_names() const;
};

// The chain of commands from the root to the one being handled, root first.
using CommandChain = std::vector<const Command*>;

}  // namespace tolv::cli
