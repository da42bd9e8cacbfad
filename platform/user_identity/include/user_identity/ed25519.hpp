#pragma once
// Ed25519 keys as the identity records carry them: 32-byte compressed public keys and 64-byte
// signatures. OpenSSL imports a public key that is not a point of the curve without
// complaint (and its key check accepts it), so the point check here is our own decoding.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace user_identity {

using PublicKey = std::array<uint8_t, 32>;
using PrivateSeed = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

// True when the bytes decode to a point of the Ed25519 curve in the compressed Edwards Y form
// (little-endian y below 2^255 - 19, with the sign of x in the top bit): x^2 = (y^2 - 1) /
// (d y^2 + 1) must have a root, and x = 0 must not carry a set sign bit.
bool is_ed25519_point(std::span<const uint8_t, 32> encoded);

// The public key that belongs to a 32-byte private seed.
std::expected<PublicKey, std::string> ed25519_public_key(const PrivateSeed& seed);

// Signs a message with the private seed (pure Ed25519, no pre-hash).
std::expected<Signature, std::string> ed25519_sign(const PrivateSeed& seed,
                                                   std::span<const uint8_t> message);

// True only when the key is a curve point and the signature verifies over the message.
bool ed25519_verify(const PublicKey& key, std::span<const uint8_t> message,
                    const Signature& signature);

} // namespace user_identity
