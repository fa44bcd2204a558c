// The exact-Space wire protocol shared with the server, version "exact-v1": the header form of a
// Space ID and `SpaceReference`, a small JSON record that names a Space inside a URL path.
#pragma once

#include <string>
#include <string_view>

#include "core/space/space_id.h"

namespace tolv {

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
