// How arguments and commands are named: argument forms, usage lines and command paths.
#include "cli/parser/render.h"

namespace tolv::cli {
namespace {

// "<NAME>", "[NAME]", "<NAME>...", "<NAME> <NAME>" (exactly two). Usage and help show an optional
// positional in brackets; errors always name it in angle brackets.
std::string positional_form(const Arg::Data& arg, bool brackets_when_optional) {
    const std::string name = arg.shown_value_name();
    // Angle brackets need both `required` and a minimum above zero, so a required positional that
    // accepts zero values still shows as "[NAME]" in usage.
    const bool angle = !brackets_when_optional || (arg.required && arg.min_values > 0);
    const std::string one = (angle ? "<" : "[") + name + (angle ? ">" : "]");
    if (arg.max_values == unbounded_values) {
        return one + "...";
    }
    std::string out = one;
    // Repeats the form once per required value: a minimum of 2 gives "<NAME> <NAME>". A minimum of
    // 0 or 1 leaves the single form.
    for (std::size_t i = 1; i < arg.min_values; ++i) {
        out += " " + one;
    }
    return out;
}

}  // namespace

std::string positional_usage_form(const Arg::Data& arg) {
    return positional_form(arg, true);
}

std::string render_arg_data(const Arg::Data& arg) {
    if (arg.positional) {
        return positional_form(arg, false);
    }
    std::string out;
    // The long name wins over the short one, and the id stands in when neither is set, so an error
    // always has something to name.
    if (!arg.long_name.empty()) {
        out = "--" + arg.long_name;
    } else if (arg.short_name != 0) {
        out = std::string("-") + arg.short_name;
    } else {
        out = "--" + arg.id;
    }
    if (arg.takes_value()) {
        out += " <" + arg.shown_value_name() + ">";
    }
    return out;
}

std::string render_arg(const Arg& arg) {
    return render_arg_data(arg.data());
}

std::string usage_line(const CommandChain& chain, std::string_view program_name) {
    std::string out(program_name);
    // Starts at 1 because program_name takes the place of the root's own name. The chain must hold
    // at least one command, as back() is read below.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        out += " " + chain[i]->name();
    }
    // Every command has at least -h/--help, so there are always options to mention.
    out += " [OPTIONS]";
    const Command::Data& command = chain.back()->data();
    for (const auto& arg : command.args) {
        const Arg::Data& data = arg.data();
        // Only required options are spelled out; the others are covered by "[OPTIONS]".
        // Positionals follow in a second pass, so they come after the options however the two were
        // declared.
        if (!data.positional && !data.hidden && data.required) {
            out += ' ';
            out += render_arg_data(data);
        }
    }
    for (const auto& arg : command.args) {
        const Arg::Data& data = arg.data();
        if (data.positional && !data.hidden) {
            out += ' ';
            out += positional_form(data, true);
        }
    }
    if (command.has_subcommands()) {
        out += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    }
    return out;
}

std::string render_usage(const Command& root, std::string_view program_name, const std::vector<std::string>& path) {
    return usage_line(resolve_chain(root, path), program_name);
}

CommandChain resolve_chain(const Command& root, const std::vector<std::string>& path) {
    // The chain holds pointers, beginning with the root itself, so the root must outlive it. It is
    // never empty, as usage_line needs.
    CommandChain chain{&root};
    std::size_t first = 0;
    // A leading root name is skipped unless the root has a subcommand found under that same name;
    // then the word selects the subcommand.
    if (!path.empty() && path.front() == root.name() && root.data().find_subcommand(path.front()) == nullptr) {
        first = 1;
    }
    for (std::size_t i = first; i < path.size(); ++i) {
        const Command* next = chain.back()->data().find_subcommand(path[i]);
        // An unknown name ends the walk and keeps what was found, so the result describes the
        // deepest command reached.
        if (next == nullptr) {
            break;
        }
        chain.push_back(next);
    }
    return chain;
}

std::string error_frame(std::string_view message, std::string_view usage) {
    std::string out = "error: ";
    out += message;
    out += "\n\nUsage: ";
    out += usage;
    out += "\n\nFor more information, try '--help'.\n";
    return out;
}

ParseError render_error(const Command& root, std::string_view program_name, ErrorKind kind, std::string_view message,
                        std::vector<std::string> invalid_args) {
    // The chain holds the root alone, so the usage shown is the root's even when the error arose
    // in a subcommand's values.
    return ParseError{kind, error_frame(message, usage_line(CommandChain{&root}, program_name)),
                      std::move(invalid_args)};
}

}  // namespace tolv::cli
