// SHA-256 of a byte string, by libcrypto's own digest code. Only the digest itself is linked in,
// statically: the program does not load the library's shared object at every start for the few
// digests the commands make.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tolv {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The same digest of bytes fed piece by piece, for a text that is never held whole.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(std::string_view bytes);
    // The digest of every byte fed, as 64 lower-case hexadecimal digits; nothing is fed after it.
    std::string finish_hex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The name of a server-and-credential pair that local state is kept for (session capture queues and
// checkpoints, skill projections): the digest of the base URL and the key exactly as the client holds
// them, joined by one zero byte, as 64 lower-case hex digits. Nothing else goes in, so the same server
// written two ways gives two names, and a new key starts afresh.
std::string compute_destination_identity(std::string_view base_url, std::string_view api_key);

}  // namespace tolv
