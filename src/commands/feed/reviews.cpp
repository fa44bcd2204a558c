// `feed reviews`: one page of the unresolved Memory reviews, newest first, with the exact command for
// the next page.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/feed/feed.h"
#include "commands/feed/review_items.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// Upper bound for the page size, whatever -n asks for.
constexpr std::uint32_t kMaxReviewPageSize = 100;

}  // namespace

void feed_reviews(const cli::FeedReviewsArgs& args, Context& context) {
    const auto space_id = resolve_space(args.space, args.space_id, context.client());
    // A limit of 0 becomes 1 and 500 becomes 100. The adjusted size is also the one printed in the
    // next-page command, so following it keeps the pages aligned.
    const std::uint32_t page_size = std::clamp<std::uint32_t>(args.limit, 1, kMaxReviewPageSize);
    const JsonDocument reply = get_pending_reviews(context, page_size, args.offset, space_id);
    if (context.json()) {
        context.print_json_view(reply.root());
        return;
    }
    const EventsPage page = read_events_page(reply.root());
    // Held in 64 bits so that the sums of offset and count below are computed at that width.
    const std::uint64_t offset = args.offset;
    const std::uint64_t count = page.count;
    TextOut& out = context.out();
    // An empty page with a positive total means the offset lies past the end, so the hint leads
    // back to the start.
    if (count == 0) {
        if (page.total > 0) {
            out << "No pending Memory reviews on this page. " << page.total << " pending in total; try --offset 0.\n";
        } else {
            out << "No pending Memory reviews.\n";
        }
        return;
    }
    // The plain heading is used only when this page holds everything. Otherwise the range is
    // one-based: offset 20 with 10 of 45 reviews gives "showing 21-30 of 45", and a next page
    // would start at --offset 30.
    if (offset == 0 && static_cast<std::uint64_t>(page.total) == count) {
        out << "Pending Memory reviews (" << page.total << ")\n";
    } else {
        out << "Pending Memory reviews (showing " << offset + 1 << '-' << offset + count << " of " << page.total
            << ")\n";
    }
    out << '\n';
    for (const JsonView event : page.events) {
        print_review_item(out, event.to_json());
    }
    if (reviews_follow(reply.root(), page, offset)) {
        out << "Next page: tolv feed reviews -n " << page_size << " --offset " << offset + count
            << space_option_suffix(args.space, args.space_id) << '\n';
    }
}

}  // namespace tolv
