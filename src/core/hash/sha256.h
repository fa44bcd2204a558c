// SHA-256 (FIPS 180-4) of a byte string, computed here rather than by a crypto library: loading one
// would cost every start of the program for the few digests the commands make.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tolv {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

}  // namespace tolv
