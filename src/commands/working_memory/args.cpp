#include "commands/working_memory/args.h"

namespace tolv::cli {

void declare_working_memory_options(Command& command) {
    Fields<WorkingMemoryOptions> f{command};
    f.option(&WorkingMemoryOptions::date, "date")
        .long_name("date")
        .value_name("DATE")
        .global()
        .help("Read archived WM for YYYY-MM-DD");
    f.option(&WorkingMemoryOptions::space, "space")
        .long_name("space")
        .value_name("SPACE")
        .global()
        .help("Space name or alias, resolved once to an exact stored ID");
    f.option(&WorkingMemoryOptions::space_id, "space_id")
        .long_name("space-id")
        .value_name("SPACE_ID")
        .global()
        .help("Space id override");
}

void declare_wm_edit(Command& edit) {
    Fields<WmEditArgs> f{edit};
    f.option(&WmEditArgs::message, "message")
        .short_name('m')
        .long_name("message")
        .value_name("MESSAGE")
        .help("Set content directly (markdown string)");
}

void declare_wm_patch(Command& patch) {
    Fields<WmPatchArgs> f{patch};
    f.option(&WmPatchArgs::heading, "heading")
        .long_name("heading")
        .value_name("HEADING")
        .required()
        .help("Section heading to target (e.g. '## Focus Areas')");
    f.option(&WmPatchArgs::content, "content")
        .long_name("content")
        .value_name("CONTENT")
        .help("Replace the section body with this markdown text");
    f.option(&WmPatchArgs::append_text, "append_text")
        .long_name("append")
        .value_name("APPEND_TEXT")
        .help("Append text to the section body (preserves existing content)");
    f.flag(&WmPatchArgs::stdin, "stdin").long_name("stdin").help("Read --content from stdin (for piping)");
}

void declare_wm_history(Command& history) {
    Fields<WmHistoryArgs> f{history};
    f.option(&WmHistoryArgs::limit, "limit").short_name('n').long_name("limit").value_name("LIMIT").default_value("30");
}

}  // namespace tolv::cli
