/*
 * SHA-256 over a byte span or text, returned as 32 raw bytes, and 64-bit FNV-1a over text whose
 * starting value callers may replace.
 */
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace morv_base {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::span<const uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// FNV-1a 64 over the bytes.
uint64_t fnv1a64(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ULL);

} // namespace morv_base
