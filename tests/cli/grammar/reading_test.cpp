// The error a reader raises when the matches lack what the declarations promise.
#include "cli/grammar/reading.h"

#include <gtest/gtest.h>

#include <string>

namespace tolv::cli {
namespace {

ArgMatches holding(const std::string& id, Value value) {
    ArgMatches matches;
    matches.push_value(id, std::move(value), ValueSource::Default);
    return matches;
}

// The reader error `read` raises, or a failure when it raises none.
template <class Read>
ReadError read_error(Read read) {
    try {
        read();
    } catch (const ReadError& error) {
        return error;
    }
    ADD_FAILURE() << "read without error";
    return ReadError{};
}

TEST(ReadingTest, FlagsAreReadAsHeldAndAnAbsentOneIsAnError) {
    EXPECT_TRUE(required_flag(holding("force", true), "force"));
    EXPECT_FALSE(required_flag(holding("force", false), "force"));
    const ReadError error = read_error([] { required_flag(ArgMatches{}, "force"); });
    EXPECT_EQ(error.kind, ErrorKind::MissingRequiredArgument);
    EXPECT_EQ(error.message, "the following required argument was not provided: force");
}

}  // namespace
}  // namespace tolv::cli
