/*
 * Declares `working-memory` with its subcommands and reads the matches back into a WorkingMemory
 * record. The date and space options belong to the outer command and are marked global, while each
 * subcommand declares just its own arguments. Reading mirrors this: the outer function fills the
 * shared options, then read_subcommand builds the WmCommand alternative. Declaring and reading
 * agree only through the argument ids and subcommand names, which must be changed together.
 */
#include "cli/grammar/working_memory.h"

#include <array>

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// working_memory_has_subcommand recognizes only these names, so a new subcommand needs an entry
// here as well as a declaration and a branch in read_subcommand.
constexpr std::array<std::string_view, 4> subcommand_names{"read", "edit", "patch", "history"};

Command edit_declaration() {
    Command edit{"edit"};
    edit.group("WmEditArgs", {"message"});
    edit.arg(Arg::option("message").short_name('m').long_name("message").value_name("MESSAGE").help(
        "Set content directly (markdown string)"));
    edit.about("Edit working memory (set from -m)");
    return edit;
}

Command patch_declaration() {
    Command patch{"patch"};
    patch.group("WmPatchArgs", {"heading", "content", "append_text", "stdin"});
    patch.arg(Arg::option("heading").long_name("heading").value_name("HEADING").required().help(
        "Section heading to target (e.g. '## Focus Areas')"));
    patch.arg(Arg::option("content").long_name("content").value_name("CONTENT").help(
        "Replace the section body with this markdown text"));
    // The id differs from the option's spelling: the user types `--append`, but read_subcommand
    // asks for "append_text", the id.
    patch.arg(Arg::option("append_text")
                  .long_name("append")
                  .value_name("APPEND_TEXT")
                  .help("Append text to the section body (preserves existing content)"));
    // Only the flag is recorded; reading the matches does not touch the input stream.
    patch.arg(Arg::flag("stdin").long_name("stdin").help("Read --content from stdin (for piping)"));
    patch.about("Update a single WM section without affecting the rest");
    return patch;
}

Command history_declaration() {
    Command history{"history"};
    history.group("WmHistoryArgs", {"limit"});
    // With this default, an omitted -n still leaves a limit for required_u32 to read.
    history.arg(Arg::option("limit").short_name('n').long_name("limit").value_name("LIMIT").u32().default_value(
        default_text(DefaultSlot::WorkingMemoryHistoryLimit)));
    history.about("List archived dates");
    return history;
}

WmCommand read_subcommand(const std::string& name, const ArgMatches& matches) {
    if (name == "read") {
        // An explicit `read` yields a set command holding WmRead, while leaving the subcommand out
        // yields an empty optional. The two records compare unequal, so a consumer must handle
        // both.
        return WmRead{};
    }
    if (name == "edit") {
        return WmEditArgs{matches.get_text("message")};
    }
    if (name == "patch") {
        WmPatchArgs args;
        args.heading = required_text(matches, "heading");
        args.content = matches.get_text("content");
        args.append_text = matches.get_text("append_text");
        args.stdin = matches.get_flag("stdin");
        return args;
    }
    if (name == "history") {
        return WmHistoryArgs{required_u32(matches, "limit")};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace

void working_memory_augment(Command& command) {
    command.group("WorkingMemory", {"date", "space", "space_id"});
    command.arg(
        Arg::option("date").long_name("date").value_name("DATE").global().help("Read archived WM for YYYY-MM-DD"));
    command.arg(Arg::option("space").long_name("space").value_name("SPACE").global().help(
        "Space name or alias, resolved once to an exact stored ID"));
    command.arg(
        Arg::option("space_id").long_name("space-id").value_name("SPACE_ID").global().help("Space id override"));
    command.subcommand(Command{"read"}.about("Read working memory (default)"));
    command.subcommand(edit_declaration());
    command.subcommand(patch_declaration());
    command.subcommand(history_declaration());
}

bool working_memory_has_subcommand(std::string_view name) {
    for (auto known : subcommand_names) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

WorkingMemory working_memory_from_arg_matches(ArgMatches& matches) {
    WorkingMemory record;
    // Read from the outer matches, where the ids are declared; read_subcommand does not look for
    // them in the subcommand's own matches.
    record.date = matches.get_text("date");
    record.space = matches.get_text("space");
    record.space_id = matches.get_text("space_id");
    if (auto sub = take_known_subcommand(matches, working_memory_has_subcommand)) {
        record.command = read_subcommand(sub->first, sub->second);
    }
    return record;
}

}  // namespace tolv::cli
