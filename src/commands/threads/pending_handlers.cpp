/*
 * Gives each verb of the family a function that ignores its arguments and passes the verb's full
 * name to handler_not_built. The parameters are unnamed because nothing here reads options, calls
 * the server or writes output. These signatures take a client and streams, so they are overloads
 * separate from the handlers that take a Context, such as those for import, move and save; which
 * one a call reaches depends on its argument types alone.
 */
#include "commands/threads/threads.h"

#include "commands/pending.h"

namespace tolv {

void threads_list(const cli::ThreadListArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads list");
}

void threads_search(const cli::ThreadSearchArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads search");
}

void threads_show(const cli::ThreadShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads show");
}

void threads_save(const cli::ThreadSaveArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads save");
}

void threads_sync(const cli::ThreadSyncArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads sync");
}

void threads_capture(const cli::ThreadCaptureArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads capture");
}

// The one signature here without the bool parameter. The name passed on has a hyphen, as in the
// verb table.
void threads_capture_worker(const cli::ThreadCaptureWorkerArgs&, const ApiClient&, Streams&) {
    handler_not_built("threads capture-worker");
}

void threads_import(const cli::ThreadImportArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads import");
}

void threads_create(const cli::ThreadCreateArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads create");
}

void threads_append(const cli::ThreadAppendArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads append");
}

void threads_delete(const cli::ThreadDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads delete");
}

void threads_move(const cli::ThreadMoveArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads move");
}

void threads_triage(const cli::ThreadTriageArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads triage");
}

void threads_distill(const cli::ThreadDistillArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("threads distill");
}

}  // namespace tolv
