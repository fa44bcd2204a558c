/*
 * Gives each `agents` verb a handler that does no work of its own: it ignores its arguments and
 * passes the verb's name, such as "agents list", to `handler_not_built`. These functions take an
 * `ApiClient`, a bool and `Streams`, so they are overloads distinct from the `Context` handlers
 * declared in agents.h.
 */
#include "commands/agents/agents.h"

#include "commands/pending.h"

namespace tolv {

void agents_list(const ApiClient&, bool, Streams&) {
    handler_not_built("agents list");
}

void agents_show(const cli::AgentsShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("agents show");
}

void agents_enroll(const cli::AgentsWriteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("agents enroll");
}

void agents_set(const cli::AgentsWriteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("agents set");
}

void agents_upsert(const cli::AgentsWriteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("agents upsert");
}

void agents_delete(const cli::AgentsDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("agents delete");
}

void agents_export(const cli::AgentsExportArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("agents export");
}

void agents_import(const cli::AgentsImportArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("agents import");
}

}  // namespace tolv
