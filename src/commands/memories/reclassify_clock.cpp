/*
 * Backs the wait clock with the standard steady clock and thread sleep, handed out as one shared
 * instance created on first use.
 */
#include "commands/memories/reclassify_clock.h"

#include <thread>

namespace tolv {
namespace {

class SteadyWaitClock final : public WaitClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

WaitClock& steady_wait_clock() {
    static SteadyWaitClock clock;
    return clock;
}

}  // namespace tolv
