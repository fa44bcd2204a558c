// Two values written differently by two replies are one value where they mean the same, and never
// where they do not: numbers exactly at any length, a number and the string that holds it, digests in
// either case.
#include "core/json/json_meaning.h"

#include <gtest/gtest.h>

#include <string>

namespace tolv {
namespace {

TEST(JsonMeaningTest, ValuesAreComparedByWhatTheyMean) {
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        // Numbers, exactly.
        {"2", "2", true},
        {"2", "2.0", true},
        {"2", "20e-1", true},
        {"2", "0.2E+1", true},
        {"100", "1e2", true},
        {"0", "-0", true},
        {"0", "0.000e5", true},
        {"-2", "2", false},
        {"2", "2.5", false},
        {"12345678901234567890123", "12345678901234567890123", true},
        {"12345678901234567890123", "12345678901234567890122", false},
        {"12345678901234567890123", "1.2345678901234567890123e22", true},
        {"18446744073709551616", "18446744073709551617", false},
        {"0.1", "0.10000000000000001", false},
        {"1e-400", "1e-401", false},
        // Exponents, exactly at any length.
        {"1e-1000000000000001", "1e-1000000000000002", false},
        {"1e1000000000000001", "1e1000000000000002", false},
        {"1e-1000000000000001", "0", false},
        {"1e-1000000000000001", "10e-1000000000000002", true},
        {"1e-1000000000000001", "0.1e-1000000000000000", true},
        {"1e99999999999999999999999999", "10e99999999999999999999999998", true},
        {"1e99999999999999999999999999", "1e100000000000000000000000000", false},
        {"1.5e-99999999999999999999999999", "15e-100000000000000000000000000", true},
        {"1e+000000000000000000000000007", "10000000", true},
        {"1e-0000000000000000000000000", "1", true},
        {"123e-3", "0.123", true},
        {"0e99999999999999999999999999", "0", true},
        {"\"1e-1000000000000001\"", "1e-1000000000000002", false},
        // A number and the string that holds one.
        {"2", "\"2\"", true},
        {"\"2\"", "2.0", true},
        {"\"12345678901234567890123\"", "12345678901234567890122", false},
        {"2", "\"02\"", false},
        {"2", "\" 2\"", false},
        {"2", "\"2 \"", false},
        {"2", "\"+2\"", false},
        {"2", "\"v2\"", false},
        {"2", "\"\"", false},
        // Two strings: their text, a digest in either case, never their numbers.
        {"\"c2\"", "\"c2\"", true},
        {"\"c2\"", "\"c1\"", false},
        {"\"ABCDEF12\"", "\"abcdef12\"", true},
        {"\"sha256:ABCDEF12\"", "\"SHA256:abcdef12\"", true},
        {"\"\\u0041BC\"", "\"abc\"", true},
        {"\"ABCDEF12\"", "\"abcdef1\"", false},
        {"\"Release\"", "\"release\"", false},
        {"\"ABCDEFG\"", "\"abcdefg\"", false},
        {"\"a b:AB\"", "\"a b:ab\"", false},
        {"\":AB\"", "\":ab\"", false},
        {"\"sha256:\"", "\"SHA256:\"", false},
        {"\"1.10\"", "\"1.1\"", false},
        {"\"2\"", "\"2.0\"", false},
        // Anything else, as built.
        {"true", "true", true},
        {"true", "\"true\"", false},
        {"null", "0", false},
        {"{\"a\": 2}", "{\"a\":2.0}", true},
        {"[1, \"x\"]", "[1,\"y\"]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_json_meaning(c.a, c.b), c.same) << c.a << " against " << c.b;
        EXPECT_EQ(same_json_meaning(c.b, c.a), c.same) << c.b << " against " << c.a;
    }
}

}  // namespace
}  // namespace tolv
