// Entry points of the `labels` handlers. Both work in two runs: without --apply the server previews the
// impact and hands out a plan id; with --apply PLAN_ID it carries out exactly that plan.
#pragma once

#include "cli/grammar/labels.h"

namespace tolv {

class ApiClient;
struct Streams;

void labels_merge(const cli::LabelMergeArgs& args, const ApiClient& client, bool json, Streams& io);
void labels_delete(const cli::LabelDeleteArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
