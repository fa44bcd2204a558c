/*
 * Pins how a connect-token mint reply is read into a record, both from raw text and from an
 * already parsed Json value. Accepted replies go through both readers and must give the same
 * fields, while refused ones are compared with the whole error chain, word for word. Repeated keys
 * and the order of faults are tried on text alone, because a parsed object keeps one value per key
 * and so no longer shows a repeat. A further table runs the value reader with its values withheld.
 */
#include "commands/key/connect_token_mint_response.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace tolv {
namespace {

// Turns the outcome into a string so that a table can compare it. A read that succeeds gives a
// marker that matches no expected message, so a wrongly accepted input fails its row. An exception
// that isn't an Error passes through and fails the calling test.
std::string error_of(const std::string& text) {
    try {
        connect_token_mint_response_from_text(text);
    } catch (const Error& error) {
        return error.chain();
    }
    return "(no error)";
}

// The array form is positional: connect_token, expires_in, then an optional write_space. A null
// write_space and an absent one both read as nullopt, and an unknown member such as `other` is
// skipped.
TEST(ConnectTokenMintResponse, ReadsObjectAndArrayForms) {
    struct Case {
        std::string json;
        std::optional<std::string> write_space;
    };
    const Case cases[] = {
        {R"({"connect_token": "tok", "expires_in": 60})", std::nullopt},
        {R"({"expires_in": 60, "write_space": null, "connect_token": "tok", "other": [1]})", std::nullopt},
        {R"({"connect_token": "tok", "expires_in": 60, "write_space": "sp_1"})", "sp_1"},
        {R"(["tok", 60])", std::nullopt},
        {R"(["tok", 60, null])", std::nullopt},
        {R"(["tok", 60, "sp_1"])", "sp_1"},
    };
    for (const auto& c : cases) {
        // The braced list holds copies of both records and lives until the loop ends, so the
        // reference stays valid while the fields are checked.
        for (const auto& record : {connect_token_mint_response_from_text(c.json),
                                   connect_token_mint_response_from_value(Json::parse(c.json))}) {
            EXPECT_EQ(record.connect_token, "tok") << c.json;
            EXPECT_EQ(record.expires_in, 60u) << c.json;
            EXPECT_EQ(record.write_space, c.write_space) << c.json;
        }
    }
}

// expires_in is never converted: `60.0` is refused as a floating point and `"60"` as a string. -1
// is an integer of the wrong range, hence `invalid value` rather than `invalid type`. An empty
// object lacks both required fields, and connect_token is the one named. Arrays of two or three
// elements are accepted, so lengths 0 and 1 fall short and 4 is too long.
TEST(ConnectTokenMintResponse, ReportsTheReadersMessages) {
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {R"({"connect_token": "tok", "expires_in": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"connect_token": "tok", "expires_in": 1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"connect_token": "tok", "expires_in": 60.0})", "invalid type: floating point `60.0`, expected u64"},
        {R"({"connect_token": "tok", "expires_in": "60"})", "invalid type: string \"60\", expected u64"},
        {R"({"expires_in": 60})", "missing field `connect_token`"},
        {R"({})", "missing field `connect_token`"},
        {R"({"connect_token": "tok"})", "missing field `expires_in`"},
        {R"({"connect_token": 5, "expires_in": 60})", "invalid type: integer `5`, expected a string"},
        {R"({"connect_token": null, "expires_in": 60})", "invalid type: null, expected a string"},
        {R"({"connect_token": "tok", "expires_in": 60, "write_space": false})",
         "invalid type: boolean `false`, expected a string"},
        {R"({"connect_token": "a", "expires_in": 60, "connect_token": "b"})", "duplicate field `connect_token`"},
        {R"({"connect_token": "a", "write_space": null, "write_space": "x", "expires_in": 1})",
         "duplicate field `write_space`"},
        {R"(["tok"])", "invalid length 1, expected struct ConnectTokenMintResponse with 3 elements"},
        {R"([])", "invalid length 0, expected struct ConnectTokenMintResponse with 3 elements"},
        {R"(["tok", 60, null, 1])", "invalid length 4, expected fewer elements in array"},
        {R"([1, 60])", "invalid type: integer `1`, expected a string"},
        {R"(null)", "invalid type: null, expected struct ConnectTokenMintResponse"},
        {R"("tok")", "invalid type: string \"tok\", expected struct ConnectTokenMintResponse"},
        {R"(42)", "invalid type: integer `42`, expected struct ConnectTokenMintResponse"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.json), c.message) << c.json;
    }
}

// The reply carries a token: read with its values withheld, a value read amiss is named by its kind
// alone (a string or a number may be the token itself), other messages as they are.
TEST(ConnectTokenMintResponse, WithheldValuesAreNamedByTheirKind) {
    // -4242 still gives `invalid value`, only without its digits. `false` and null stay in the
    // message, and a missing field is reported as before since its message holds no value from the
    // reply.
    const std::pair<std::string, std::string> cases[] = {
        {R"("ct_secret_1")", "invalid type: string, expected struct ConnectTokenMintResponse"},
        {R"(4242424242)", "invalid type: integer, expected struct ConnectTokenMintResponse"},
        {R"({"connect_token": 4242424242, "expires_in": 60})", "invalid type: integer, expected a string"},
        {R"([1.25, 60])", "invalid type: floating point, expected a string"},
        {R"({"connect_token": "tok", "expires_in": "ct_secret_1"})", "invalid type: string, expected u64"},
        {R"({"connect_token": "tok", "expires_in": -4242})", "invalid value: integer, expected u64"},
        {R"(["tok", 60, 4242])", "invalid type: integer, expected a string"},
        {R"({"connect_token": "tok", "expires_in": 60, "write_space": false})",
         "invalid type: boolean `false`, expected a string"},
        {R"({"connect_token": null, "expires_in": 60})", "invalid type: null, expected a string"},
        {R"({"expires_in": 60})", "missing field `connect_token`"},
    };
    for (const auto& [json, message] : cases) {
        // Set afresh for each row, so a read that doesn't throw can't pass on the message of the
        // row before.
        std::string failure = "(no error)";
        try {
            connect_token_mint_response_from_value(Json::parse(json), RecordValues::Withheld);
        } catch (const Error& error) {
            failure = error.chain();
        }
        EXPECT_EQ(failure, message) << json;
    }
}

// Text is checked member by member, so the position of a fault decides which message comes out.
TEST(ConnectTokenMintResponse, TheFirstFaultInMemberOrderWins) {
    // A wrong type met before the repeated key is reported; the repeat is reported before the
    // value after it is looked at.
    EXPECT_EQ(error_of(R"({"expires_in": -5, "connect_token": "a", "connect_token": "b"})"),
              "invalid value: integer `-5`, expected u64");
    // Three faults in one input: the repeated key, the 7 that isn't a string and the -5. The
    // repeated key is met first, before its value 7 is checked.
    EXPECT_EQ(error_of(R"({"connect_token": "a", "connect_token": 7, "expires_in": -5})"),
              "duplicate field `connect_token`");
}

// Only known fields are held to one appearance; `x` is skipped both times. Zero is an accepted
// expires_in.
TEST(ConnectTokenMintResponse, UnknownKeysMayRepeat) {
    EXPECT_EQ(connect_token_mint_response_from_text(R"({"x": 1, "x": 2, "connect_token": "t", "expires_in": 0})")
                  .connect_token,
              "t");
}

}  // namespace
}  // namespace tolv
