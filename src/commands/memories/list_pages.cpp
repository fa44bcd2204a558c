#include "commands/memories/list_pages.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "core/json/json_read.h"
#include "core/json/list_helpers.h"

namespace tolv {
namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();

// The memories array of a page, moved out of the reply; empty when missing or not an array.
std::vector<Json> take_page(Json& reply) {
    if (!reply.is_object()) {
        return {};
    }
    const auto found = reply.find("memories");
    if (found == reply.end() || !found->is_array()) {
        return {};
    }
    return std::move(found->get_ref<Json::array_t&>());
}

// What tells two memories apart when deciding whether a page brought anything new: the id, or the
// whole object for a memory without a text id.
std::string identity_of(const Json& memory) {
    // Tagged so that an id can never equal the text of an id-less object.
    std::string identity;
    if (const auto id = json_member_text(memory, "id")) {
        identity.reserve(id->size() + 1);
        identity += 'i';
        identity += *id;
    } else {
        identity += 'j';
        identity += memory.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return identity;
}

}  // namespace

MemoryListing fetch_memory_listing(const ApiClient& client, const QueryPairs& base, std::uint32_t limit) {
    MemoryListing listing;
    std::unordered_set<std::string> seen;
    std::int64_t offset = 0;
    // Every page either adds a memory not held before or ends the loop, so it runs at most `limit`
    // times whatever the server answers.
    while (listing.memories.size() < limit) {
        const std::size_t wanted = limit - listing.memories.size();
        const std::size_t page_size = std::min<std::size_t>(wanted, kMemoryPageMax);
        QueryPairs pairs = base;
        pairs.emplace_back("limit", std::to_string(page_size));
        pairs.emplace_back("offset", std::to_string(offset));
        Json reply = client.get_json("/memories", pairs, kMemoryListTimeoutSeconds);

        const Json* pagination = json_member(reply, "pagination");
        static const Json kNoPagination;
        const Json& paging = pagination == nullptr ? kNoPagination : *pagination;
        std::vector<Json> page = take_page(reply);
        const std::size_t received = page.size();
        if (!listing.total) {
            listing.total = json_member_i64(paging, "total");
        }
        const Json* has_more_member = json_member(paging, "has_more");
        const bool has_more = has_more_member != nullptr && has_more_member->is_boolean() ? has_more_member->get<bool>()
                                                                                          : received >= page_size;
        const std::optional<std::int64_t> reported_limit = json_member_i64(paging, "limit");
        const std::int64_t step =
            reported_limit && *reported_limit >= 1 ? *reported_limit : static_cast<std::int64_t>(page_size);

        const std::size_t kept = std::min(received, wanted);
        bool brought_new = false;
        for (std::size_t index = 0; index < kept; ++index) {
            brought_new = seen.insert(identity_of(page[index])).second || brought_new;
        }
        if (received > 0 && !brought_new) {
            break;
        }
        extend_with_first_n(listing.memories, std::move(page), wanted);

        if (!has_more || received == 0 || offset == kMaxOffset) {
            break;
        }
        offset = step > kMaxOffset - offset ? kMaxOffset : offset + step;
    }
    return listing;
}

}  // namespace tolv
