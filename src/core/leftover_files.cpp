/*
 * Answers the questions a sweep asks about an entry: which process id its name holds, whether that
 * process runs, and whether its time is old enough. Times are signed 64-bit nanoseconds since the
 * epoch, and arithmetic that would leave that range is caught and settled explicitly.
 * `decimal_pid` and `process_is_running` fit together: a number too large for an id becomes one
 * that is reported as not running.
 */
#include "core/leftover_files.h"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <limits>

namespace tolv {

bool process_is_running(std::int64_t pid) {
    // 0 and negative numbers would ask about process groups; no process has them as its id.
    if (pid <= 0 || pid > INT_MAX) {
        return false;
    }
    // Signal 0 delivers nothing and only checks the target. `EPERM` means that the process exists
    // but may not be signalled by this one, so it counts as running. The range check above keeps
    // the cast from turning a large number into another process's id.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool is_dated_beyond_bound_ahead(std::int64_t modified_ns, std::chrono::system_clock::time_point now,
                                 std::chrono::nanoseconds bound) {
    const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // A clock so near the end of the range that nothing lies that far ahead of it.
    std::int64_t latest_young = 0;
    if (__builtin_add_overflow(now_ns, static_cast<std::int64_t>(bound.count()), &latest_young)) {
        return false;
    }
    return modified_ns > latest_young;
}

bool is_past_leftover_age(std::int64_t modified_ns, std::chrono::system_clock::time_point now) {
    constexpr std::int64_t kLimit = std::chrono::duration_cast<std::chrono::nanoseconds>(kLeftoverAgeLimit).count();
    if (is_dated_beyond_bound_ahead(modified_ns, now, kLeftoverAgeLimit)) {
        return true;
    }
    const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // Guards the subtraction below, which would overflow for a clock this close to the start of
    // the range.
    if (now_ns < std::numeric_limits<std::int64_t>::min() + kLimit) {
        return false;
    }
    // An entry exactly 15 minutes old is already past the limit, whereas one exactly 15 minutes
    // ahead still counts as young.
    return modified_ns <= now_ns - kLimit;
}

std::int64_t file_time_ns(std::int64_t seconds, std::int64_t nanoseconds) {
    std::int64_t total = 0;
    if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &total) ||
        __builtin_add_overflow(total, nanoseconds, &total)) {
        // The sign of `seconds` picks the end: 9223372037 seconds is just too many and gives the
        // largest value.
        return seconds < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return total;
}

std::optional<std::int64_t> decimal_pid(std::string_view digits) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t pid = 0;
    for (const char c : digits) {
        // Stops before the multiplication could overflow. Leading zeros are accepted, so "007"
        // reads as 7.
        if (pid > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
            return std::numeric_limits<std::int64_t>::max();
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

}  // namespace tolv
