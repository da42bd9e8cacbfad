#include <morv_base/digest.hpp>

#include <openssl/evp.h>

#include <memory>

namespace morv_base {

namespace {

struct MethodFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The algorithm is looked up once: given EVP_sha256(), every EVP_Digest call looks it up again
// by name under the library's locks and makes a context of its own, which costs several times
// the hashing of a short text (a path's address, a thumbnail's key).
const EVP_MD* sha256_method() {
    static const std::unique_ptr<EVP_MD, MethodFree> method(
        EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return method.get();
}

} // namespace

Sha256Digest sha256(std::span<const uint8_t> bytes) {
    Sha256Digest out{};
    unsigned int len = 0;
    thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    const EVP_MD* method = sha256_method();
    if (method != nullptr && context && EVP_DigestInit_ex2(context.get(), method, nullptr) == 1 &&
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1 &&
        EVP_DigestFinal_ex(context.get(), out.data(), &len) == 1) {
        return out;
    }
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
