/*
 * Binds the options of `working-memory` and of its edit, patch and history verbs to the fields of
 * their records. The family's options are read first, to settle the Space, and the chosen verb's
 * record after that.
 */
#include "commands/working_memory/args.h"

namespace tolv::cli {

void declare_working_memory_options(Fields<WorkingMemoryOptions>& f) {
    // Global, so `wm --date D read` and `wm read --date D` fill the same field.
    f.option(&WorkingMemoryOptions::date, "date").global().help("Read archived WM for YYYY-MM-DD");
    f.option(&WorkingMemoryOptions::space, "space")
        .global()
        .help("Space name or alias, resolved once to an exact stored ID");
    f.option(&WorkingMemoryOptions::space_id, "space_id").global().help("Space id override");
}

void declare_wm_edit(Fields<WmEditArgs>& f) {
    f.option(&WmEditArgs::message, "message").short_name('m').help("Set content directly (markdown string)");
}

void declare_wm_patch(Fields<WmPatchArgs>& f) {
    // Required because the field is a plain string, which could not tell a missing heading from an
    // empty one.
    f.option(&WmPatchArgs::heading, "heading").required().help("Section heading to target (e.g. '## Focus Areas')");
    f.option(&WmPatchArgs::content, "content").help("Replace the section body with this markdown text");
    // The user types `--append`; `append_text` remains the option's identifier.
    f.option(&WmPatchArgs::append_text, "append_text")
        .long_name("append")
        .help("Append text to the section body (preserves existing content)");
    f.flag(&WmPatchArgs::stdin, "stdin").help("Read --content from stdin (for piping)");
}

void declare_wm_history(Fields<WmHistoryArgs>& f) {
    f.option(&WmHistoryArgs::limit, "limit").short_name('n').default_value("30");
}

}  // namespace tolv::cli
