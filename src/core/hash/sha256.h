// SHA-256 of a byte string, by libcrypto's own digest code. Only the digest itself is linked in,
// statically: the program does not load the library's shared object at every start for the few
// digests the commands make.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tolv {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

}  // namespace tolv
