// Help texts: about, usage, then the Commands, Arguments and Options sections with aligned columns.
#include <algorithm>

#include "cli/parser/render.h"
#include "cli/parser/text.h"

namespace tolv::cli {
namespace {

// One row of a section: the left column as printed, and the description, which may be empty.
struct Entry {
    std::string names;
    std::string text;
};

// Works in two passes: the first finds the widest left column in characters, the second pads each
// row up to it plus two spaces. With "-h, --help" (10) and "-V, --version" (13), the first row
// gets 13 - 10 + 2 = 5 spaces and the second gets 2. The subtraction cannot wrap below zero
// because the width is the maximum over these same entries. The result has no final newline, so
// callers add their own separators.
std::string section(std::string_view title, const std::vector<Entry>& entries) {
    std::size_t width = 0;
    for (const auto& entry : entries) {
        width = std::max(width, char_count(entry.names));
    }
    std::string out(title);
    out += ":";
    for (const auto& entry : entries) {
        out += "\n  " + entry.names;
        // A row without text stops after its names, which keeps padding from trailing at the line
        // end.
        if (!entry.text.empty()) {
            out += std::string(width - char_count(entry.names) + 2, ' ');
            out += entry.text;
        }
    }
    return out;
}

// "-n, --limit <LIMIT>"; a long-only option is indented so its "--" lines up with the others.
std::string option_names(const Arg::Data& arg) {
    std::string out;
    if (arg.short_name != 0) {
        out = std::string("-") + arg.short_name;
        if (!arg.long_name.empty()) {
            out += ", --" + arg.long_name;
        }
    } else if (!arg.long_name.empty()) {
        // Four spaces take the place of "-n, ", which is just as wide.
        out = "    --" + arg.long_name;
    } else {
        // With neither a short nor a long name this returns at once, so the value suffix below is
        // not added to what render_arg_data gives.
        return render_arg_data(arg);
    }
    if (arg.takes_value()) {
        out += " <" + arg.shown_value_name() + ">";
    }
    return out;
}

std::string arg_text(const Arg::Data& arg, bool long_help) {
    std::vector<std::string> parts;
    // The choice rests on has_long_help, not on whether long_help is empty. The short form uses
    // only help.
    const std::string& text = long_help && arg.has_long_help ? arg.long_help : arg.help;
    if (!text.empty()) {
        parts.push_back(text);
    }
    if (arg.takes_value() && arg.has_default) {
        parts.push_back("[default: " + arg.default_value + "]");
    }
    if (arg.kind == ValueKind::Choice && !arg.choices.empty()) {
        parts.push_back("[possible values: " + join(arg.choices, ", ") + "]");
    }
    if (!arg.visible_aliases.empty()) {
        std::vector<std::string> aliases;
        for (const auto& alias : arg.visible_aliases) {
            aliases.push_back("--" + alias);
        }
        parts.push_back("[aliases: " + join(aliases, ", ") + "]");
    }
    // The parts share one line, for example "Rows to show [default: 10]"; absent parts leave no
    // double spaces.
    return join(parts, " ");
}

// The options shown for the last command: its own, then the globals of its ancestors, nearest first.
std::vector<const Arg::Data*> shown_options(const CommandChain& chain) {
    std::vector<const Arg::Data*> out;
    for (const auto& arg : chain.back()->data().args) {
        if (!arg.data().positional && !arg.data().hidden) {
            out.push_back(&arg.data());
        }
    }
    // The test runs before the decrement, so a chain of three visits levels 1 and 0, and a chain
    // of one skips the loop. The chain must not be empty. The returned pointers refer to data
    // inside its commands, which have to outlive the list.
    for (std::size_t level = chain.size() - 1; level-- > 0;) {
        for (const auto& arg : chain[level]->data().args) {
            const Arg::Data& data = arg.data();
            if (data.global && !data.positional && !data.hidden) {
                out.push_back(&data);
            }
        }
    }
    return out;
}

bool has_long_form(const Command::Data& command, const std::vector<const Arg::Data*>& options) {
    if (!command.long_about.empty()) {
        return true;
    }
    // Positionals are absent from the options list, so the command's own arguments are searched
    // here; the list then adds the inherited globals.
    for (const auto& arg : command.args) {
        if (arg.data().has_long_help && !arg.data().hidden) {
            return true;
        }
    }
    return std::any_of(options.begin(), options.end(), [](const Arg::Data* arg) { return arg->has_long_help; });
}

}  // namespace

// Each section is put after a blank line, and a single newline closes the whole text. The last
// command of the chain supplies the content, while the full chain is needed for the usage line and
// the inherited options.
std::string help_text(const CommandChain& chain, std::string_view program_name, bool long_help) {
    const Command::Data& command = chain.back()->data();
    const std::vector<const Arg::Data*> options = shown_options(chain);
    const bool long_form = has_long_form(command, options);

    std::string out;
    // Each form falls back to the other's text, so a command with only one of the two shows it for
    // both -h and --help.
    const std::string& about = long_help ? (command.long_about.empty() ? command.about : command.long_about)
                                         : (command.about.empty() ? command.long_about : command.about);
    if (!about.empty()) {
        out += about + "\n\n";
    }
    out += "Usage: " + usage_line(chain, program_name);

    if (command.has_subcommands()) {
        std::vector<Entry> entries;
        for (const auto& sub : command.subcommands) {
            if (!sub.data().hidden) {
                entries.push_back({sub.name(), sub.data().about});
            }
        }
        // The help subcommand is not part of command.subcommands, so its row is added by hand. It
        // can keep the section alive when every real subcommand is hidden.
        if (command.has_help_subcommand()) {
            entries.push_back({"help", std::string(help_subcommand_about)});
        }
        if (!entries.empty()) {
            out += "\n\n" + section("Commands", entries);
        }
    }

    std::vector<Entry> positionals;
    for (const auto& arg : command.args) {
        const Arg::Data& data = arg.data();
        if (data.positional && !data.hidden) {
            positionals.push_back({positional_usage_form(data), arg_text(data, long_help)});
        }
    }
    if (!positionals.empty()) {
        out += "\n\n" + section("Arguments", positionals);
    }

    std::vector<Entry> entries;
    for (const Arg::Data* arg : options) {
        entries.push_back({option_names(*arg), arg_text(*arg, long_help)});
    }
    std::string help_line = "Print help";
    if (long_form) {
        help_line += long_help ? " (see a summary with '-h')" : " (see more with '--help')";
    }
    // This row is added without condition, so the Options section is never empty.
    entries.push_back({"-h, --help", help_line});
    // A chain of one is the root, the same condition under which the matcher accepts the version
    // option.
    if (chain.size() == 1 && !command.version.empty()) {
        entries.push_back({"-V, --version", "Print version"});
    }
    out += "\n\n" + section("Options", entries);
    out += "\n";
    return out;
}

std::string help_subcommand_help(const CommandChain& chain, std::string_view program_name) {
    std::string path(program_name);
    // Starts at 1 because program_name already stands for the root at index 0: "prog" and "remote"
    // give "prog remote help [COMMAND]...".
    for (std::size_t i = 1; i < chain.size(); ++i) {
        path += " " + chain[i]->name();
    }
    std::string out(help_subcommand_about);
    out += "\n\nUsage: " + path + " help [COMMAND]...\n\n";
    out += section("Arguments", {{"[COMMAND]...", "Print help for the subcommand(s)"}});
    out += "\n";
    return out;
}

// Gives the help for a command named by its path, without matching a command line; it ends in the
// same help_text that the matcher uses.
std::string render_help(const Command& root, std::string_view program_name, const std::vector<std::string>& path,
                        bool long_help) {
    return help_text(resolve_chain(root, path), program_name, long_help);
}

}  // namespace tolv::cli
