/*
 * GoogleTest cases for the curve-point check, the layout of a certificate's signed bytes, tamper
 * detection, the rejections made by `TrustedIdentityProjectionV2::validate`, and the rules for
 * trimming and display names. Seeds come from `seed`, which fills all 32 bytes with one value, so
 * each fill value always yields the same key pair. `signed_cert` returns a certificate signed by
 * the root seed that matches its user key. Negative cases change one field of a known-good value.
 */
#include <user_identity/ed25519.hpp>
#include <user_identity/identity_records.hpp>

#include <gtest/gtest.h>

using namespace user_identity;

namespace {

PrivateSeed seed(uint8_t fill) {
    PrivateSeed s{};
    s.fill(fill);
    return s;
}

// The listed head bytes overwrite the start of a key whose other bytes are all `fill`.
PublicKey key_from(std::initializer_list<uint8_t> head, uint8_t fill = 0) {
    PublicKey k{};
    k.fill(fill);
    std::copy(head.begin(), head.end(), k.begin());
    return k;
}

DeviceCert signed_cert(uint8_t root_fill, uint8_t device_fill) {
    DeviceCert cert;
    cert.user_public_key = *ed25519_public_key(seed(root_fill));
    cert.device_public_key = *ed25519_public_key(seed(device_fill));
    cert.device_label = "Laptop";
    cert.capabilities.can_act_as_host = true;
    cert.issued_at_ns = 1'700'000'000'000'000'000ULL;
    cert.expires_at_ns = 1'800'000'000'000'000'000ULL;
    EXPECT_TRUE(cert.sign_with(seed(root_fill)).has_value());
    return cert;
}

} // namespace

TEST(Ed25519Point, DecodesOnlyCurvePoints) {
    struct Case {
        const char* name;
        PublicKey key;
        bool on_curve;
    } cases[] = {
        {"all zero (y = 0)", key_from({}, 0), true},
        {"identity (y = 1)", key_from({1}), true},
        {"y = 2", key_from({2}), false},
        {"all sevens", key_from({}, 7), false},
        // y = 1 with the sign bit: x would be 0, which has no negative encoding.
        {"negative zero x", key_from({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}),
         false},
        // y = p (2^255 - 19) is not canonical.
        {"y = p", key_from({0xED}, 0xFF), false},
    };
    // Setting the last byte to 0x7F completes the little-endian encoding of p exactly (0xED,
    // thirty 0xFF bytes, 0x7F), with the sign bit clear.
    cases[5].key[31] = 0x7F;
    for (const auto& c : cases) {
        EXPECT_EQ(is_ed25519_point(c.key), c.on_curve) << c.name;
    }
    // Public keys derived from real seeds must always decode as points.
    for (uint8_t fill : {1, 2, 3, 200}) {
        EXPECT_TRUE(is_ed25519_point(*ed25519_public_key(seed(fill)))) << int(fill);
    }
}

TEST(DeviceCert, SignatureCoversEveryField) {
    const DeviceCert cert = signed_cert(11, 12);
    EXPECT_TRUE(cert.verify());

    // Each copy changes a single field; every copy must fail, showing that each field, and the
    // presence of an expiry, is covered by the signature.
    std::vector<DeviceCert> tampered(9, cert);
    tampered[0].signature[10] ^= 1;
    tampered[1].device_public_key = *ed25519_public_key(seed(13));
    tampered[2].device_label = "Laptoq";
    tampered[3].capabilities.can_read_all_workspaces = true;
    tampered[4].issued_at_ns += 1;
    tampered[5].expires_at_ns = std::nullopt;
    tampered[6].expires_at_ns = *cert.expires_at_ns + 1;
    tampered[7].user_public_key = *ed25519_public_key(seed(14));
    tampered[8].capabilities.can_act_as_host = false;
    for (size_t i = 0; i < tampered.size(); ++i) {
        EXPECT_FALSE(tampered[i].verify()) << "tampered field " << i;
    }
}

