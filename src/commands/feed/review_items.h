// What the `feed` views share: the events page of GET /agent/feed/events, the request for the pending
// Memory reviews, the text block of one review, and the Space part of suggested follow-up commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json_document.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class TextOut;

// The member reached through `keys` one object at a time; null when one is missing or not an object.
const Json* json_member_at(const Json& value, std::initializer_list<std::string_view> keys);

// The reply's events ("events" when it is an array, else the reply when it is an array, else none),
// read where they lie, their number, and its total ("total" when it is a non-negative integer, else
// the number of events).
struct EventsPage {
    JsonView::Elements events;
    std::size_t count = 0;
    std::int64_t total = 0;
};
EventsPage read_events_page(const JsonView& reply);

// Whether more reviews follow a page read at `offset`: the reply's "has_more" when it is a boolean,
// else whether the page ends before the total.
bool reviews_follow(const JsonView& reply, const EventsPage& page, std::uint64_t offset);

// GET /agent/feed/events for one page of the unresolved reviews of the last year, held as it came.
JsonDocument get_pending_reviews(Context& context, std::uint32_t page_size, std::uint32_t offset,
                                 const std::optional<std::string>& space_id);

// The review's block: title, event, type and creation lines, its memories, reason and actions, the
// recommended action and when it leaves the inbox, then an empty line.
void print_review_item(TextOut& out, const Json& event);

// " --space NAME" (trimmed) or " --space-id ID" (as typed) for a suggested command, each quoted with
// `shell_quote`; empty when neither was given on the command line.
std::string space_option_suffix(const std::optional<std::string>& space, const std::optional<std::string>& space_id);

// The text unchanged when it is non-empty and made only of ASCII letters, digits and "-./:_"; else in
// single quotes, each "'" written as "'\''".
std::string shell_quote(std::string_view text);

}  // namespace tolv
