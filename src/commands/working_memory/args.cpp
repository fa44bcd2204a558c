#include "commands/working_memory/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void declare_working_memory_options(Command& command) {
    command.group("WorkingMemoryOptions", {"date", "space", "space_id"});
    command.arg(
        Arg::option("date").long_name("date").value_name("DATE").global().help("Read archived WM for YYYY-MM-DD"));
    command.arg(Arg::option("space").long_name("space").value_name("SPACE").global().help(
        "Space name or alias, resolved once to an exact stored ID"));
    command.arg(
        Arg::option("space_id").long_name("space-id").value_name("SPACE_ID").global().help("Space id override"));
}

WorkingMemoryOptions read_working_memory_options(const ArgMatches& matches) {
    WorkingMemoryOptions options;
    options.date = matches.get_text("date");
    options.space = matches.get_text("space");
    options.space_id = matches.get_text("space_id");
    return options;
}

void declare_wm_edit(Command& edit) {
    edit.group("WmEditArgs", {"message"});
    edit.arg(Arg::option("message").short_name('m').long_name("message").value_name("MESSAGE").help(
        "Set content directly (markdown string)"));
}

WmEditArgs read_wm_edit(const ArgMatches& matches) {
    return WmEditArgs{matches.get_text("message")};
}

void declare_wm_patch(Command& patch) {
    patch.group("WmPatchArgs", {"heading", "content", "append_text", "stdin"});
    patch.arg(Arg::option("heading").long_name("heading").value_name("HEADING").required().help(
        "Section heading to target (e.g. '## Focus Areas')"));
    patch.arg(Arg::option("content").long_name("content").value_name("CONTENT").help(
        "Replace the section body with this markdown text"));
    patch.arg(Arg::option("append_text")
                  .long_name("append")
                  .value_name("APPEND_TEXT")
                  .help("Append text to the section body (preserves existing content)"));
    patch.arg(Arg::flag("stdin").long_name("stdin").help("Read --content from stdin (for piping)"));
}

WmPatchArgs read_wm_patch(const ArgMatches& matches) {
    WmPatchArgs args;
    args.heading = required_text(matches, "heading");
    args.content = matches.get_text("content");
    args.append_text = matches.get_text("append_text");
    args.stdin = matches.get_flag("stdin");
    return args;
}

void declare_wm_history(Command& history) {
    history.group("WmHistoryArgs", {"limit"});
    history.arg(Arg::option("limit").short_name('n').long_name("limit").value_name("LIMIT").u32().default_value("30"));
}

WmHistoryArgs read_wm_history(const ArgMatches& matches) {
    return WmHistoryArgs{required_u32(matches, "limit")};
}

}  // namespace tolv::cli
