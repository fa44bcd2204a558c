/*
 * Defines a tasks_overview that only passes "tasks" to handler_not_built.
 */
#include "commands/tasks/tasks.h"

#include "commands/pending.h"

namespace tolv {

void tasks_overview(const ApiClient&, bool, Streams&) {
    handler_not_built("tasks");
}

}  // namespace tolv
