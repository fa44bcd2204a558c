// The `labels` handlers. Both work in two runs: without --apply the server previews the impact and
// hands out a plan id; with --apply PLAN_ID it carries out exactly that plan.
#pragma once

#include "commands/labels/args.h"

namespace tolv {

class Context;

void labels_delete(const cli::LabelDeleteArgs& args, Context& context);
void labels_merge(const cli::LabelMergeArgs& args, Context& context);

}  // namespace tolv
