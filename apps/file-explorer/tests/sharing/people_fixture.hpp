/*
 * Builds the trusted-identities JSON for the sharing tests out of people made from fixed seeds. A
 * key is the Ed25519 public key of a seed filled with one byte value, so the same fill always
 * gives the same key, and each device's certificate is really signed with its person's seed.
 * identities_json joins each person's record, whose devices array is built by device_json for each
 * device.
 */
#pragma once
// A trusted-identities file for the sharing tests: people made from fixed seeds, each with a
// name and any number of certified devices (real signed certificates without expiry), as the
// JSON text the suite publishes.
#include <user_identity/ed25519.hpp>
#include <user_identity/identity_records.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace share_test {

namespace uid = user_identity;

inline uid::PrivateSeed seed(uint8_t fill) {
    uid::PrivateSeed s{};
    s.fill(fill);
    return s;
}

// Gives both a person's root key and each device's key, so the same fill gives the same key in
// either role.
inline std::array<uint8_t, 32> person_key(uint8_t fill) {
    return *uid::ed25519_public_key(seed(fill));
}

// Writes the bytes as a JSON array of decimal numbers, e.g. bytes 1 and 255 as [1,255].
template <size_t N> std::string json_bytes(const std::array<uint8_t, N>& bytes) {
    std::string out = "[";
    for (size_t i = 0; i < N; ++i) {
        out += (i ? "," : "") + std::to_string(bytes[i]);
    }
    return out + "]";
}

struct Person {
    // The fill byte for the person's seed.
    uint8_t seed = 1;
    std::string name;
    // Each device: its seed and label.
    std::vector<std::pair<uint8_t, std::string>> devices;
};

// The certificate is signed before its fields are written out, so the JSON can carry a real
// signature; the capabilities in the text repeat what is set here, with can_act_as_host the only
// true one.
inline std::string device_json(uint8_t root, uint8_t device, const std::string& label) {
    uid::DeviceCert cert;
    cert.user_public_key = person_key(root);
    cert.device_public_key = person_key(device);
    cert.device_label = label;
    cert.capabilities.can_act_as_host = true;
    cert.issued_at_ns = 1'700'000'000'000'000'000ULL;
    // A failed signing fails the test, but the JSON is still returned.
    EXPECT_TRUE(cert.sign_with(seed(root)).has_value());
    return R"({"certificate":{"user_public_key":)" + json_bytes(cert.user_public_key) +
           R"(,"device_public_key":)" + json_bytes(cert.device_public_key) +
           R"(,"device_label":")" + label +
           R"(","capabilities":{"can_own_workspaces":false,"can_admit_devices":false,)" +
           R"("can_act_as_host":true,"can_read_all_workspaces":false},"issued_at_ns":)" +
           std::to_string(cert.issued_at_ns) + R"(,"signature":)" + json_bytes(cert.signature) +
           "}}";
}

// Joins people with commas, each with its root key, display name and devices array, under
// schema_version 2.
inline std::string identities_json(const std::vector<Person>& people) {
    std::string humans;
    for (const auto& p : people) {
        std::string devices;
        for (const auto& [device, label] : p.devices) {
            devices += (devices.empty() ? "" : ",") + device_json(p.seed, device, label);
        }
        humans += (humans.empty() ? "" : ",") + std::string(R"({"root_public_key":)") +
                  json_bytes(person_key(p.seed)) + R"(,"display_name":")" + p.name +
                  R"(","devices":[)" + devices + "]}";
    }
    return R"({"schema_version":2,"humans":[)" + humans + "]}";
}

} // namespace share_test
