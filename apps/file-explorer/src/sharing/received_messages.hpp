#pragma once
// The messages of the portal file service, which admits a share that someone else sent: the
// request we send (admit this link) and the replies it gives, in the compact encoding of the
// local services. The other directions exist for the stand-in services of the tests, which
// must speak exactly the same bytes.
#include "sharing/share_codec.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace file_explorer::sharing {

struct ReceivedShareRequest {
    struct Admit {
        std::string link; // a secret: never logged or shown
        bool operator==(const Admit&) const = default;
    };
    // Requests of the service that the window never sends; kept so that the variant indices
    // are the service's.
    struct Other {
        morv_base::Uuid first{};
        morv_base::Uuid second{};
        bool operator==(const Other&) const = default;
    };
    std::variant<Admit, Other, Other> value;
    bool operator==(const ReceivedShareRequest&) const = default;
};

// What the service recorded about an admitted share. The window uses only the location.
struct AdmissionRecord {
    morv_base::Uuid first{};
    morv_base::Uuid second{};
    uint8_t state = 0; // 0 or 1
    std::optional<uint64_t> number;
    std::optional<std::pair<uint8_t, uint64_t>> progress; // first value 0 to 5
    struct Location {
        std::string path; // as the service wrote it; checked before it is opened
        bool single_file = false;
        bool operator==(const Location&) const = default;
    };
    std::optional<Location> location;
    bool operator==(const AdmissionRecord&) const = default;
};

enum class ReceivedRefusalCode : uint8_t {
    UnsupportedVersion = 0,
    InvalidRequest = 1,
    InvalidLink = 2,
    Collision = 3,
    NotFound = 4,
    LimitReached = 5,
    FrameTooLarge = 6,
    Internal = 7,
};

// "UnsupportedVersion", "InvalidRequest", "InvalidLink", ... as the refusal is shown.
std::string_view received_refusal_name(ReceivedRefusalCode code);

struct ReceivedShareResponse {
    struct Admitted {
        bool flag = false;
        AdmissionRecord record;
        bool operator==(const Admitted&) const = default;
    };
    // An answer about a share that is not this admission.
    struct Other {
        AdmissionRecord record;
        bool operator==(const Other&) const = default;
    };
    struct Refused {
        ReceivedRefusalCode code = ReceivedRefusalCode::Internal;
        bool operator==(const Refused&) const = default;
    };
    std::variant<Admitted, Other, Refused> value;
    bool operator==(const ReceivedShareResponse&) const = default;
};

std::expected<void, std::string> encode(Encoder& out, const ReceivedShareRequest& request);
std::expected<void, std::string> encode(Encoder& out, const ReceivedShareResponse& response);
std::expected<ReceivedShareRequest, std::string> decode(Decoder& in,
                                                        std::type_identity<ReceivedShareRequest>);
std::expected<ReceivedShareResponse, std::string> decode(Decoder& in,
                                                         std::type_identity<ReceivedShareResponse>);

} // namespace file_explorer::sharing
