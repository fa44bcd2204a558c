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

}  // namespace tolv
