/*
 * Defines ten `schedules` verbs in a form that takes a client, a flag and streams, and has each
 * pass its command name to handler_not_built. The record and the other parameters are unnamed
 * because no body reads them. The parameter lists differ from those in schedules.h, which take a
 * Context, so these are separate overloads and not second definitions of the same functions.
 */
#include "commands/schedules/schedules.h"

#include "commands/pending.h"

namespace tolv {

void schedules_list(const cli::SchedulesListArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules list");
}

void schedules_show(const cli::ScheduleIdArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules show");
}

void schedules_preview(const cli::SchedulePreviewArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules preview");
}

void schedules_create(const cli::ScheduleCreateArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules create");
}

// The text passed is the full command, family and verb, so a renamed verb needs its string changed
// here too.
void schedules_edit(const cli::ScheduleEditArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules edit");
}

void schedules_confirm(const cli::ScheduleConfirmArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules confirm");
}

void schedules_pause(const cli::ScheduleIdArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules pause");
}

void schedules_resume(const cli::ScheduleIdArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules resume");
}

void schedules_runs(const cli::ScheduleRunsArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules runs");
}

void schedules_delete(const cli::ScheduleDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("schedules delete");
}

}  // namespace tolv
