// The `memories` handlers, one per verb: each gets its record and the run's context, and prints
// through the context only.
#pragma once

#include "commands/memories/args.h"

namespace tolv {

// The handlers take the context by reference, so this declaration is enough here; a source file
// that calls members of Context needs its full definition.
class Context;

void memories_search(const cli::MemSearchArgs& args, Context& context);
void memories_add(const cli::MemAddArgs& args, Context& context);
void memories_show(const cli::MemShowArgs& args, Context& context);
void memories_list(const cli::MemListArgs& args, Context& context);
void memories_update(const cli::MemUpdateArgs& args, Context& context);
void memories_delete(const cli::MemDeleteArgs& args, Context& context);
void memories_archive(const cli::MemArchiveArgs& args, Context& context);
void memories_forget(const cli::MemForgetArgs& args, Context& context);
void memories_deprecate(const cli::MemDeprecateArgs& args, Context& context);
void memories_supersede(const cli::MemSupersedeArgs& args, Context& context);
// Sends the preview request first, and without --force or --json throws Error before the move
// request.
void memories_move(const cli::MemMoveArgs& args, Context& context);
// With --wait it polls only when the reply's status is "queued" and it has a request_id; a wait
// that ends without the result event throws Exit{1}.
void memories_reclassify_types(const cli::MemReclassifyArgs& args, Context& context);
void memories_link_add(const cli::MemLinkAddArgs& args, Context& context);
void memories_link_list(const cli::MemLinkListArgs& args, Context& context);
void memories_link_update(const cli::MemLinkUpdateArgs& args, Context& context);
void memories_link_delete(const cli::MemLinkDeleteArgs& args, Context& context);
void memories_evolves_revise(const cli::MemEvolvesReviseArgs& args, Context& context);

}  // namespace tolv
