// When a listing read page by page goes on past a page, and when it stops because its pages bring
// nothing new. Another client may add items at the front while it is paged: those already held move
// onto the next page, which then brings nothing new, and the listing must go on past it. A server that
// answers every request with the same page brings nothing new for ever, and must be stopped.
#pragma once

#include <cstdint>
#include <optional>

namespace tolv {

// Whether a page's reply says that more items follow the `reached` ones listed up to its end: its
// `has_more` is the boolean true, or its count of the whole listing is an integer above them. A page
// shorter than asked for ends a listing only where its reply says neither: servers cap their pages
// below what is asked (at 100, say) and say so only this way. A member left out or of another type
// says nothing.
constexpr bool reply_says_more(bool has_more, std::optional<std::int64_t> count, std::int64_t reached) {
    return has_more || (count && *count > reached);
}

// One page that brings nothing new is passed over; the second in a row ends the listing.
class PagesWithoutNews {
public:
    // Counts the page just read, which brought something new or not; whether the listing ends with it.
    bool end_after(bool brought_new) {
        m_in_a_row = brought_new ? 0 : m_in_a_row + 1;
        return m_in_a_row == kEnding;
    }

private:
    static constexpr int kEnding = 2;
    int m_in_a_row = 0;
};

}  // namespace tolv
