// Small helpers of the reader and listing tests: the one side of a result, failing the test with the
// other side's text when it is not there.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "sessions/common/imported_session.h"

namespace tolv::sessions {

template <class T>
T ok_value(SessionResult<T> result) {
    if (const auto* error = std::get_if<SessionError>(&result)) {
        ADD_FAILURE() << "unexpected error: " << error->message;
        return T{};
    }
    return std::move(std::get<T>(result));
}

template <class T>
SessionError error_value(const SessionResult<T>& result) {
    if (const auto* error = std::get_if<SessionError>(&result)) {
        return *error;
    }
    ADD_FAILURE() << "expected an error";
    return SessionError("(no error)");
}

}  // namespace tolv::sessions
