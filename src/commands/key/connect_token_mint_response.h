// The server's reply when it mints a one-time connect token for a login link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/record_reader.h"
#include "core/output/json_output.h"

namespace tolv {

struct ConnectTokenMintResponse {
    std::string connect_token;
    std::uint64_t expires_in = 0;  // seconds
    std::optional<std::string> write_space;
};

// From an object (keys exact, others skipped, a repeated key refused, connect_token and expires_in
// required) or an array of two or three elements in field order; anything else is an invalid type.
// `values`: whether a message shows a value read amiss (record_reader.h), which may be the token.
ConnectTokenMintResponse connect_token_mint_response_from_value(const Json& value,
                                                                RecordValues values = RecordValues::Shown);
// From JSON text; also refuses a repeated key of the object.
ConnectTokenMintResponse connect_token_mint_response_from_text(std::string_view text);

}  // namespace tolv
