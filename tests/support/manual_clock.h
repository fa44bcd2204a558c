// The clock twin: time stands still until a test or a sleep moves it, and every sleep is recorded.
#pragma once

#include <chrono>
#include <vector>

#include "core/clock.h"

namespace tolv::test {

class ManualClock final : public Clock {
public:
    // 2026-01-15T10:00:00Z unless a test sets another time.
    explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point(
                             std::chrono::seconds(1768471200)))
        : m_now(start) {}

    std::chrono::system_clock::time_point now() const override { return m_now; }
    std::chrono::steady_clock::time_point steady_now() const override { return m_steady; }
    void sleep_for(std::chrono::milliseconds duration) override {
        m_sleeps.push_back(duration);
        advance(duration);
    }

    void advance(std::chrono::milliseconds duration) {
        m_now += duration;
        m_steady += duration;
    }
    void set_now(std::chrono::system_clock::time_point now) { m_now = now; }
    // Local time is UTC unless a test sets another offset, whatever the machine's time zone.
    std::chrono::seconds utc_offset(std::chrono::system_clock::time_point) const override { return m_utc_offset; }
    void set_utc_offset(std::chrono::seconds offset) { m_utc_offset = offset; }
    const std::vector<std::chrono::milliseconds>& sleeps() const { return m_sleeps; }

private:
    std::chrono::system_clock::time_point m_now;
    std::chrono::steady_clock::time_point m_steady{};
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::chrono::seconds m_utc_offset{0};
};

}  // namespace tolv::test
