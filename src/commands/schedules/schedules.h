// Entry points of the `schedules` handlers. Each gets its parsed record, the run's client, the --json
// flag and the run's streams.
#pragma once

#include "cli/grammar/schedules.h"

namespace tolv {

class ApiClient;
struct Streams;

void schedules_list(const cli::SchedulesListArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_show(const cli::ScheduleIdArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_preview(const cli::SchedulePreviewArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_create(const cli::ScheduleCreateArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_edit(const cli::ScheduleEditArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_confirm(const cli::ScheduleConfirmArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_pause(const cli::ScheduleIdArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_resume(const cli::ScheduleIdArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_runs(const cli::ScheduleRunsArgs& args, const ApiClient& client, bool json, Streams& io);
void schedules_delete(const cli::ScheduleDeleteArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
