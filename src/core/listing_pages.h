// When a listing read page by page stops because its pages bring nothing new. Another client may add
// items at the front while it is paged: those already held move onto the next page, which then brings
// nothing new, and the listing must go on past it. A server that answers every request with the same
// page brings nothing new for ever, and must be stopped.
#pragma once

namespace tolv {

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
