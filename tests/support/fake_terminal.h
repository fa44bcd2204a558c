// The terminal twin: a size, every byte written, and scripted input handed out one chunk per read
// (an empty chunk is a read that finds nothing), so rendering and key reading run without a tty.
//
//     test::FakeTerminal terminal({80, 24});
//     terminal.type({"j", "\x1b[B"});
//     tui::Screen screen(terminal);
//     screen.draw([&](tui::Buffer& buffer) { ... });
//     EXPECT_EQ(terminal.written(), "...");
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tui/term/terminal.h"

namespace tolv::test {

class FakeTerminal final : public tui::TerminalIo {
public:
    explicit FakeTerminal(tui::TerminalSize size) : m_size(size) {}

    void resize(tui::TerminalSize size) { m_size = size; }
    void type(const std::vector<std::string>& chunks) { m_input.insert(m_input.end(), chunks.begin(), chunks.end()); }
    bool input_left() const { return !m_input.empty(); }
    const std::string& written() const { return m_written; }
    void clear_written() { m_written.clear(); }
    int reads() const { return m_reads; }
    // As a stop and a continue leave it: what it showed is gone.
    void take_back() { m_taken_back = true; }

    tui::TerminalSize size() override { return m_size; }
    void write(std::string_view bytes) override { m_written.append(bytes); }
    std::string read(std::chrono::milliseconds) override {
        ++m_reads;
        if (m_input.empty()) {
            return {};
        }
        std::string chunk = std::move(m_input.front());
        m_input.pop_front();
        return chunk;
    }
    bool taken_back() override { return std::exchange(m_taken_back, false); }

private:
    tui::TerminalSize m_size;
    std::deque<std::string> m_input;
    std::string m_written;
    int m_reads = 0;
    bool m_taken_back = false;
};

}  // namespace tolv::test
