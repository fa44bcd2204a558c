// The take-outs every family reader shares: what they return, and the error a reader raises when the
// matches lack what the declarations promise.
#include "cli/grammar/reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

TEST(ReadingTest, U32OptionsKeepTheWholeRange) {
    const std::int64_t largest = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(required_u32(holding("limit", largest), "limit"), 4294967295u);
    EXPECT_EQ(required_u32(holding("limit", std::int64_t{0}), "limit"), 0u);
    const ReadError error = read_error([] { required_u32(ArgMatches{}, "limit"); });
    EXPECT_EQ(error.kind, ErrorKind::MissingRequiredArgument);
    EXPECT_EQ(error.message, "the following required argument was not provided: limit");
}

bool knows_list(std::string_view name) {
    return name == "list";
}

TEST(ReadingTest, AKnownSubcommandIsTakenOutAndAnyOtherLeftInPlace) {
    ArgMatches none;
    EXPECT_EQ(take_known_subcommand(none, knows_list), std::nullopt);

    ArgMatches unknown;
    unknown.set_subcommand("help", holding("x", true));
    EXPECT_EQ(take_known_subcommand(unknown, knows_list), std::nullopt);
    ASSERT_NE(unknown.subcommand_name(), nullptr);
    EXPECT_EQ(*unknown.subcommand_name(), "help");

    ArgMatches known;
    known.set_subcommand("list", holding("limit", std::int64_t{5}));
    const auto taken = take_known_subcommand(known, knows_list);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->first, "list");
    EXPECT_EQ(taken->second.get_int("limit"), 5);
    EXPECT_EQ(known.subcommand_name(), nullptr);
}

}  // namespace
}  // namespace tolv::cli
