// The paging of `memories list`: GET /memories page by page until the wanted number of memories is
// held or the server has no more.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/api/api_client.h"

namespace tolv {

inline constexpr std::uint32_t kMemoryPageMax = 100;

struct MemoryListing {
    // As received, in the server's order, each once, never more than the limit asked for: --json
    // flattens them into the list items every client sees alike, the table reads each once into a
    // record.
    std::vector<Json> memories;
    std::optional<std::int64_t> total;  // the first integer pagination.total seen, if any
};

// Sends `base` followed by limit and offset for each page. A page asks for what is still missing, at
// most 100; the offset advances by the server's pagination.limit when it reports one (else by the page
// size asked). Each memory is held once: one a later page lists again is dropped, and the listing goes
// on for what is still missing. The listing ends when the limit is reached, when has_more is false
// (without it: when a page came back shorter than asked), on an empty page, on the second page in a
// row holding only memories already collected, and when the offset can no longer advance. A limit of 0
// sends nothing.
MemoryListing fetch_memory_listing(const ApiClient& client, const QueryPairs& base, std::uint32_t limit);

}  // namespace tolv
