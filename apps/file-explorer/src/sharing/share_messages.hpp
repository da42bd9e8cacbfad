#pragma once
// The messages of the share service: the requests we send (grant to people, create a link,
// revoke a grant) and the replies it gives, with their compact encoding in both directions.
// The window only sends requests and reads replies; the other directions exist for the local
// stand-in services of tests and benchmarks, which must speak exactly the same bytes.
#include "folder/share_options.hpp"
#include "sharing/share_codec.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace file_explorer::sharing {

struct ShareRequest {
    struct Grant {
        morv_base::Uuid record_id{};
        Key32 person{};
        std::vector<Key32> recipients;
        folder::SharePermission permission = folder::SharePermission::View;
        std::optional<uint64_t> expires_at_ms;
        bool operator==(const Grant&) const = default;
    };
    struct Link {
        morv_base::Uuid record_id{};
        folder::SharePermission permission = folder::SharePermission::View;
        uint64_t expires_at_ms = 0;
        std::optional<uint32_t> max_uses;
        bool operator==(const Link&) const = default;
    };
    struct Revoke {
        morv_base::Uuid grant_id{};
        bool operator==(const Revoke&) const = default;
    };
    std::variant<Grant, Link, Revoke> value;
    bool operator==(const ShareRequest&) const = default;
};

enum class ShareRefusalCode : uint8_t {
    UnsupportedVersion = 0,
    InvalidRequest = 1,
    RecordNotFound = 2,
    LimitReached = 3,
    FrameTooLarge = 4,
    Internal = 5,
};

// "UnsupportedVersion", "InvalidRequest", ... as the refusal is shown to the user.
std::string_view refusal_code_name(ShareRefusalCode code);

struct ShareResponse {
    struct Granted {
        // Fields the window reads and ignores: the service's own ids, state and times.
        std::array<morv_base::Uuid, 3> ids{};
        Key32 recipient{}; // the person the grant is for
        uint8_t state = 0; // 0 or 1
        std::optional<uint64_t> time_ms;
        Key32 second_key{};
        bool delivered = false; // false: delivery is pending
        bool operator==(const Granted&) const = default;
    };
    struct Link {
        std::string url; // a secret: never logged or shown, only copied to the clipboard
        bool operator==(const Link&) const = default;
    };
    struct Revoked {
        morv_base::Uuid grant_id{};
        bool revoked = false; // false: the grant was already inactive
        bool operator==(const Revoked&) const = default;
    };
    struct Refused {
        ShareRefusalCode code = ShareRefusalCode::Internal;
        bool operator==(const Refused&) const = default;
    };
    std::variant<Granted, Link, Revoked, Refused> value;
    bool operator==(const ShareResponse&) const = default;
};

std::expected<void, std::string> encode(Encoder& out, const ShareRequest& request);
std::expected<void, std::string> encode(Encoder& out, const ShareResponse& response);
std::expected<ShareRequest, std::string> decode(Decoder& in, std::type_identity<ShareRequest>);
std::expected<ShareResponse, std::string> decode(Decoder& in, std::type_identity<ShareResponse>);

} // namespace file_explorer::sharing
