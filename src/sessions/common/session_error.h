// The one failure of the session readers and of the helpers they read through (files of lines, one
// JSON object, another application's database), so a reader passes a helper's failure on, or words
// it its own way, without a form of its own for each helper.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tolv::sessions {

// What went wrong, where a caller words one kind differently from another; a helper that tells no
// kinds apart leaves it `Other`.
enum class SessionFailure : unsigned char {
    Other,
    // The file cannot be opened or read.
    Unreadable,
    // The text is not of the form asked for.
    Malformed,
    // One piece of the file is larger than the cap.
    TooLarge,
};

// Why a session (or a listing) could not be read. `skipped`: the transcript was recognised but is
// not to be imported, so capture reports it as skipped rather than failed. `not_found`: a listing
// found nothing usable for the project.
struct SessionError {
    SessionError() = default;
    explicit SessionError(std::string text, std::optional<std::string> advice = std::nullopt)
        : message(std::move(text)), hint(std::move(advice)) {}
    SessionError(SessionFailure kind, std::string text) : message(std::move(text)), cause(kind) {}

    // The same failure told after `prefix` ("Cannot read Grok updates: " and the helper's reason).
    SessionError prefixed(std::string_view prefix) && {
        message.insert(0, prefix);
        return std::move(*this);
    }

    std::string message;
    std::optional<std::string> hint;
    bool skipped = false;
    bool not_found = false;
    SessionFailure cause = SessionFailure::Other;
};

// A reader's result: exactly one of the two. A helper that gives nothing but may fail gives
// `std::optional<SessionError>`.
template <class T>
using SessionResult = std::variant<T, SessionError>;

}  // namespace tolv::sessions
