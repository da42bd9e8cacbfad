// Reading the trusted-identity file with the strict record reader.
#include "identities/identities.hpp"

#include <morv_base/strict_json.hpp>

namespace file_explorer::identities {
namespace {

namespace json = morv_base::json;
namespace uid = user_identity;

// Rejects an array whose length differs from the signature type's element count with a message
// naming that count, so 63 items gives "expected 64-byte signature, got 63"; any other value, or
// an array of the right length, is left to read_bytes<64> to decode.
json::Result<uid::Signature> read_signature(const json::Value& v) {
    const json::Array* items = v.as_array();
    if (items != nullptr && items->size() != std::tuple_size_v<uid::Signature>) {
        return json::fail("expected 64-byte signature, got " + std::to_string(items->size()));
    }
    return json::read_bytes<64>(v);
}

// All four capability flags are required booleans; the first field error from read_record is
// passed up unchanged and the partly filled caps is discarded.
json::Result<uid::DeviceCapabilities> read_capabilities(const json::Value& v) {
    uid::DeviceCapabilities caps;
    if (auto r = json::read_record(
            v,
            {json::required_field("can_own_workspaces", caps.can_own_workspaces, json::read_bool),
             json::required_field("can_admit_devices", caps.can_admit_devices, json::read_bool),
             json::required_field("can_act_as_host", caps.can_act_as_host, json::read_bool),
             json::required_field("can_read_all_workspaces", caps.can_read_all_workspaces,
                                  json::read_bool)});
        !r) {
        return std::unexpected(r.error());
    }
    return caps;
}

// Reads each certificate field into cert, recursing into read_capabilities and read_signature;
// expires_at_ns alone is optional, so a certificate without an expiry still parses.
json::Result<uid::DeviceCert> read_certificate(const json::Value& v) {
    uid::DeviceCert cert;
    if (auto r = json::read_record(
            v, {json::required_field("user_public_key", cert.user_public_key, json::read_bytes<32>),
                json::required_field("device_public_key", cert.device_public_key,
                                     json::read_bytes<32>),
                json::required_field("device_label", cert.device_label, json::read_text),
                json::required_field("capabilities", cert.capabilities, read_capabilities),
                json::required_field("issued_at_ns", cert.issued_at_ns, json::read_u64),
                json::optional_field("expires_at_ns", cert.expires_at_ns, json::read_u64),
                json::required_field("signature", cert.signature, read_signature)});
        !r) {
        return std::unexpected(r.error());
    }
    return cert;
}

// A device record holds only its certificate, and a bad certificate's error is returned as
// read_record reports it.
json::Result<uid::GovernedDeviceIdentityV2> read_device(const json::Value& v) {
    uid::GovernedDeviceIdentityV2 device;
    if (auto r = json::read_record(
            v, {json::required_field("certificate", device.certificate, read_certificate)});
        !r) {
        return std::unexpected(r.error());
    }
    return device;
}

// Version 1 humans carry just a root key and a display name, with no device list.
json::Result<uid::GovernedHumanIdentityV1> read_human_v1(const json::Value& v) {
    uid::GovernedHumanIdentityV1 human;
    if (auto r = json::read_record(
            v,
            {json::required_field("root_public_key", human.root_public_key, json::read_bytes<32>),
             json::required_field("display_name", human.display_name, json::read_text)});
        !r) {
        return std::unexpected(r.error());
    }
    return human;
}

// Version 2 adds the required devices list, each entry read by read_device; a failure reported
// through list_of fails the whole human.
json::Result<uid::GovernedHumanIdentityV2> read_human_v2(const json::Value& v) {
    uid::GovernedHumanIdentityV2 human;
    if (auto r = json::read_record(
            v,
            {json::required_field("root_public_key", human.root_public_key, json::read_bytes<32>),
             json::required_field("display_name", human.display_name, json::read_text),
             json::required_field("devices", human.devices, json::list_of(read_device))});
        !r) {
        return std::unexpected(r.error());
    }
    return human;
}

// Shared by both schema versions: Projection picks the record type and read_human the per-human
// reader, so schema_version is read again here as a required field even though schema_version_of
// already looked at it.
template <class Projection, class HumanReader>
json::Result<Projection> read_projection(const json::Value& v, HumanReader read_human) {
    Projection projection;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", projection.schema_version, json::read_u16),
                json::required_field("humans", projection.humans, json::list_of(read_human))});
        !r) {
        return std::unexpected(r.error());
    }
    return projection;
}

// The schema version wherever the record form puts it: the member of an object, or the first
// element of the array form.
std::optional<uint16_t> schema_version_of(const json::Value& doc) {
    // For an object this is the named member; for the array form the first element below overrides
    // it, and an empty array keeps whatever find returned.
    const json::Value* version = doc.find("schema_version");
    if (const json::Array* items = doc.as_array(); items != nullptr && !items->empty()) {
        version = &items->front();
    }
    if (version == nullptr) {
        return std::nullopt;
    }
    // A version that is present but not a u16 gives nullopt, which parse reports as an unsupported
    // schema rather than as invalid.
    auto read = json::read_u16(*version);
    return read ? std::optional<uint16_t>(*read) : std::nullopt;
}

std::string invalid(const json::Error& error) {
    return "Identity directory is invalid: " + error.message;
}

} // namespace

// Parses once, picks the reader by the detected version and converts the projection; now_ns is
// passed on only for version 2. For example a document with schema_version 3, or none at all, gets
// the unsupported-schema message without any record being read.
std::expected<IdentityDirectory, std::string> IdentityDirectory::parse(std::string_view text,
                                                                       uint64_t now_ns) {
    auto doc = json::parse(text);
    if (!doc) {
        return std::unexpected(invalid(doc.error()));
    }
    const std::optional<uint16_t> version = schema_version_of(*doc);
    // Comparing the optional with 1 is false for nullopt, so a missing version falls through both
    // branches.
    if (version == 1) {
        auto projection = read_projection<uid::TrustedIdentityProjectionV1>(*doc, read_human_v1);
        if (!projection) {
            return std::unexpected(invalid(projection.error()));
        }
        return from_v1(*projection);
    }
    if (version == 2) {
        auto projection = read_projection<uid::TrustedIdentityProjectionV2>(*doc, read_human_v2);
        if (!projection) {
            return std::unexpected(invalid(projection.error()));
        }
        return from_v2(*projection, now_ns);
    }
    return std::unexpected(std::string("Identity directory has an unsupported schema"));
}

} // namespace file_explorer::identities
