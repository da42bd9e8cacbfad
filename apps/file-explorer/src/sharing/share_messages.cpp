// Field-by-field encoding of the share service's messages; see share_messages.hpp.
#include "sharing/share_messages.hpp"

#include <fmt/format.h>

namespace file_explorer::sharing {
using folder::SharePermission;

namespace {

// Indexed by the ShareRefusalCode value, so the entries must stay in the enum's order, 0 to 5.
constexpr const char* kRefusalNames[] = {
    "UnsupportedVersion", "InvalidRequest", "RecordNotFound",
    "LimitReached",       "FrameTooLarge",  "Internal",
};
// Both refusal_code_name and the refusal decoding bound their index by this count, so the table's
// length sets how many codes are accepted.
constexpr uint64_t kRefusalCount = std::size(kRefusalNames);

// An option tag followed by the value as a varint, written only when the value is present;
// decode_optional_u64 reads the same shape back.
void encode_optional_u64(Encoder& out, const std::optional<uint64_t>& value) {
    out.option_tag(value.has_value());
    if (value) {
        out.varint(*value);
    }
}

std::expected<std::optional<uint64_t>, std::string> decode_optional_u64(Decoder& in) {
    bool present = false;
    SHARING_READ(present, in.option_tag());
    if (!present) {
        return std::nullopt;
    }
    uint64_t value = 0;
    SHARING_READ(value, in.u64());
    return value;
}

// A two-valued state travels as a varint that must be 0 or 1.
std::expected<uint8_t, std::string> decode_two_valued(Decoder& in, std::string_view what) {
    uint32_t value = 0;
    SHARING_READ(value, in.u32());
    // Any value above 1, such as 2, is refused with a message naming the field, for example
    // "invalid grant state 2".
    if (value > 1) {
        return std::unexpected(fmt::format("invalid {} {}", what, value));
    }
    return static_cast<uint8_t>(value);
}

} // namespace

std::string_view refusal_code_name(ShareRefusalCode code) {
    const auto index = static_cast<size_t>(code);
    // An index past the table falls back to "Internal" instead of reading beyond it.
    return index < kRefusalCount ? kRefusalNames[index] : "Internal";
}

// ---- Requests --------------------------------------------------------------------------------

std::expected<void, std::string> encode(Encoder& out, const ShareRequest& request) {
    // The variant index written first (0 grant, 1 link, 2 revoke) is the one the request decoder
    // switches on, and the fields after it must keep the same order on both sides.
    if (const auto* grant = std::get_if<ShareRequest::Grant>(&request.value)) {
        out.variant(0);
        out.uuid(grant->record_id);
        out.fixed(grant->person);
        // The recipient count comes before the keys, so the decoder knows how many 32-byte keys
        // follow.
        out.varint(grant->recipients.size());
        for (const auto& key : grant->recipients) {
            out.fixed(key);
        }
        out.u8(static_cast<uint8_t>(grant->permission));
        encode_optional_u64(out, grant->expires_at_ms);
    } else if (const auto* link = std::get_if<ShareRequest::Link>(&request.value)) {
        out.variant(1);
        out.uuid(link->record_id);
        out.u8(static_cast<uint8_t>(link->permission));
        out.varint(link->expires_at_ms);
        // A link without max_uses is written as an absent option; build_options_request always
        // sets it for links.
        out.option_tag(link->max_uses.has_value());
        if (link->max_uses) {
            out.varint(*link->max_uses);
        }
    } else {
        out.variant(2);
        out.uuid(std::get<ShareRequest::Revoke>(request.value).grant_id);
    }
    return {};
}

std::expected<ShareRequest, std::string> decode(Decoder& in, std::type_identity<ShareRequest>) {
    uint32_t index = 0;
    SHARING_READ(index, in.variant());
    switch (index) {
    case 0: {
        ShareRequest::Grant grant;
        SHARING_READ(grant.record_id, in.uuid());
        SHARING_READ(grant.person, in.fixed<32>());
        size_t count = 0;
        SHARING_READ(count, in.count(32));
        for (size_t i = 0; i < count; ++i) {
            Key32 key{};
            SHARING_READ(key, in.fixed<32>());
            grant.recipients.push_back(key);
        }
        uint8_t permission = 0;
        SHARING_READ(permission, in.u8());
        grant.permission = static_cast<SharePermission>(permission);
        SHARING_READ(grant.expires_at_ms, decode_optional_u64(in));
        return ShareRequest{std::move(grant)};
    }
    case 1: {
        ShareRequest::Link link;
        SHARING_READ(link.record_id, in.uuid());
        uint8_t permission = 0;
        SHARING_READ(permission, in.u8());
        link.permission = static_cast<SharePermission>(permission);
        SHARING_READ(link.expires_at_ms, in.u64());
        bool bounded = false;
        SHARING_READ(bounded, in.option_tag());
        // The option tag tells whether a use limit follows; when it is absent, max_uses stays
        // empty.
        if (bounded) {
            uint32_t uses = 0;
            SHARING_READ(uses, in.u32());
            link.max_uses = uses;
        }
        return ShareRequest{link};
    }
    case 2: {
        ShareRequest::Revoke revoke;
        SHARING_READ(revoke.grant_id, in.uuid());
        return ShareRequest{revoke};
    }
    default:
        return std::unexpected(fmt::format("invalid variant index {} for a share request", index));
    }
}

// ---- Replies ---------------------------------------------------------------------------------

std::expected<void, std::string> encode(Encoder& out, const ShareResponse& response) {
    if (const auto* granted = std::get_if<ShareResponse::Granted>(&response.value)) {
        out.variant(0);
        // The three ids are written back to back with no count, because the array always holds
        // three; the decoder reads exactly three.
        for (const auto& id : granted->ids) {
            out.uuid(id);
        }
        out.fixed(granted->recipient);
        out.varint(granted->state);
        encode_optional_u64(out, granted->time_ms);
        out.fixed(granted->second_key);
        // The delivery flag travels as a varint of 0 or 1, which decode_two_valued checks on the
        // way back.
        out.varint(granted->delivered ? 1 : 0);
    } else if (const auto* link = std::get_if<ShareResponse::Link>(&response.value)) {
        out.variant(1);
        // A link reply returns the text encoder's result directly, so a failure to write the URL
        // reaches the caller instead of the empty success below.
        return out.text(link->url);
    } else if (const auto* revoked = std::get_if<ShareResponse::Revoked>(&response.value)) {
        out.variant(2);
        out.uuid(revoked->grant_id);
        out.boolean(revoked->revoked);
    } else {
        out.variant(3);
        // The refusal code is written as its numeric value; the decoder refuses any value of
        // kRefusalCount or more.
        out.varint(static_cast<uint8_t>(std::get<ShareResponse::Refused>(response.value).code));
    }
    return {};
}

std::expected<ShareResponse, std::string> decode(Decoder& in, std::type_identity<ShareResponse>) {
    uint32_t index = 0;
    SHARING_READ(index, in.variant());
    switch (index) {
    case 0: {
        ShareResponse::Granted granted;
        for (auto& id : granted.ids) {
            SHARING_READ(id, in.uuid());
        }
        SHARING_READ(granted.recipient, in.fixed<32>());
        // State and delivery must each be 0 or 1; any other value makes the whole reply fail to
        // decode.
        SHARING_READ(granted.state, decode_two_valued(in, "grant state"));
        SHARING_READ(granted.time_ms, decode_optional_u64(in));
        SHARING_READ(granted.second_key, in.fixed<32>());
        uint8_t delivery = 0;
        SHARING_READ(delivery, decode_two_valued(in, "delivery state"));
        granted.delivered = delivery == 1;
        return ShareResponse{granted};
    }
    case 1: {
        ShareResponse::Link link;
        SHARING_READ(link.url, in.text());
        return ShareResponse{std::move(link)};
    }
    case 2: {
        ShareResponse::Revoked revoked;
        SHARING_READ(revoked.grant_id, in.uuid());
        SHARING_READ(revoked.revoked, in.boolean());
        return ShareResponse{revoked};
    }
    case 3: {
        uint32_t code = 0;
        SHARING_READ(code, in.u32());
        // With six names, codes 0 to 5 are accepted and 6 or more is an error, so the cast below
        // always yields a named enumerator.
        if (code >= kRefusalCount) {
            return std::unexpected(fmt::format("invalid refusal code {}", code));
        }
        return ShareResponse{ShareResponse::Refused{static_cast<ShareRefusalCode>(code)}};
    }
    default:
        return std::unexpected(fmt::format("invalid variant index {} for a share reply", index));
    }
}

} // namespace file_explorer::sharing
