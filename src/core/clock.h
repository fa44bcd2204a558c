// Time behind a narrow interface: handlers read the wall clock (ages, ids made of seconds) and wait
// between polls through it, so tests run a whole poll without sleeping.
#pragma once

#include <time.h>

#include <chrono>

namespace tolv {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, for what is shown or sent (ages, ids, timestamps).
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Monotonic time, for deadlines of polls and waits.
    virtual std::chrono::steady_clock::time_point steady_now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // How far local time is ahead of UTC at `at` (behind: negative), for a time shown as a time of
    // day. By default the process's time zone tells (TZ, else the system's); none known reads as UTC.
    // Defined in the header, so that no one file owns the interface's type information: a program
    // that links a twin of the clock but not the system's (a fuzzing target) still links.
    virtual std::chrono::seconds utc_offset(std::chrono::system_clock::time_point at) const {
        const ::time_t seconds = std::chrono::system_clock::to_time_t(at);
        ::tm local{};
        if (::localtime_r(&seconds, &local) == nullptr) {
            return std::chrono::seconds(0);
        }
        return std::chrono::seconds(local.tm_gmtoff);
    }
};

// The clocks of this process.
class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point steady_now() const override;
    void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace tolv
