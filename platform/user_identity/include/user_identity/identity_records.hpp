#pragma once
// The trusted-identity records the suite publishes: people (by their Ed25519 root key) with a
// display name and, from schema 2 on, the devices their root key has certified.
//
// Device certificate signature
// ----------------------------
// A certificate is signed by the person's root key (pure Ed25519) over these bytes:
//
//   frame("morv.user-identity.device-cert.v1")      domain-separation tag (ASCII)
//   frame(user_public_key)                          32 bytes
//   frame(device_public_key)                        32 bytes
//   frame(device_label)                             UTF-8 bytes as stored
//   frame(capabilities)                             4 bytes, 0 or 1 each, in the order
//                                                   own, admit, host, read-all
//   frame(issued_at_ns)                             8 bytes, big-endian
//   frame(expires_at_ns)                            8 bytes big-endian, or empty when the
//                                                   certificate does not expire
//
// where frame(x) is the length of x as a big-endian unsigned 64-bit number followed by x.
// Every field is framed, so no two different certificates share their signed bytes, and a
// signature made for another purpose (another tag) never verifies as a certificate.
#include <user_identity/ed25519.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace user_identity {

inline constexpr std::string_view kDeviceCertTag = "morv.user-identity.device-cert.v1";
inline constexpr size_t kMaxDisplayNameBytes = 128;

struct DeviceCapabilities {
    bool can_own_workspaces = false;
    bool can_admit_devices = false;
    bool can_act_as_host = false;
    bool can_read_all_workspaces = false;
    bool operator==(const DeviceCapabilities&) const = default;
};

struct DeviceCert {
    PublicKey user_public_key{};
    PublicKey device_public_key{};
    std::string device_label;
    DeviceCapabilities capabilities;
    uint64_t issued_at_ns = 0;
    std::optional<uint64_t> expires_at_ns;
    Signature signature{};

    bool operator==(const DeviceCert&) const = default;

    // The bytes that the root key signs (see the top of this header).
    std::vector<uint8_t> signed_bytes() const;
    // True when `signature` verifies over `signed_bytes` with `user_public_key`.
    bool verify() const;
    // Fills `signature` by signing with the root key's private seed; the seed's public key
    // must be `user_public_key`.
    std::expected<void, std::string> sign_with(const PrivateSeed& root_seed);
    // True when the certificate has an expiry at or before `now_ns`.
    bool expired_at(uint64_t now_ns) const {
        return expires_at_ns.has_value() && *expires_at_ns <= now_ns;
    }
};

struct GovernedDeviceIdentityV2 {
    DeviceCert certificate;
    bool operator==(const GovernedDeviceIdentityV2&) const = default;
};

struct GovernedHumanIdentityV1 {
    PublicKey root_public_key{};
    std::string display_name;
    bool operator==(const GovernedHumanIdentityV1&) const = default;
};

struct GovernedHumanIdentityV2 {
    PublicKey root_public_key{};
    std::string display_name;
    std::vector<GovernedDeviceIdentityV2> devices;
    bool operator==(const GovernedHumanIdentityV2&) const = default;
};

struct TrustedIdentityProjectionV1 {
    uint16_t schema_version = 1;
    std::vector<GovernedHumanIdentityV1> humans;

    // Checks the schema version. The per-person checks of schema 1 (root key on the curve,
    // no duplicate, display name) are made by the reader, which reports each with its own text.
    std::expected<void, std::string> validate() const;
};

struct TrustedIdentityProjectionV2 {
    uint16_t schema_version = 2;
    std::vector<GovernedHumanIdentityV2> humans;

    // Checks the schema version and every person and certificate: root keys and device keys
    // are curve points, no root key and no device key appears twice, display names and device
    // labels are valid (see `valid_display_name`), every certificate names its person's root
    // key, does not expire before it was issued, and carries a signature of that root key.
    // Expiry against `now_ns` is not a failure: the reader leaves expired devices out.
    std::expected<void, std::string> validate(uint64_t now_ns) const;
};

// Strips Unicode white space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);
// A name after trimming: 1 to 128 bytes of UTF-8 without a control character (U+0000 to
// U+001F, U+007F to U+009F).
bool valid_display_name(std::string_view trimmed);

} // namespace user_identity
