#include "tui/term/terminal.h"

namespace tolv::tui {

const Buffer& Screen::draw(const std::function<void(Buffer&)>& paint) {
    const TerminalSize size = m_io.size();
    Buffer next(Rect{0, 0, size.columns, size.rows});
    paint(next);
    const std::string bytes = render_diff(m_previous, next);
    if (!bytes.empty()) {
        m_io.write(bytes);
    }
    m_previous = std::move(next);
    return m_previous;
}

std::optional<KeyEvent> KeyReader::next(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (m_ready.empty()) {
        const auto now = Clock::now();
        if (now >= deadline && !m_decoder.has_pending()) {
            break;
        }
        // An unfinished sequence waits only for its rest; then what came counts as it is.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (m_decoder.has_pending()) {
            wait = kLoneEscapeWait;
        }
        const std::string bytes = m_io.read(std::max(wait, std::chrono::milliseconds(0)));
        if (bytes.empty()) {
            if (m_decoder.has_pending()) {
                for (const KeyEvent& key : m_decoder.expire()) {
                    m_ready.push_back(key);
                }
                continue;
            }
            if (Clock::now() >= deadline) {
                break;
            }
            continue;
        }
        for (const KeyEvent& key : m_decoder.feed(bytes)) {
            m_ready.push_back(key);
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
