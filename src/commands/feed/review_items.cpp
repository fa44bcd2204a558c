/*
 * Fetches one page of pending reviews, works out whether more follow, and prints each review as a
 * text block. The document from get_pending_reviews is viewed by read_events_page, whose result
 * goes to reviews_follow together with the same reply and the offset that was requested. The
 * page's elements are read in place, so the document must outlive the page. The quoting helpers at
 * the end build the options of suggested follow-up commands. No state is kept between calls.
 */
#include "commands/feed/review_items.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/quoted_literal.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// A reason longer than this would crowd the block; the event itself holds the whole text.
constexpr std::size_t kReasonChars = 240;

// The separator depends on whether the line is still empty, so leading empty texts add none: ""
// and "a" give "a", while "a", "" and "b" give "a, , b".
std::string joined(const std::vector<std::string>& texts) {
    std::string line;
    for (const auto& text : texts) {
        if (!line.empty()) {
            line += ", ";
        }
        line += text;
    }
    return line;
}

// A text that is worth printing as the reason: not blank and not the title again.
std::optional<std::string_view> reason_candidate(const Json* value, std::string_view title) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    // The comparison with the title matters when print_review_item had to use the description as
    // the title: the block would otherwise show the same text twice.
    if (is_blank(text) || text == title) {
        return std::nullopt;
    }
    // The view points into the event's own string, so the event must stay alive and unchanged
    // until the reason is printed.
    return std::string_view(text);
}

}  // namespace

const Json* json_member_at(const Json& value, std::initializer_list<std::string_view> keys) {
    const Json* current = &value;
    for (auto key : keys) {
        current = json_member(*current, key);
        // Must return before the next key, which would dereference the null pointer. With no keys
        // at all the result is the value itself.
        if (current == nullptr) {
            return nullptr;
        }
    }
    return current;
}

EventsPage read_events_page(const JsonView& reply) {
    EventsPage page;
    if (const auto events = reply.find("events"); events && events->is_array()) {
        page.events = events->elements();
    } else {
        page.events = reply.elements();
    }
    page.count = page.events.count();
    const Json flags = reply.picked_scalars({{"total"}});
    const auto total = json_member_i64(flags, "total");
    // A missing or negative total falls back to the page's own count. This also keeps the value
    // non-negative for the unsigned cast in reviews_follow.
    page.total = total && *total >= 0 ? *total : static_cast<std::int64_t>(page.count);
    return page;
}

bool reviews_follow(const JsonView& reply, const EventsPage& page, std::uint64_t offset) {
    // A boolean has_more decides even when it disagrees with the total.
    if (const auto has_more = reply.find("has_more"); has_more && has_more->is_boolean()) {
        return has_more->boolean();
    }
    // The offset counts events, not pages. With a total of 35, offset 20 and 10 events give 30 <
    // 35, so more follow; offset 30 and 5 events give 35 < 35, so none do. When the total fell
    // back to the page's count, this is false.
    return offset + page.count < static_cast<std::uint64_t>(page.total);
}

JsonDocument get_pending_reviews(Context& context, std::uint32_t page_size, std::uint32_t offset,
                         const std::optional<std::string>& space_id) {
    QueryPairs query = {
        {"review_only", "true"},
        {"unresolved_only", "true"},
        {"last_n_days", "365"},
        {"limit", std::to_string(page_size)},
        {"offset", std::to_string(offset)},
        {"include_total", "true"},
    };
    // Without an ID the parameter is left out altogether rather than sent empty.
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    return context.client().get_document("/agent/feed/events", query, timeouts::kStandardSeconds);
}

void print_review_item(TextOut& out, const Json& event) {
    const Json* title_value = json_member(event, "title");
    // The description steps in only when title is absent. A title that is present but not text
    // yields "Memory review" instead.
    if (title_value == nullptr) {
        title_value = json_member(event, "description");
    }
    const std::string title =
        title_value != nullptr && title_value->is_string() ? title_value->get<std::string>() : "Memory review";
    const Json* allowed = json_member_at(event, {"review", "allowed_actions"});
    const std::string actions =
        joined(collect_strings_flat(allowed != nullptr ? json_array_elements(*allowed) : std::span<const Json>()));
    std::string memory_ids;
    // A related_memory_ids member wins by being present, even if it lists nothing; the metadata is
    // consulted only without it.
    if (const Json* related = json_member(event, "related_memory_ids")) {
        memory_ids = joined(collect_strings_flat(json_array_elements(*related)));
    } else if (const Json* from_metadata = json_member_at(event, {"metadata", "memory_ids"})) {
        memory_ids = joined(collect_strings_flat(json_array_elements(*from_metadata)));
    }
    // The description is tried first. If it is blank, not text or already serves as the title,
    // metadata.reason gets the same test, and if that fails too no reason line is printed.
    auto reason = reason_candidate(json_member(event, "description"), title);
    if (!reason) {
        reason = reason_candidate(json_member_at(event, {"metadata", "reason"}), title);
    }

    out << title << '\n';
    out << "  event: " << json_member_text(event, "id").value_or("unknown") << '\n';
    out << "  type: " << json_member_text(event, "event_type").value_or("review")
        << "  created: " << json_member_text(event, "created_at").value_or("") << '\n';
    if (!memory_ids.empty()) {
        out << "  memories: " << memory_ids << '\n';
    }
    if (reason) {
        out << "  reason: " << first_chars(*reason, kReasonChars) << '\n';
    }
    out << "  actions: " << actions << '\n';
    if (const Json* review = json_member(event, "review")) {
        if (const auto recommended = json_member_text(*review, "recommended_action")) {
            out << "  recommended: " << *recommended << " (requires explicit approval)\n";
        }
        if (const auto expires = json_member_text(*review, "expires_at")) {
            out << "  unattended: leaves the inbox at " << *expires << "; no Memory changes\n";
        }
    }
    out << '\n';
}

std::string space_option_suffix(const std::optional<std::string>& space, const std::optional<std::string>& space_id) {
    if (space) {
        const std::string_view trimmed = trim_white_space(*space);
        // A name made only of white space falls through to the ID: "  " with ID ab-1 gives "
        // --space-id ab-1". Otherwise the name wins over the ID, and " My Team " becomes " --space
        // 'My Team'".
        if (!trimmed.empty()) {
            return " --space " + shell_quote(trimmed);
        }
    }
    if (space_id) {
        return " --space-id " + shell_quote(*space_id);
    }
    return {};
}

std::string shell_quote(std::string_view text) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '/' || c == ':' || c == '_';
    };
    // The check for empty text is needed because all_of is true for an empty range; unquoted, the
    // argument would vanish from the suggested command.
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) {
        return std::string(text);
    }
    return quote_command_argument(text);
}

}  // namespace tolv
