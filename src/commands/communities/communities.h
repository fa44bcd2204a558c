// Entry points of the `communities` handlers. The listing is handed the limit of `communities` itself.
#pragma once

#include <cstdint>

#include "cli/grammar/communities.h"

namespace tolv {

class ApiClient;
struct Streams;

void communities_list(const ApiClient& client, std::uint32_t limit, bool json, Streams& io);
void communities_show(const cli::CommunitiesShowArgs& args, const ApiClient& client, bool json, Streams& io);
void communities_detect(const cli::CommunitiesDetectArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
