/*
 * Ed25519 helpers built on OpenSSL: a curve-point check done with BIGNUM arithmetic, public-key
 * derivation from a 32-byte seed, pure Ed25519 signing and verification. Each OpenSSL object is
 * held by a `unique_ptr` with a matching free function, so every early return releases what was
 * allocated. Failures come back as `std::expected` errors whose text comes from `openssl_error`,
 * except in `is_ed25519_point` and `ed25519_verify`, which answer only true or false.
 * `ed25519_verify` runs the point check before OpenSSL sees the key.
 */
#include <user_identity/ed25519.hpp>

#include <memory>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace user_identity {
namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

Bn bn() {
    return Bn(BN_new());
}

// Takes only the oldest queued OpenSSL error and then empties the queue, so a later call never
// reports a code left behind by an earlier failure; with nothing queued the message is just
// `what`.
std::string openssl_error(const char* what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return what;
    }
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

} // namespace

// The encoding is y in little-endian, with the top bit of the last byte holding the sign of x. The
// curve -x^2 + y^2 = 1 + d x^2 y^2 gives x^2 = (y^2 - 1) / (d y^2 + 1), so the key is a point
// exactly when that quotient is a square mod p. A failed allocation or BIGNUM step is reported as
// "not a point".
bool is_ed25519_point(std::span<const uint8_t, 32> encoded) {
    std::array<uint8_t, 32> y_bytes{};
    std::copy(encoded.begin(), encoded.end(), y_bytes.begin());
    const bool x_negative = (y_bytes[31] & 0x80) != 0;
    y_bytes[31] &= 0x7f;

    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    Bn p = bn(), y = bn(), d = bn(), tmp = bn(), y2 = bn(), u = bn(), v = bn(), w = bn(),
       exponent = bn(), legendre = bn();
    if (!ctx || !p || !y || !d || !tmp || !y2 || !u || !v || !w || !exponent || !legendre) {
        return false;
    }
    // p = 2^255 - 19
    if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19)) {
        return false;
    }
    // The sign bit was cleared above, so y is at most 2^255 - 1 before the range check.
    if (!BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), y.get())) {
        return false;
    }
    // A non-canonical y (at or above p) is refused, as the standard decoding does.
    if (BN_cmp(y.get(), p.get()) >= 0) {
        return false;
    }
    // d = -121665 / 121666 mod p
    if (!BN_set_word(tmp.get(), 121666) || !BN_mod_inverse(d.get(), tmp.get(), p.get(), ctx.get()))
        return false;
    if (!BN_mul_word(d.get(), 121665) || !BN_mod(d.get(), d.get(), p.get(), ctx.get()) ||
        !BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx.get())) {
        return false;
    }
    // u = y^2 - 1, v = d y^2 + 1
    if (!BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) || !BN_one(tmp.get()) ||
        !BN_mod_sub(u.get(), y2.get(), tmp.get(), p.get(), ctx.get()) ||
        !BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()) ||
        !BN_mod_add(v.get(), v.get(), tmp.get(), p.get(), ctx.get())) {
        return false;
    }
    // Example: y = 1 gives u = 0, so x = 0; with the sign bit set (byte 31 = 0x80) the key is
    // refused.
    if (BN_is_zero(u.get())) {
        // x = 0: only the positive encoding is a valid point.
        return !x_negative;
    }
    // v is never zero because d is not a square; x^2 = u / v has a root exactly when u / v is
    // a quadratic residue, i.e. its Legendre symbol (u / v)^((p - 1) / 2) is 1.
    if (!BN_mod_inverse(w.get(), v.get(), p.get(), ctx.get()) ||
        !BN_mod_mul(w.get(), w.get(), u.get(), p.get(), ctx.get()) ||
        !BN_copy(exponent.get(), p.get()) || !BN_sub_word(exponent.get(), 1) ||
        !BN_rshift1(exponent.get(), exponent.get()) ||
        !BN_mod_exp(legendre.get(), w.get(), exponent.get(), p.get(), ctx.get())) {
        return false;
    }
    // Example: y = 0 gives u = p - 1 and v = 1, so x^2 = -1, which is a square mod p because p is
    // 1 mod 4; the all-zero encoding is therefore accepted.
    return BN_is_one(legendre.get());
}

std::expected<PublicKey, std::string> ed25519_public_key(const PrivateSeed& seed) {
    // The seed is loaded as the raw 32-byte private key; OpenSSL derives the public half from it.
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key) {
        return std::unexpected(openssl_error("cannot load the Ed25519 private key"));
    }
    PublicKey out{};
    size_t len = out.size();
    // The length check refuses any output that does not fill all 32 bytes.
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len) != 1 || len != out.size()) {
        return std::unexpected(openssl_error("cannot derive the Ed25519 public key"));
    }
    return out;
}

std::expected<Signature, std::string> ed25519_sign(const PrivateSeed& seed,
                                                   std::span<const uint8_t> message) {
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx) {
        return std::unexpected(openssl_error("cannot load the Ed25519 private key"));
    }
    Signature out{};
    size_t len = out.size();
    // Ed25519 in OpenSSL needs a null digest and the one-shot `EVP_DigestSign`; the signature
    // covers the message itself, not a hash computed here.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), out.data(), &len, message.data(), message.size()) != 1 ||
        len != out.size()) {
        return std::unexpected(openssl_error("Ed25519 signing failed"));
    }
    return out;
}

bool ed25519_verify(const PublicKey& key, std::span<const uint8_t> message,
                    const Signature& signature) {
    // Off-curve or non-canonical keys are refused here, before OpenSSL is asked to load them.
    if (!is_ed25519_point(key)) {
        return false;
    }
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) {
        ERR_clear_error();
        return false;
    }
    const bool ok = EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                                     message.size()) == 1;
    // Cleared on success and failure alike, so a rejected signature leaves no stale error for a
    // later `openssl_error` to pick up.
    ERR_clear_error();
    return ok;
}

} // namespace user_identity
