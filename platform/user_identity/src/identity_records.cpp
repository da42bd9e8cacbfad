/*
 * Builds the framed byte string that a device certificate is signed over, signs and checks it
 * through the Ed25519 helpers, and checks names and whole projections. Each field goes through
 * `put_frame`, an 8-byte big-endian length followed by the bytes, so field boundaries are part of
 * what is signed. Names are checked after trimming: the text must be valid UTF-8, and
 * `valid_display_name` walks it code point by code point using `sequence_length` and `decode`.
 * `TrustedIdentityProjectionV2::validate` applies the checks in a fixed order and returns the
 * first failure, tagged with the position of the person and the device.
 */
#include <user_identity/identity_records.hpp>

#include <morv_base/utf8.hpp>

#include <set>

namespace user_identity {
namespace {

// Writes the most significant byte first. Example: 0x0102 becomes 00 00 00 00 00 00 01 02.
void put_u64(std::vector<uint8_t>& out, uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// An empty span still writes its 8-byte zero length, so an empty label differs from a missing
// field.
void put_frame(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    put_u64(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The span points into `text`'s storage and is valid only while `text` is.
std::span<const uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Decodes the scalar value of a well-formed UTF-8 sequence of `len` bytes.
char32_t decode(std::string_view seq) {
    // Example: "ë" is C3 AB, giving ((0xC3 & 0x1F) << 6) | (0xAB & 0x3F) = 0xC0 | 0x2B = U+00EB.
    const auto b = [&](size_t i) {
        return static_cast<unsigned char>(seq[i]);
    };
    switch (seq.size()) {
    case 1:
        return b(0);
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// The length is correct only for a valid lead byte; every other byte value, continuation bytes
// included, counts as 4. Callers check the whole text with `is_valid_utf8` first.
size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    return 4;
}

// The first 6 key bytes as 12 lowercase hex digits, which is enough to identify a key in an error
// message.
std::string hex_prefix(const PublicKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < 6; ++i) {
        out.push_back(digits[key[i] >> 4]);
        out.push_back(digits[key[i] & 15]);
    }
    return out;
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
    // Invalid UTF-8 comes back untrimmed, and `valid_display_name` then refuses it.
    if (!morv_base::is_valid_utf8(text)) {
        return text;
    }
    return morv_base::trim_unicode_white_space(text);
}

bool valid_display_name(std::string_view trimmed) {
    // The limit counts bytes, not characters: 128 ASCII letters pass, 129 fail.
    if (trimmed.empty() || trimmed.size() > kMaxDisplayNameBytes ||
        !morv_base::is_valid_utf8(trimmed)) {
        return false;
    }
    for (size_t i = 0; i < trimmed.size();) {
        const size_t len = sequence_length(static_cast<unsigned char>(trimmed[i]));
        const char32_t c = decode(trimmed.substr(i, len));
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
            return false;
        }
        i += len;
    }
    return true;
}

std::vector<uint8_t> DeviceCert::signed_bytes() const {
    std::vector<uint8_t> out;
    // The reservation covers seven 8-byte length prefixes, the tag, two 32-byte keys, the label,
    // the 4 capability bytes and up to 16 bytes of timestamps.
    out.reserve(8 * 7 + kDeviceCertTag.size() + 64 + device_label.size() + 4 + 16);
    put_frame(out, as_bytes(kDeviceCertTag));
    put_frame(out, user_public_key);
    put_frame(out, device_public_key);
    put_frame(out, as_bytes(device_label));
    const std::array<uint8_t, 4> caps{static_cast<uint8_t>(capabilities.can_own_workspaces),
                                      static_cast<uint8_t>(capabilities.can_admit_devices),
                                      static_cast<uint8_t>(capabilities.can_act_as_host),
                                      static_cast<uint8_t>(capabilities.can_read_all_workspaces)};
    put_frame(out, caps);
    // The timestamps are framed by hand: a length of 8 and then the value. A missing expiry writes
    // only a zero length, so it never signs the same bytes as an expiry of 0, which adds 8 more
    // bytes.
    put_u64(out, 8);
    put_u64(out, issued_at_ns);
    if (expires_at_ns) {
        put_u64(out, 8);
        put_u64(out, *expires_at_ns);
    } else {
        put_u64(out, 0);
    }
    return out;
}

bool DeviceCert::verify() const {
    return ed25519_verify(user_public_key, signed_bytes(), signature);
}

// On any failure `signature` is left as it was.
std::expected<void, std::string> DeviceCert::sign_with(const PrivateSeed& root_seed) {
    auto public_key = ed25519_public_key(root_seed);
    if (!public_key) {
        return std::unexpected(public_key.error());
    }
    // Refuses to sign with any key other than `user_public_key`, so that `verify` can check the
    // result.
    if (*public_key != user_public_key) {
        return std::unexpected("the signing key is not the certificate's user key");
    }
    auto signed_with = ed25519_sign(root_seed, signed_bytes());
    if (!signed_with) {
        return std::unexpected(signed_with.error());
    }
    signature = *signed_with;
    return {};
}

std::expected<void, std::string> TrustedIdentityProjectionV1::validate() const {
    if (schema_version != 1) {
        return std::unexpected("unsupported schema version " + std::to_string(schema_version));
    }
    return {};
}

std::expected<void, std::string> TrustedIdentityProjectionV2::validate(uint64_t now_ns) const {
    // Expiry is judged by the reader against the same instant; nothing here depends on it.
    (void)now_ns;
    if (schema_version != 2) {
        return std::unexpected("unsupported schema version " + std::to_string(schema_version));
    }
    // Both sets span every person, so one device key listed under two different people is refused
    // as a duplicate.
    std::set<PublicKey> roots;
    std::set<PublicKey> devices;
    for (size_t h = 0; h < humans.size(); ++h) {
        const auto& human = humans[h];
        const std::string where = "human " + std::to_string(h);
        if (!is_ed25519_point(human.root_public_key)) {
            return std::unexpected(where + ": root key is not an Ed25519 point");
        }
        if (!roots.insert(human.root_public_key).second) {
            return std::unexpected(where + ": duplicate root key");
        }
        if (!valid_display_name(trim_white_space(human.display_name))) {
            return std::unexpected(where + ": invalid display name");
        }
        for (size_t d = 0; d < human.devices.size(); ++d) {
            const DeviceCert& cert = human.devices[d].certificate;
            const std::string dev = where + " device " + std::to_string(d);
            // Checked before the signature, so a certificate from another person fails with this
            // message rather than with a signature error.
            if (cert.user_public_key != human.root_public_key) {
                return std::unexpected(dev + ": certificate is not issued by this person");
            }
            if (!is_ed25519_point(cert.device_public_key)) {
                return std::unexpected(dev + ": device key " + hex_prefix(cert.device_public_key) +
                                       " is not an Ed25519 point");
            }
            if (!devices.insert(cert.device_public_key).second) {
                return std::unexpected(dev + ": duplicate device key " +
                                       hex_prefix(cert.device_public_key));
            }
            if (!valid_display_name(trim_white_space(cert.device_label))) {
                return std::unexpected(dev + ": invalid device label");
            }
            // Strict comparison: expiry equal to issue time is accepted.
            if (cert.expires_at_ns && *cert.expires_at_ns < cert.issued_at_ns) {
                return std::unexpected(dev + ": certificate expires before it was issued");
            }
            // The signature check runs last, once every other check on this certificate has
            // passed.
            if (!cert.verify()) {
                return std::unexpected(dev + ": certificate signature does not verify");
            }
        }
    }
    return {};
}

} // namespace user_identity
