#include "commands/memories/list_pages.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/listing_pages.h"

namespace tolv {
namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();

// One page of GET /memories, read once where it arrives.
struct Page {
    std::vector<Json> memories;         // moved out of the reply; none when missing or not an array
    std::optional<std::int64_t> total;  // pagination.total when an integer
    std::optional<bool> has_more;       // pagination.has_more when a boolean
    std::optional<std::int64_t> limit;  // pagination.limit when an integer: the page size the server used
};

// The members of a memory that the listing reads.
constexpr std::string_view kMemoryMembers[] = {"id",        "title",      "content",    "importance", "source",
                                               "unit_type", "metadata",   "created_at", "space_id",   "labels",
                                               "label_ids"};
constexpr std::string_view kPageMembers[] = {"memories", "pagination"};

// A page read with at most `wanted` memories built: the rest of a long reply is only checked.
Page fetch_page(const ApiClient& client, const QueryPairs& pairs, std::size_t wanted) {
    std::vector<Json> memories;
    JsonSelection selection;
    selection.root_keys = kPageMembers;
    selection.list_key = "memories";
    selection.element_keys = kMemoryMembers;
    selection.on_element = [&](Json&& memory) {
        memories.push_back(std::move(memory));
        return memories.size() < wanted;
    };
    Json reply = client.get_json_selected("/memories", pairs, timeouts::kStandardSeconds, selection);
    Page page;
    if (const Json* pagination = json_member(reply, "pagination")) {
        page.total = json_member_i64(*pagination, "total");
        page.limit = json_member_i64(*pagination, "limit");
        if (const Json* has_more = json_member(*pagination, "has_more");
            has_more != nullptr && has_more->is_boolean()) {
            page.has_more = has_more->get<bool>();
        }
    }
    if (reply.is_object()) {
        const auto found = reply.find("memories");
        if (found != reply.end() && found->is_array()) {
            page.memories = std::move(memories);
        }
    }
    return page;
}

// What tells two memories apart: the id, or the whole object for a memory without a text id.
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
    PagesWithoutNews pages;
    // Of two pages in a row one adds a memory not held before, or the loop ends: it runs at most about
    // twice `limit` times whatever the server answers.
    while (listing.memories.size() < limit) {
        const std::size_t wanted = limit - listing.memories.size();
        const std::size_t page_size = std::min<std::size_t>(wanted, kMemoryPageMax);
        QueryPairs pairs = base;
        pairs.emplace_back("limit", std::to_string(page_size));
        pairs.emplace_back("offset", std::to_string(offset));
        Page page = fetch_page(client, pairs, wanted);

        const std::size_t received = page.memories.size();
        if (!listing.total) {
            listing.total = page.total;
        }
        // Without has_more a full page says there may be more.
        const bool has_more = page.has_more.value_or(received >= page_size);
        const std::int64_t step = page.limit && *page.limit >= 1 ? *page.limit : static_cast<std::int64_t>(page_size);

        // Each memory is shown once. Memories another client adds at the front while the list is paged
        // push those already held onto the next offsets: a page is dropped where it repeats, and the
        // listing goes on to fill the limit. Two pages in a row of nothing but repeats end it (a server
        // that answers every offset with the same page).
        bool brought_new = false;
        for (Json& memory : page.memories) {
            if (listing.memories.size() == limit) {
                break;
            }
            if (seen.insert(identity_of(memory)).second) {
                listing.memories.push_back(std::move(memory));
                brought_new = true;
            }
        }
        if (!has_more || received == 0 || pages.end_after(brought_new) || offset == kMaxOffset) {
            break;
        }
        offset = step > kMaxOffset - offset ? kMaxOffset : offset + step;
    }
    return listing;
}

}  // namespace tolv
