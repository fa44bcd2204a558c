// Entry points of the `memories link` handlers.
#pragma once

#include "cli/grammar/memories.h"

namespace tolv {

// Forward declarations are enough because the handlers take both types by reference; code that
// uses their members has to include the full definitions itself.
class ApiClient;
struct Streams;

void memories_link_add(const cli::MemLinkAddArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_link_list(const cli::MemLinkListArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_link_update(const cli::MemLinkUpdateArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_link_delete(const cli::MemLinkDeleteArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
