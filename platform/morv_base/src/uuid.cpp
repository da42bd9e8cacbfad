/*
 * Converts 16-byte UUIDs to and from 36-character hyphenated text, and makes random version-4 ones
 * from OpenSSL's random bytes.
 */
#include <morv_base/uuid.hpp>

#include <morv_base/hex.hpp>

#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>

namespace morv_base {

std::optional<Uuid> parse_uuid(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        // Hyphens must sit at 8, 13, 18 and 23. The other 32 characters must be hex digits of
        // either case, which from_hex decodes into 16 bytes.
        const bool hyphen_slot = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_slot) {
            if (text[i] != '-') {
                return std::nullopt;
            }
        } else {
            digits.push_back(text[i]);
        }
    }
    auto bytes = from_hex(digits);
    if (!bytes || bytes->size() != 16) {
        return std::nullopt;
    }
    Uuid id{};
    std::copy(bytes->begin(), bytes->end(), id.begin());
    return id;
}

std::string uuid_hex(const Uuid& id) {
    return to_hex(id);
}

std::string uuid_text(const Uuid& id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(36, '-');
    size_t at = 0;
    for (size_t i = 0; i < id.size(); ++i) {
        // Bytes 4, 6, 8 and 10 each follow a hyphen, so byte 4 starts at character 9.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            ++at; // the hyphen already there
        }
        out[at++] = kDigits[id[i] >> 4];
        out[at++] = kDigits[id[i] & 0x0F];
    }
    return out;
}

Uuid random_uuid() {
    Uuid id{};
    if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1) {
        // The system's random source failing is not something we can work around.
        std::abort();
    }
    // Sets the high nibble of byte 6 to version 4 and the top two bits of byte 8 to binary 10, the
    // variant bits.
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
    return id;
}

} // namespace morv_base
