// Times of imported sessions: epoch seconds as a 64-bit float (fractions allowed, no leap seconds),
// read from date-time texts and from numbers of unknown unit, written as civil UTC text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolv::sessions {

// A number of unknown unit read by its magnitude: above 1e18 nanoseconds, above 1e15 microseconds,
// above 1e10 milliseconds, otherwise seconds (each bound belongs to the smaller unit).
double epoch_seconds_from_number(double value);

// "YYYY-MM-DD", "T" or a blank, "HH:MM[:SS[.fff]]", then "Z", an offset "+hh:mm"/"-hh:mm" or nothing
// (UTC). Fields are not range-checked (month 13 is January of the next year). None when the text is
// no such date-time, or when the instant lies beyond the signed 64-bit range of seconds.
std::optional<double> parse_timestamp_seconds(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS" in UTC of the whole seconds (fraction cut toward zero; NaN counts as 0;
// values beyond the signed 64-bit range are clamped to it). The year has at least four places, a
// minus sign taking one of them (-001).
std::string format_epoch_seconds(double seconds);

}  // namespace tolv::sessions
