// The `rules` handlers.
#pragma once

#include "commands/rules/args.h"

namespace tolv {

// A forward declaration is enough, since the handlers take the context only by reference.
class Context;

void rules_list(const cli::RulesListArgs& args, Context& context);
void rules_show(const cli::RulesShowArgs& args, Context& context);
// The record is empty and keeps the signature uniform.
void rules_review(const cli::RulesReview& args, Context& context);
void rules_upsert(const cli::RulesUpsertArgs& args, Context& context);
void rules_delete(const cli::RulesDeleteArgs& args, Context& context);

}  // namespace tolv
