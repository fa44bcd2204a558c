// Small helpers of the reader and listing tests: the one side of a result, failing the test with the
// other side's text when it is not there.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/env.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"
#include "support/memory_file_system.h"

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

// An in-memory home folder for readers and listings.
struct SessionTree {
    explicit SessionTree(std::string home) : env{{"HOME", std::move(home)}} {}
    SessionIo io() const { return {fs, env}; }

    test::MemoryFileSystem fs;
    MapEnv env;
};

// The readers' view of `fs` alone, with an empty environment: for the readers of one file.
inline SessionIo file_io(const FileSystem& fs) {
    static const MapEnv env;
    return {fs, env};
}

// The warnings the readers gave of what they passed over, in order.
struct TakenWarnings final : SkippedInput {
    void skipped(std::string_view warning) override { warnings.emplace_back(warning); }
    std::vector<std::string> warnings;
};

// The bytes of a file below tests/fixtures/sessions.
inline std::string read_session_fixture(const std::string& relative) {
    std::ifstream in(std::string(TOLV_FIXTURES) + "/sessions/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> session_ids(const std::vector<DiscoveredSession>& listing) {
    std::vector<std::string> ids;
    for (const DiscoveredSession& entry : listing) {
        ids.push_back(entry.session_id);
    }
    return ids;
}

}  // namespace tolv::sessions