TEST(DeviceCert, SignedBytesStartWithTheTagAndFrameEachField) {
    DeviceCert cert;
    cert.device_label = "ab";
    const auto bytes = cert.signed_bytes();
    // Default keys and timestamps are zero and there is no expiry, so the last frame is a bare
    // 8-byte zero length.
    const size_t expected =
        (8 + kDeviceCertTag.size()) + (8 + 32) * 2 + (8 + 2) + (8 + 4) + (8 + 8) + 8;
    ASSERT_EQ(bytes.size(), expected);
    // With a big-endian length prefix, byte 7 is its low byte, which holds the whole tag length.
    EXPECT_EQ(bytes[7], kDeviceCertTag.size());
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 8 + kDeviceCertTag.size()),
              kDeviceCertTag);
    cert.expires_at_ns = 0;
    EXPECT_EQ(cert.signed_bytes().size(), expected + 8);
}

TEST(DeviceCert, SigningWithAnotherKeyIsRefused) {
    DeviceCert cert = signed_cert(21, 22);
    // Seed 23's public key is not the certificate's user key, so signing is refused.
    EXPECT_FALSE(cert.sign_with(seed(23)).has_value());
}

TEST(TrustedIdentityProjectionV2, ValidateChecksPeopleAndCertificates) {
    GovernedHumanIdentityV2 human{*ed25519_public_key(seed(31)), "Ada", {{signed_cert(31, 32)}}};
    TrustedIdentityProjectionV2 good{2, {human}};
    ASSERT_TRUE(good.validate(0).has_value()) << good.validate(0).error();

    struct Case {
        const char* name;
        void (*change)(TrustedIdentityProjectionV2&);
    } cases[] = {
        {"schema",
         [](auto& p) {
             p.schema_version = 1;
         }},
        {"off-curve root",
         [](auto& p) {
             p.humans[0].root_public_key.fill(7);
         }},
        {"duplicate root",
         [](auto& p) {
             p.humans.push_back(p.humans[0]);
         }},
        {"blank name",
         [](auto& p) {
             p.humans[0].display_name = " \t ";
         }},
        {"control in name",
         [](auto& p) {
             p.humans[0].display_name = "A\x01";
         }},
        {"long name",
         [](auto& p) {
             p.humans[0].display_name.assign(129, 'x');
         }},
        {"foreign cert",
         [](auto& p) {
             // The certificate is signed by seed 33, so its user key does not match this person's
             // root key.
             p.humans[0].devices[0] = {signed_cert(33, 34)};
         }},
        {"bad signature",
         [](auto& p) {
             p.humans[0].devices[0].certificate.signature[0] ^= 1;
         }},
        {"duplicate device",
         [](auto& p) {
             p.humans[0].devices.push_back(p.humans[0].devices[0]);
         }},
        {"expires before issue",
         [](auto& p) {
             auto& c = p.humans[0].devices[0].certificate;
             c.expires_at_ns = c.issued_at_ns - 1;
             // Re-signing with the right root key keeps the signature valid, so the rejection can
             // only come from the expiry check.
             ASSERT_TRUE(c.sign_with(seed(31)).has_value());
         }},
        {"off-curve device",
         [](auto& p) {
             auto& c = p.humans[0].devices[0].certificate;
             c.device_public_key = key_from({2});
             // Re-signed for the same reason, so the rejection can only come from the device-key
             // point check.
             ASSERT_TRUE(c.sign_with(seed(31)).has_value());
         }},
    };
    for (const auto& c : cases) {
        TrustedIdentityProjectionV2 copy = good;
        c.change(copy);
        // `now_ns` has no effect on `validate`, so 0 is enough here.
        EXPECT_FALSE(copy.validate(0).has_value()) << c.name;
    }
}

TEST(DisplayName, TrimsUnicodeWhiteSpaceAndBoundsBytes) {
    EXPECT_EQ(trim_white_space("  Ada \n"), "Ada");
    // The no-break space, the ideographic space and the paragraph separator are trimmed, while the
    // inner space stays.
    EXPECT_EQ(trim_white_space("\u00A0\u3000Bo b\u2029"), "Bo b");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_TRUE(valid_display_name(std::string(128, 'x')));
    EXPECT_FALSE(valid_display_name(std::string(129, 'x')));
    EXPECT_FALSE(valid_display_name(""));
    EXPECT_FALSE(valid_display_name("a\u0085b"));
    EXPECT_FALSE(valid_display_name("a\x7f"));
    // "ë" is a 2-byte sequence that decodes to U+00EB, outside both control ranges.
    EXPECT_TRUE(valid_display_name("Zoë"));
}
