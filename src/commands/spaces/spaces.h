// Entry points of the `spaces` handlers. `enable` and `disable` share one handler, handed which of
// the two was asked for.
#pragma once

#include "cli/grammar/spaces.h"

namespace tolv {

class ApiClient;
struct Streams;

void spaces_list(const ApiClient& client, bool json, Streams& io);
void spaces_show(const cli::SpacesShowArgs& args, const ApiClient& client, bool json, Streams& io);
void spaces_create(const cli::SpacesCreateArgs& args, const ApiClient& client, bool json, Streams& io);
void spaces_update(const cli::SpacesUpdateArgs& args, const ApiClient& client, bool json, Streams& io);
void spaces_merge(const cli::SpacesMergeArgs& args, const ApiClient& client, bool json, Streams& io);
void spaces_delete(const cli::SpacesDeleteArgs& args, const ApiClient& client, bool json, Streams& io);
void spaces_set_enabled(const ApiClient& client, bool enabled, bool json, Streams& io);

}  // namespace tolv
