// The whole-text test for a decimal number that the readers of names and timestamps share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decimal.h"

namespace tolv {
namespace {

// A digit is needed on at least one side of the point and after an "e", so "1." and ".5" pass
// while "." and "1e+" fail. The rows of 100,000 digits lie far beyond the range of a double, yet
// count as numbers: the form is judged, not the value.
TEST(DecimalNumberTextTest, WholeTextsOnly) {
    struct Case {
        std::string text;
        bool number;
    };
    const std::vector<Case> cases = {
        {"0", true},         {"-12", true},        {"+7", true},          {"1.", true},
        {".5", true},        {"-.5e-3", true},     {"1.5E+10", true},     {"00.00", true},
        {"", false},         {".", false},         {"+", false},          {"-.", false},
        {"1e", false},       {"1e+", false},       {"e5", false},         {".e1", false},
        {"1.5.2", false},    {"1e5.0", false},     {" 1", false},         {"1 ", false},
        {"+-1", false},      {"0x10", false},      {"inf", false},        {"1_000", false},
        {std::string(100'000, '9'), true},          {"1e" + std::string(100'000, '9'), true},
        {std::string(100'000, '9') + "x", false},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters so that a failing long row does not flood the output.
        EXPECT_EQ(is_decimal_number_text(c.text), c.number) << c.text.substr(0, 20);
    }
}

}  // namespace
}  // namespace tolv
