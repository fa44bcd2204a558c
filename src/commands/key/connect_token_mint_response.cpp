/*
 * Builds a `ConnectTokenMintResponse` from JSON text or an already parsed value. An array is read
 * by position and an object by key, while other types are refused. Both readers stop at the first
 * problem they meet.
 */
#include "commands/key/connect_token_mint_response.h"

#include <nlohmann/json.hpp>

#include "core/json/record_reader.h"

namespace tolv {
namespace {

constexpr std::string_view kExpecting = "struct ConnectTokenMintResponse";
constexpr std::string_view kExpectingSeq = "struct ConnectTokenMintResponse with 3 elements";

// Each length check must precede its element access. Two elements are enough, leaving
// `write_space` empty, while `["t"]` fails with length 1.
ConnectTokenMintResponse from_elements(const Json& elements, RecordValues values) {
    if (elements.size() < 1) {
        fail_invalid_length(0, kExpectingSeq);
    }
    ConnectTokenMintResponse record;
    record.connect_token = read_string_field(elements[0], values);
    if (elements.size() < 2) {
        fail_invalid_length(1, kExpectingSeq);
    }
    record.expires_in = read_u64_field(elements[1], values);
    if (elements.size() > 2) {
        record.write_space = read_optional_string_field(elements[2], values);
    }
    // Tested last, so a wrong type among the first three elements is reported ahead of the
    // surplus.
    if (elements.size() > 3) {
        fail_invalid_length(elements.size(), "fewer elements in array");
    }
    return record;
}

ConnectTokenMintResponse from_members(const Json& members, RecordValues values) {
    std::optional<std::string> connect_token;
    std::optional<std::uint64_t> expires_in;
    // The outer optional records that the key was seen, the inner one its value, so a second
    // `write_space` after a null is still caught as a duplicate.
    std::optional<std::optional<std::string>> write_space;
    // Each member is a key and value pair; keys other than the three below are skipped.
    for (const auto& pair : members) {
        const auto& key = pair[0].get_ref<const std::string&>();
        const auto& value = pair[1];
        if (key == "connect_token") {
            if (connect_token) {
                fail_duplicate_field(key);
            }
            connect_token = read_string_field(value, values);
        } else if (key == "expires_in") {
            if (expires_in) {
                fail_duplicate_field(key);
            }
            expires_in = read_u64_field(value, values);
        } else if (key == "write_space") {
            if (write_space) {
                fail_duplicate_field(key);
            }
            write_space = read_optional_string_field(value, values);
        }
    }
    // When both required fields are missing, this one is reported.
    if (!connect_token) {
        fail_missing_field("connect_token");
    }
    if (!expires_in) {
        fail_missing_field("expires_in");
    }
    return ConnectTokenMintResponse{std::move(*connect_token), *expires_in, write_space.value_or(std::nullopt)};
}

}  // namespace

ConnectTokenMintResponse connect_token_mint_response_from_value(const Json& value, RecordValues values) {
    if (value.is_array()) {
        return from_elements(value, values);
    }
    if (value.is_object()) {
        return from_members(record_document_from_value(value).members.get(), values);
    }
    fail_invalid_type(value, kExpecting, values);
}

ConnectTokenMintResponse connect_token_mint_response_from_text(std::string_view text) {
    const auto document = parse_record_document(text);
    // Objects go straight to the parsed member list, because a JSON object value holds each key
    // once and could no longer reveal a duplicate.
    if (document.value.get().is_object()) {
        return from_members(document.members.get(), RecordValues::Shown);
    }
    return connect_token_mint_response_from_value(document.value.get());
}

}  // namespace tolv
