// Entry points of the `threads` handlers. Each gets its parsed record, the run's client, the --json
// flag and the run's streams; `threads_capture_worker` is not handed the flag.
#pragma once

#include "cli/grammar/threads.h"

namespace tolv {

class ApiClient;
struct Streams;

void threads_list(const cli::ThreadListArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_search(const cli::ThreadSearchArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_show(const cli::ThreadShowArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_save(const cli::ThreadSaveArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_sync(const cli::ThreadSyncArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_capture(const cli::ThreadCaptureArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_capture_worker(const cli::ThreadCaptureWorkerArgs& args, const ApiClient& client, Streams& io);
void threads_import(const cli::ThreadImportArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_create(const cli::ThreadCreateArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_append(const cli::ThreadAppendArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_delete(const cli::ThreadDeleteArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_move(const cli::ThreadMoveArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_triage(const cli::ThreadTriageArgs& args, const ApiClient& client, bool json, Streams& io);
void threads_distill(const cli::ThreadDistillArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
