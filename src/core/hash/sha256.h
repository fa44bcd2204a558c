// SHA-256 of a byte string, by libcrypto's own digest code. Only the digest itself is linked in,
// statically: the program does not load the library's shared object at every start for the few
// digests the commands make.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolv {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The same of the parts one after another, as of the text they make joined: a long part need not be
// copied to be joined first.
std::string sha256_hex_of_parts(std::initializer_list<std::string_view> parts);

// The name of a server-and-credential pair that local state is kept for (session capture queues and
// checkpoints, skill projections): the digest of the base URL and the key exactly as the client holds
// them, joined by one zero byte, as 64 lower-case hex digits. Nothing else goes in, so the same server
// written two ways gives two names, and a new key starts afresh.
std::string compute_destination_identity(std::string_view base_url, std::string_view api_key);

}  // namespace tolv
