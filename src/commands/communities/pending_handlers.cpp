/*
 * Gives the list, show and detect handlers bodies that ignore their arguments and only pass the
 * command's full name to handler_not_built.
 */
#include "commands/communities/communities.h"

#include "commands/pending.h"

namespace tolv {

void communities_list(const ApiClient&, std::uint32_t, bool, Streams&) {
    handler_not_built("communities list");
}

void communities_show(const cli::CommunitiesShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("communities show");
}

void communities_detect(const cli::CommunitiesDetectArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("communities detect");
}

}  // namespace tolv
