// The exact-Space wire protocol shared with the server, version "exact-v1": an exact Space ID, its
// header form and `SpaceReference`, a small JSON record that names a Space inside a URL path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tolv {

// The Space protocol's one refusal: "Space ID must not contain NUL characters".
class SpaceProtocolError : public Error {
public:
    SpaceProtocolError();
};

// An exact Space ID: any text (the empty one included) without a NUL character. Space IDs are chosen
// by people, so they are never put raw into a header or a path.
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

inline constexpr std::string_view kSpaceProtocolVersion = "exact-v1";
inline constexpr std::string_view kSpaceIdEncodingTag = "percent-v1:";

// Every byte that is not an ASCII letter or digit as "%" and two upper-case hex digits ("-", ".", "_"
// and "~" included).
std::string percent_encode_v1(std::string_view text);

// The header form: "percent-v1:" followed by the percent-encoded ID.
std::string encode_space_id_percent_v1(const SpaceId& id);

struct SpaceReference {
    enum class Kind { Id, Reference };
    Kind kind = Kind::Id;
    std::string value;

    static SpaceReference of_id(const SpaceId& id) { return {Kind::Id, id.str()}; }
};

// The compact JSON text {"kind":"id","value":"..."}, percent-encoded: one whole URL path segment, with
// no prefix.
std::string encode_space_reference(const SpaceReference& reference);

}  // namespace tolv
