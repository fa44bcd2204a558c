// What the matcher checks once the whole line is read. Conflicts and requirements look only at
// arguments given on the command line: defaults are filled in afterwards and never count.
#include <algorithm>

#include "cli/parser/matcher.h"
#include "cli/parser/render.h"
#include "cli/parser/text.h"
#include "cli/parser/values.h"

namespace tolv::cli {
namespace {

bool lists(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Compares ids rather than pointers, because `required_unless_present` and `requires_args` name
// their arguments by id.
bool given_id(const std::vector<const Arg::Data*>& given, std::string_view id) {
    return std::any_of(given.begin(), given.end(), [&](const Arg::Data* arg) { return arg->id == id; });
}

}  // namespace

// The order of these passes decides which problem is reported first. Positional counts are checked
// from the top level down, then the help and subcommand checks look at the deepest command alone,
// then conflicts and requirements run on each level.
void Matcher::finish() {
    for (std::size_t level = 0; level < m_levels.size(); ++level) {
        check_positional_counts(level);
    }
    // Needs at least one level: with none, the unsigned subtraction would wrap around.
    const std::size_t deepest = m_levels.size() - 1;
    const Command::Data& command = m_levels[deepest].command->data();
    // Nothing at all after the command's name: its help instead of an error.
    if (command.arg_required_else_help && m_levels[deepest].name_index + 1 >= m_argv.size()) {
        // With argv {"tolv", "x"} and the name at index 1, 1 + 1 reaches the size 2 and help is
        // shown. A third word, even a lone option, makes the size 3 and the later checks apply.
        // This stands before the subcommand check, so a bare command that sets both rules gets its
        // help.
        throw Stop{ParseError{
            ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand, help_text(chain_to(deepest), m_program, false), {}}};
    }
    if (command.has_subcommands() && command.subcommand_required) {
        std::string path = m_program;
        // Level 0 is the root, which `m_program` already names, so the path goes on from level 1.
        for (std::size_t i = 1; i <= deepest; ++i) {
            path += " " + m_levels[i].command->name();
        }
        const std::string list = join(command.visible_subcommand_names(), ", ");
        fail_at(deepest, ErrorKind::MissingSubcommand,
                "'" + path + "' requires a subcommand but one was not provided\n  [subcommands: " + list + "]");
    }
    // The test compares before it decrements, so the body sees the last index down to 0 and the
    // unsigned counter is never used after wrapping. Going deepest first reports a subcommand's
    // problem ahead of its parent's.
    for (std::size_t level = m_levels.size(); level-- > 0;) {
        check_conflicts(level);
        check_requirements(level);
    }
    for (std::size_t level = 0; level < m_levels.size(); ++level) {
        apply_defaults(level);
    }
}

// An exact-count positional that got some of its values but not all of them.
void Matcher::check_positional_counts(std::size_t level) {
    // `positionals` and `positional_counts` run in parallel: the same index means the same
    // argument.
    const Level& state = m_levels[level];
    for (std::size_t i = 0; i < state.positionals.size(); ++i) {
        const Arg::Data& arg = *state.positionals[i];
        const std::size_t count = state.positional_counts[i];
        // A count of zero is no error here; whether the argument may be absent is for
        // `check_requirements` to decide. With `min_values` 2 and one value given, the message
        // ends in "but 1 was provided".
        if (count > 0 && count < arg.min_values) {
            const std::string shown = render_arg_data(arg);
            fail_at(level, ErrorKind::WrongNumberOfValues,
                    std::to_string(arg.min_values) + " values required for '" + shown + "' but " +
                        std::to_string(count) + (count == 1 ? " was" : " were") + " provided",
                    {shown});
        }
    }
}

// The argument that came second is named first: "the argument '{later}' cannot be used with '{earlier}'".
void Matcher::check_conflicts(std::size_t level) {
    const auto& given = m_levels[level].given;
    // Pairs are tried as (1,0), (2,0), (2,1), so the first clash found is the one completed
    // earliest on the line. Fewer than two arguments make no pair.
    for (std::size_t later = 1; later < given.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const Arg::Data& second = *given[later];
            const Arg::Data& first = *given[earlier];
            // One side declaring the conflict is enough, whichever of the two was typed first.
            if (lists(second.conflicts_with, first.id) || lists(first.conflicts_with, second.id)) {
                const std::string shown = render_arg_data(second);
                fail_at(level, ErrorKind::ArgumentConflict,
                        "the argument '" + shown + "' cannot be used with '" + render_arg_data(first) + "'", {shown});
            }
        }
    }
}

// Collects the missing arguments of the level in declaration order, so that one message lists them
// together.
void Matcher::check_requirements(std::size_t level) {
    const auto& given = m_levels[level].given;
    std::vector<std::string> missing;
    for (const auto& declared : m_levels[level].command->data().args) {
        const Arg::Data& arg = declared.data();
        if (given_id(given, arg.id)) {
            continue;
        }
        bool needed = arg.required;
        // A non-empty list replaces `required` instead of adding to it: any one of the listed
        // arguments being given lifts the need, even when `required` is true.
        if (!arg.required_unless_present.empty()) {
            needed = std::none_of(arg.required_unless_present.begin(), arg.required_unless_present.end(),
                                  [&](const std::string& other) { return given_id(given, other); });
        }
        // An argument excused above can still be needed because one that was given requires it.
        if (!needed) {
            needed = std::any_of(given.begin(), given.end(),
                                 [&](const Arg::Data* present) { return lists(present->requires_args, arg.id); });
        }
        if (needed) {
            missing.push_back(render_arg_data(arg));
        }
    }
    if (!missing.empty()) {
        std::string message = "the following required arguments were not provided:";
        for (const auto& shown : missing) {
            message += "\n  " + shown;
        }
        fail_at(level, ErrorKind::MissingRequiredArgument, std::move(message), std::move(missing));
    }
}

// Flags are always present after a match (false when not given); other arguments get their
// default text, converted like typed input.
void Matcher::apply_defaults(std::size_t level) {
    Level& state = m_levels[level];
    for (const auto& declared : state.command->data().args) {
        const Arg::Data& arg = declared.data();
        // Stands before the early `continue` so that typed arguments get their binding too.
        if (arg.binding.type != nullptr) {
            state.matches.add_binding(arg.id, arg.binding);
        }
        if (state.matches.raw(arg.id) != nullptr) {
            continue;
        }
        if (arg.is_flag()) {
            state.matches.push_value(arg.id, false, ValueSource::Default);
        } else if (arg.has_default) {
            // One default text can hold several values when the argument has a delimiter, so the
            // pieces are gathered here and then pushed one by one.
            std::vector<Value> values;
            if (auto error = convert_occurrence(arg, arg.default_value, values)) {
                fail_at(level, error->kind, std::move(error->message), {render_arg_data(arg)});
            }
            for (auto& value : values) {
                state.matches.push_value(arg.id, std::move(value), ValueSource::Default);
            }
        }
    }
}

// Folds the levels into one tree from the bottom: with three levels, 2 goes into 1, then 1 into 0.
// The other direction would move a parent away before its child was attached. The matches are
// moved out of `m_levels`, so `finish` has to run before this, and this only once.
ArgMatches Matcher::assemble() {
    for (std::size_t level = m_levels.size() - 1; level > 0; --level) {
        m_levels[level - 1].matches.set_subcommand(m_levels[level].command->name(), std::move(m_levels[level].matches));
    }
    return std::move(m_levels.front().matches);
}

}  // namespace tolv::cli
