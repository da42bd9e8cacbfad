#pragma once
// The messages that the toolkit host carries between a window and the suite's nearby-send
// host. A window sends kind 11 (an application's request with its id) and receives kind 17
// (the reply to one request id: a delivery error, or the host's response); every other kind
// is not meant for the window and is passed through untouched for it to ignore.
//
// On the wire (between the host stand-in and the suite's host) a message is one frame: a
// 4-byte big-endian length and a body of 1 to 131,072 bytes in a compact binary form
// (varints, length-prefixed UTF-8 texts, raw 16-byte ids). The decoder reads what another
// process wrote: counts are checked against the bytes left before anything is built, and
// nothing is reserved from a count.
#include <runtime_collab/nearby_status.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace runtime_collab {

inline constexpr uint32_t kNearbyRequestKind = 11;
inline constexpr uint32_t kNearbyReplyKind = 17;
inline constexpr size_t kMaxHostMessageBody = 131'072;

// What a window asks of the host; the variant index is the request's tag.
struct NearbyRequest {
    struct Status {
        bool operator==(const Status&) const = default;
    };
    struct Send {
        NearbyId device{};
        std::string path; // UTF-8 text of the file's absolute path
        bool operator==(const Send&) const = default;
    };
    struct Decide {
        std::optional<NearbyId> destination; // accept into it; none: decline
        bool remember = false;
        NearbyId transfer{};
        bool operator==(const Decide&) const = default;
    };
    struct Cancel {
        NearbyId transfer{};
        bool operator==(const Cancel&) const = default;
    };
    struct Retry {
        NearbyId transfer{};
        bool operator==(const Retry&) const = default;
    };
    std::variant<Status, Send, Decide, Cancel, Retry> value;
    bool operator==(const NearbyRequest&) const = default;
};

struct NearbyResponse {
    struct Status {
        NearbyTransferStatus snapshot;
        bool operator==(const Status&) const = default;
    };
    struct Queued {
        bool operator==(const Queued&) const = default;
    };
    struct Accepted {
        bool operator==(const Accepted&) const = default;
    };
    struct Rejected {
        std::string reason;
        bool operator==(const Rejected&) const = default;
    };
    std::variant<Status, Queued, Accepted, Rejected> value;
    bool operator==(const NearbyResponse&) const = default;
};

// Kind 11.
struct NearbyRequestMessage {
    std::string app_id;
    NearbyRequest request;
    uint64_t request_id = 0;
    bool operator==(const NearbyRequestMessage&) const = default;
};

// The host could not deliver a request (no host, a broken connection, ...).
struct DeliveryError {
    std::string text;
    bool operator==(const DeliveryError&) const = default;
};

// Kind 17.
struct NearbyReplyMessage {
    uint64_t request_id = 0;
    std::variant<DeliveryError, NearbyResponse> result;
    bool operator==(const NearbyReplyMessage&) const = default;
};

// Any other kind: carried, never read.
struct OtherHostMessage {
    uint32_t kind = 0;
    bool operator==(const OtherHostMessage&) const = default;
};

struct HostMessage {
    std::variant<NearbyRequestMessage, NearbyReplyMessage, OtherHostMessage> value;
    uint32_t kind() const;
    bool operator==(const HostMessage&) const = default;
};

// The body of a message. Fails for texts that are not UTF-8 and for a body too large to send.
std::expected<std::string, std::string> encode_host_message(const HostMessage& message);
// The message in a body; every byte must be used (an unknown kind takes the rest).
std::expected<HostMessage, std::string> decode_host_message(std::string_view body);

} // namespace runtime_collab
