#include "core/hash/sha256.h"

// The one-call digest functions of libcrypto 3 go through its provider machinery, which would pull
// most of the library into the program; the plain context functions are the same digest code alone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace tolv {

Sha256Digest sha256(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, bytes.data(), bytes.size());
    SHA256_Final(digest.data(), &context);
    return digest;
}

namespace {

std::string hex_of(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    return hex_of(sha256(bytes));
}

std::string sha256_hex_of_parts(std::initializer_list<std::string_view> parts) {
    Sha256Digest digest{};
    SHA256_CTX context;
    SHA256_Init(&context);
    for (const std::string_view part : parts) {
        SHA256_Update(&context, part.data(), part.size());
    }
    SHA256_Final(digest.data(), &context);
    return hex_of(digest);
}

std::string compute_destination_identity(std::string_view base_url, std::string_view api_key) {
    std::string joined;
    joined.reserve(base_url.size() + 1 + api_key.size());
    joined.append(base_url).push_back('\0');
    joined.append(api_key);
    return sha256_hex(joined);
}

}  // namespace tolv
