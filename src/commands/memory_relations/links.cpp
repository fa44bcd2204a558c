/*
 * Each handler leaves its arguments unread and only passes its command's name to
 * handler_not_built, so this code itself sends no request and prints nothing, with or without
 * --json.
 */
#include "commands/memory_relations/memory_relations.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_link_add(const cli::MemLinkAddArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories link add"); }

void memories_link_list(const cli::MemLinkListArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories link list"); }

void memories_link_update(const cli::MemLinkUpdateArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories link update"); }

void memories_link_delete(const cli::MemLinkDeleteArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories link delete"); }

}  // namespace tolv
