/*
 * Turns painted frames into the bytes that change the terminal, and its input bytes into single
 * key presses, keeping the last frame and the undelivered keys between calls.
 */
#include "tui/term/terminal.h"

#include <algorithm>

namespace tolv::tui {

const Buffer& Screen::draw(const std::function<void(Buffer&)>& paint) {
    if (m_io.taken_back()) {
        m_previous = Buffer();
    }
    const TerminalSize size = m_io.size();
    Buffer next(Rect{0, 0, size.columns, size.rows});
    paint(next);
    const std::string bytes = render_diff(m_previous, next);
    if (!bytes.empty()) {
        m_io.write(bytes);
    }
    // Replaced only after the write: if painting or writing throws, the next diff still starts
    // from the earlier frame.
    m_previous = std::move(next);
    return m_previous;
}

std::optional<KeyEvent> KeyReader::next(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (m_ready.empty()) {
        // An unfinished sequence waits only for its rest; then what came counts as it is.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Past the deadline the wait is 0, so even a zero timeout reads once.
        const auto wait = m_decoder.has_pending() ? kLoneEscapeWait : std::max(left, std::chrono::milliseconds(0));
        const std::string bytes = m_io.read(wait);
        if (!bytes.empty()) {
            for (const KeyEvent& key : m_decoder.feed(bytes)) {
                m_ready.push_back(key);
            }
        } else if (m_decoder.has_pending()) {
            for (const KeyEvent& key : m_decoder.expire()) {
                m_ready.push_back(key);
            }
        } else if (Clock::now() >= deadline) {
            // An empty read before the deadline loops again with the time left.
            break;
        }
    }
    if (m_ready.empty()) {
        return std::nullopt;
    }
    KeyEvent key = m_ready.front();
    m_ready.pop_front();
    return key;
}

}  // namespace tolv::tui
