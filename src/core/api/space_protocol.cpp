// The Space wire protocol: exact Space IDs and their encodings.
#include "core/api/space_protocol.h"

#include <nlohmann/json.hpp>

#include "core/output/json_output.h"

namespace tolv {

std::string percent_encode_v1(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Room for the worst case, in which each byte becomes three characters.
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        // Where `char` is signed, a byte above 0x7F would be negative and its shift below would
        // index outside `kHex`.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            // High half first: '-' is 0x2D, so it becomes "%2D".
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string encode_space_id_percent_v1(const SpaceId& id) {
    return std::string(kSpaceIdEncodingTag) + percent_encode_v1(id.str());
}

std::string encode_space_reference(const SpaceReference& reference) {
    Json record = Json::object();
    record["kind"] = reference.kind == SpaceReference::Kind::Id ? "id" : "reference";
    record["value"] = reference.value;
    // Bytes that are not valid UTF-8 become the replacement character instead of making `dump`
    // throw, whereas `encode_space_id_percent_v1` encodes an ID's bytes as they are.
    return percent_encode_v1(record.dump(-1, ' ', false, Json::error_handler_t::replace));
}

SpaceProtocolError::SpaceProtocolError() : Error("Space ID must not contain NUL characters") {}

SpaceId space_id_new(std::string value) {
    // The constructor of `SpaceId` is private and this function its friend, so text reaches an ID
    // only through this check.
    if (value.find('\0') != std::string::npos) {
        throw SpaceProtocolError();
    }
    return SpaceId(std::move(value));
}

std::vector<SpaceId> space_ids_new(std::vector<std::string> values) {
    std::vector<SpaceId> ids;
    ids.reserve(values.size());
    for (auto& value : values) {
        ids.push_back(space_id_new(std::move(value)));
    }
    return ids;
}

}  // namespace tolv
