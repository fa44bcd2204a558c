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
};

// `read`: no arguments of its own (the date lives on the `working-memory` level).
struct WmRead {
    bool operator==(const WmRead&) const = default;
};

struct WmEditArgs {
    std::optional<std::string> message;  // absent: the handler reports the missing content

    bool operator==(const WmEditArgs&) const = default;
};

// The grammar does not relate content, append_text and stdin; the handler decides.
struct WmPatchArgs {
    std::string heading;
    std::optional<std::string> content;
    std::optional<std::string> append_text;
    bool stdin = false;

    bool operator==(const WmPatchArgs&) const = default;
};

struct WmHistoryArgs {
    std::uint32_t limit = 30;

    bool operator==(const WmHistoryArgs&) const = default;
};

// The three subtree options, declared global on `working-memory`.
void declare_working_memory_options(Fields<WorkingMemoryOptions>& f);

// Each verb's arguments on its own command, bound to its record.
void declare_wm_edit(Fields<WmEditArgs>& f);
void declare_wm_patch(Fields<WmPatchArgs>& f);
void declare_wm_history(Fields<WmHistoryArgs>& f);

}  // namespace tolv::cli
