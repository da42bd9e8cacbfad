#include <morv_base/digest.hpp>

#include <openssl/evp.h>

namespace morv_base {

Sha256Digest sha256(std::span<const uint8_t> bytes) {
    Sha256Digest out{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

Sha256Digest sha256(std::string_view bytes) {
    return sha256(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

uint64_t fnv1a64(std::string_view bytes, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace morv_base
