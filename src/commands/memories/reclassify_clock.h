// The time source of `memories reclassify-types --wait`: a monotonic clock and a sleep, behind an
// interface so that tests can run the wait without waiting.
#pragma once

#include <chrono>

namespace tolv {

class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~WaitClock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_for(Duration duration) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for.
WaitClock& steady_wait_clock();

}  // namespace tolv
