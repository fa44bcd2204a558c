// Grammar of `context` (alias `ctx`): the context bundle an agent reads when its work starts.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// Declared on `context` and again on `context read`; each level keeps its own values.
struct CtxArgs {
    std::optional<std::string> agent_id;
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    bool no_working_memory = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const CtxArgs&) const = default;
};

// `context read`, with the options written after `read`.
struct CtxRead {
    CtxArgs args;

    bool operator==(const CtxRead&) const = default;
};

using CtxCommand = std::variant<CtxRead>;

// The options written before any subcommand, and the subcommand. With `read` present its own
// options are the ones that count; the two levels are never merged.
struct Context {
    CtxArgs args;
    std::optional<CtxCommand> command;  // absent: read with `args`

    bool operator==(const Context&) const = default;
};

// Adds the six CtxArgs options to one command level.
void ctx_args_augment_args(Command& command);
// Reads the six CtxArgs fields from one level's matches.
CtxArgs ctx_args_from_arg_matches(const ArgMatches& matches);

// Adds the `context` level's options and the `read` subcommand with its own copy of them.
void context_augment(Command& command);
// Reads the record: the `context` level's options, then `read` when it was chosen; raises ReadError
// (cli/grammar/reading.h).
Context context_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
