/*
 * Gives the four working-memory verbs, in overloads that take an ApiClient and Streams, bodies
 * that leave every argument unread and only hand the command's full name to handler_not_built.
 */
#include "commands/working_memory/working_memory.h"

#include "commands/pending.h"

namespace tolv {

void wm_read(const ApiClient&, const std::optional<std::string>&, const std::optional<std::string>&, bool, Streams&) {
    handler_not_built("working-memory read");
}

void wm_edit(const ApiClient&, const cli::WmEditArgs&, const std::optional<std::string>&, bool, Streams&) {
    handler_not_built("working-memory edit");
}

void wm_patch(const ApiClient&, const cli::WmPatchArgs&, const std::optional<std::string>&, bool, Streams&) {
    handler_not_built("working-memory patch");
}

void wm_history(const ApiClient&, const cli::WmHistoryArgs&, const std::optional<std::string>&, bool, Streams&) {
    handler_not_built("working-memory history");
}

}  // namespace tolv
