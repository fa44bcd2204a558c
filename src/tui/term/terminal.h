// The terminal behind a narrow interface: its size, bytes out, bytes in with a timeout. The real one
// (posix_terminal.h) is the process's terminal; tests use an in-memory twin with a cell grid and
// scripted input. On top of it, `Screen` draws whole frames (only the changed cells reach the
// terminal) and `KeyReader` turns input into key presses.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tui/term/buffer.h"
#include "tui/term/keys.h"

namespace tolv::tui {

struct TerminalSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;

    bool operator==(const TerminalSize&) const = default;
};

class TerminalIo {
public:
    virtual ~TerminalIo() = default;
    // Asked before every frame. Throws `Error` when the terminal cannot tell.
    virtual TerminalSize size() = 0;
    // Writes all of `bytes` and flushes them; throws `Error` on failure.
    virtual void write(std::string_view bytes) = 0;
    // The bytes available within `timeout` (empty when none came); throws `Error` on failure.
    virtual std::string read(std::chrono::milliseconds timeout) = 0;
    // Whether the terminal was given up and taken back since this was last asked (the process was
    // stopped and went on): what it shows is no longer the last frame.
    virtual bool taken_back() { return false; }
};

class Screen {
public:
    explicit Screen(TerminalIo& io) : m_io(io) {}

    // Asks the terminal's size, lets `paint` fill a blank buffer of that size, and writes what
    // changed since the last frame (all of it when the terminal was taken back). Returns the frame
    // drawn.
    const Buffer& draw(const std::function<void(Buffer&)>& paint);
    const Buffer& last_frame() const { return m_previous; }

private:
    TerminalIo& m_io;
    Buffer m_previous;
};

class KeyReader {
public:
    explicit KeyReader(TerminalIo& io) : m_io(io) {}

    // The next key press, waiting at most `timeout` for one; none when none came.
    std::optional<KeyEvent> next(std::chrono::milliseconds timeout);

private:
    TerminalIo& m_io;
    KeyDecoder m_decoder;
    std::deque<KeyEvent> m_ready;
};

}  // namespace tolv::tui
