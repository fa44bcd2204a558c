// Grammar of `working-memory` (alias `wm`): the daily Working Memory document of a Space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// date, space and space_id are options of the whole subtree: written before or after a verb's name
// they land on `working-memory` itself, never in a verb's record.
struct WorkingMemoryOptions {
    std::optional<std::string> date;      // YYYY-MM-DD by convention; the form is not checked here
    std::optional<std::string> space;     // name or alias, resolved by the family before any verb
    std::optional<std::string> space_id;  // exact Space ID

    bool operator==(const WorkingMemoryOptions&) const = default;
    static void declare(auto& f) {
        f.option(&WorkingMemoryOptions::date, "date").global().help("Read archived WM for YYYY-MM-DD");
        f.option(&WorkingMemoryOptions::space, "space")
            .global()
            .help("Space name or alias, resolved once to an exact stored ID");
        f.option(&WorkingMemoryOptions::space_id, "space_id").global().help("Space id override");
    }
};

struct WmEditArgs {
    std::optional<std::string> message;  // absent: the handler reports the missing content

    bool operator==(const WmEditArgs&) const = default;
    static void declare(auto& f) {
        f.option(&WmEditArgs::message, "message").short_name('m').help("Set content directly (markdown string)");
    }
};

// The grammar does not relate content, append_text and stdin; the handler decides.
struct WmPatchArgs {
    std::string heading;
    std::optional<std::string> content;
    std::optional<std::string> append_text;
    bool stdin = false;

    bool operator==(const WmPatchArgs&) const = default;
    static void declare(auto& f) {
        f.option(&WmPatchArgs::heading, "heading").required().help("Section heading to target (e.g. '## Focus Areas')");
        f.option(&WmPatchArgs::content, "content").help("Replace the section body with this markdown text");
        f.option(&WmPatchArgs::append_text, "append_text")
            .long_name("append")
            .help("Append text to the section body (preserves existing content)");
        f.flag(&WmPatchArgs::stdin, "stdin").help("Read --content from stdin (for piping)");
    }
};

struct WmHistoryArgs {
    std::uint32_t limit = 30;

    bool operator==(const WmHistoryArgs&) const = default;
    static void declare(auto& f) { f.option(&WmHistoryArgs::limit, "limit").short_name('n').default_value("30"); }
};

}  // namespace tolv::cli
