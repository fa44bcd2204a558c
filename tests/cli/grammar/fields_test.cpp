// A record's number fields read the value kind of their width, plain or optional, and keep their
// initial value when the option is absent.
#include "cli/grammar/fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolv::cli {
namespace {

struct Numbers {
    std::uint8_t u8 = 7;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0;
    float f32 = 0;
    double f64 = 0;
    std::optional<std::uint8_t> opt_u8;
    std::optional<std::uint64_t> opt_u64;
    std::optional<std::int64_t> opt_i64;
    std::optional<double> opt_f64;

    static void declare(auto& f) {
        f.option(&Numbers::u8, "u8");
        f.option(&Numbers::u16, "u16");
        f.option(&Numbers::u32, "u32");
        f.option(&Numbers::u64, "u64");
        f.option(&Numbers::i64, "i64");
        f.option(&Numbers::f32, "f32");
        f.option(&Numbers::f64, "f64");
        f.option(&Numbers::opt_u8, "opt_u8");
        f.option(&Numbers::opt_u64, "opt_u64");
        f.option(&Numbers::opt_i64, "opt_i64");
        f.option(&Numbers::opt_f64, "opt_f64");
    }
};

std::variant<Numbers, ParseError> parsed(std::vector<std::string> words) {
    Command root("numbers");
    declare_record<Numbers>(root);
    words.insert(words.begin(), "numbers");
    auto outcome = parse(root, words);
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        return std::move(*error);
    }
    return read_record<Numbers>(std::get<ArgMatches>(outcome));
}

TEST(FieldsTest, NumberFieldsReadTheirWidthsWholeAndKeepTheirValueWhenAbsent) {
    const auto outcome = parsed({"--u16", "65535", "--u32", "4294967295", "--u64", "18446744073709551615",
                                 "--i64=-9223372036854775808", "--f32", "0.25", "--f64", "1e300", "--opt-u8", "255",
                                 "--opt-u64", "18446744073709551615", "--opt-i64=-1", "--opt-f64=-2.5"});
    ASSERT_TRUE(std::holds_alternative<Numbers>(outcome)) << std::get<ParseError>(outcome).message;
    const Numbers& numbers = std::get<Numbers>(outcome);
    EXPECT_EQ(numbers.u8, 7);
    EXPECT_EQ(numbers.u16, 65535);
    EXPECT_EQ(numbers.u32, 4294967295U);
    EXPECT_EQ(numbers.u64, 18446744073709551615ULL);
    EXPECT_EQ(numbers.i64, INT64_MIN);
    EXPECT_EQ(numbers.f32, 0.25F);
    EXPECT_EQ(numbers.f64, 1e300);
    EXPECT_EQ(numbers.opt_u8, std::optional<std::uint8_t>(255));
    EXPECT_EQ(numbers.opt_u64, std::optional<std::uint64_t>(18446744073709551615ULL));
    EXPECT_EQ(numbers.opt_i64, std::optional<std::int64_t>(-1));
    EXPECT_EQ(numbers.opt_f64, std::optional<double>(-2.5));

    const auto absent = parsed({});
    ASSERT_TRUE(std::holds_alternative<Numbers>(absent));
    EXPECT_EQ(std::get<Numbers>(absent).u8, 7);
    EXPECT_EQ(std::get<Numbers>(absent).opt_u64, std::nullopt);
}

TEST(FieldsTest, ANumberBeyondItsFieldsWidthIsRefused) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"--u8", "256"}, "invalid value '256' for '--u8 <U8>': 256 is not in 0..=255"},
        {{"--opt-u8=-1"}, "invalid value '-1' for '--opt-u8 <OPT_U8>': -1 is not in 0..=255"},
        {{"--u16", "65536"}, "invalid value '65536' for '--u16 <U16>': 65536 is not in 0..=65535"},
        {{"--u32", "4294967296"}, "invalid value '4294967296' for '--u32 <U32>': 4294967296 is not in 0..=4294967295"},
    };
    for (const auto& c : cases) {
        const auto outcome = parsed(c.words);
        ASSERT_TRUE(std::holds_alternative<ParseError>(outcome)) << c.words[0];
        EXPECT_NE(std::get<ParseError>(outcome).message.find(c.message), std::string::npos)
            << std::get<ParseError>(outcome).message;
    }
}

}  // namespace
}  // namespace tolv::cli
