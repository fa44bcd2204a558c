// Entry points of the `rules` handlers. Each gets its parsed record (`review` has none), the run's
// client, the --json flag and the run's streams.
#pragma once

#include "cli/grammar/rules.h"

namespace tolv {

class ApiClient;
struct Streams;

void rules_list(const cli::RulesListArgs& args, const ApiClient& client, bool json, Streams& io);
void rules_show(const cli::RulesShowArgs& args, const ApiClient& client, bool json, Streams& io);
void rules_review(const ApiClient& client, bool json, Streams& io);
void rules_upsert(const cli::RulesUpsertArgs& args, const ApiClient& client, bool json, Streams& io);
void rules_delete(const cli::RulesDeleteArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
