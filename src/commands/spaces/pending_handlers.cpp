/*
 * Gives each spaces handler declared with a client, a bool and streams a body that only passes the
 * command's name to handler_not_built. Arguments are unnamed where they are not read.
 */
#include "commands/spaces/spaces.h"

#include "commands/pending.h"

namespace tolv {

void spaces_list(const ApiClient&, bool, Streams&) {
    handler_not_built("spaces list");
}

void spaces_show(const cli::SpacesShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("spaces show");
}

void spaces_create(const cli::SpacesCreateArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("spaces create");
}

void spaces_update(const cli::SpacesUpdateArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("spaces update");
}

void spaces_merge(const cli::SpacesMergeArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("spaces merge");
}

void spaces_delete(const cli::SpacesDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("spaces delete");
}

void spaces_set_enabled(const ApiClient&, bool enabled, bool, Streams&) {
    // One function serves two verbs, so the flag picks which name is reported: true gives "spaces
    // enable".
    handler_not_built(enabled ? "spaces enable" : "spaces disable");
}

}  // namespace tolv
