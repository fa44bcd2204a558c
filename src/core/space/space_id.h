// An exact Space ID: any text (the empty one included) without a NUL character. Space IDs are chosen
// by people, so they are never put raw into a header or a path; see space_protocol.h.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace tolv {

// The Space protocol's one refusal: "Space ID must not contain NUL characters".
class SpaceProtocolError : public Error {
public:
    SpaceProtocolError();
};

class SpaceId {
public:
    const std::string& str() const { return m_value; }
    bool operator==(const SpaceId&) const = default;

private:
    friend SpaceId space_id_new(std::string value);
    explicit SpaceId(std::string value) : m_value(std::move(value)) {}
    std::string m_value;
};

// The ID, unchanged (not trimmed); throws `SpaceProtocolError` when it holds a NUL character.
SpaceId space_id_new(std::string value);

// Each text in order; the first one holding a NUL character ends the conversion with the error.
std::vector<SpaceId> space_ids_new(std::vector<std::string> values);

}  // namespace tolv
