// Field-by-field encoding of the portal file service's messages; see received_messages.hpp.
#include "sharing/received_messages.hpp"

#include <fmt/format.h>

#include <iterator>

namespace file_explorer::sharing {

namespace {

// Indexed by the ReceivedRefusalCode value, so the order must match the enum: entry 3 is
// "Collision" because Collision = 3. Its size is also the bound that decode uses to accept a
// refusal code.
constexpr const char* kRefusalNames[] = {
    "UnsupportedVersion", "InvalidRequest", "InvalidLink",   "Collision",
    "NotFound",           "LimitReached",   "FrameTooLarge", "Internal",
};
constexpr uint64_t kRefusalCount = std::size(kRefusalNames);
// Highest progress kind a record may carry; decode_record refuses 6 and above.
constexpr uint32_t kMaxProgressKind = 5;

// Writes the fields in a fixed order, and each optional is written as a presence tag followed by
// its fields only when present. decode_record reads them back in the same order, so the two must
// change together. Only the location's text can fail here.
std::expected<void, std::string> encode_record(Encoder& out, const AdmissionRecord& record) {
    out.uuid(record.first);
    out.uuid(record.second);
    out.varint(record.state);
    out.option_tag(record.number.has_value());
    if (record.number) {
        out.varint(*record.number);
    }
    out.option_tag(record.progress.has_value());
    if (record.progress) {
        out.varint(record.progress->first);
        out.varint(record.progress->second);
    }
    out.option_tag(record.location.has_value());
    if (record.location) {
        if (auto written = out.text(record.location->path); !written) {
            return written;
        }
        out.boolean(record.location->single_file);
    }
    return {};
}

// Each SHARING_READ returns the decoder's error from here at the first short or malformed field,
// so a partly read record is never returned.
std::expected<AdmissionRecord, std::string> decode_record(Decoder& in) {
    AdmissionRecord record;
    SHARING_READ(record.first, in.uuid());
    SHARING_READ(record.second, in.uuid());
    uint32_t state = 0;
    SHARING_READ(state, in.u32());
    // Only states 0 and 1 are accepted. A state of 2 fails with "invalid admission state 2" before
    // the narrowing cast, so the cast never truncates.
    if (state > 1) {
        return std::unexpected(fmt::format("invalid admission state {}", state));
    }
    record.state = static_cast<uint8_t>(state);
    bool present = false;
    SHARING_READ(present, in.option_tag());
    if (present) {
        uint64_t number = 0;
        SHARING_READ(number, in.u64());
        record.number = number;
    }
    // present is reused, and each tag overwrites it, so the progress tag is read whether or not a
    // number was there.
    SHARING_READ(present, in.option_tag());
    if (present) {
        uint32_t kind = 0;
        uint64_t value = 0;
        SHARING_READ(kind, in.u32());
        // The kind is checked before its value is read, so a kind of 6 fails without consuming the
        // u64 that follows it.
        if (kind > kMaxProgressKind) {
            return std::unexpected(fmt::format("invalid admission progress kind {}", kind));
        }
        SHARING_READ(value, in.u64());
        record.progress = std::pair{static_cast<uint8_t>(kind), value};
    }
    SHARING_READ(present, in.option_tag());
    if (present) {
        AdmissionRecord::Location location;
        SHARING_READ(location.path, in.text());
        SHARING_READ(location.single_file, in.boolean());
        record.location = std::move(location);
    }
    return record;
}

} // namespace

// A code outside the table, which a cast from any uint8_t can produce, is shown as "Internal" and
// is never read past the table. For example, code 9 gives "Internal".
std::string_view received_refusal_name(ReceivedRefusalCode code) {
    const auto index = static_cast<size_t>(code);
    return index < kRefusalCount ? kRefusalNames[index] : "Internal";
}

// The variant index is written first. Index 0 carries the link text, while indices 1 and 2 hold
// the same Other type, so only the index tells them apart and both bodies are two UUIDs.
std::expected<void, std::string> encode(Encoder& out, const ReceivedShareRequest& request) {
    out.variant(static_cast<uint32_t>(request.value.index()));
    if (const auto* admit = std::get_if<0>(&request.value)) {
        return out.text(admit->link);
    }
    const auto& other =
        request.value.index() == 1 ? std::get<1>(request.value) : std::get<2>(request.value);
    out.uuid(other.first);
    out.uuid(other.second);
    return {};
}

// Indices 1 and 2 decode the same two UUIDs and are placed with emplace by index. Constructing the
// variant from an Other would be ambiguous between its two alternatives of that type. Indices 3
// and above are refused.
std::expected<ReceivedShareRequest, std::string> decode(Decoder& in,
                                                        std::type_identity<ReceivedShareRequest>) {
    uint32_t index = 0;
    SHARING_READ(index, in.variant());
    if (index == 0) {
        ReceivedShareRequest::Admit admit;
        SHARING_READ(admit.link, in.text());
        return ReceivedShareRequest{std::move(admit)};
    }
    if (index > 2) {
        return std::unexpected(fmt::format("invalid variant index {} for a file request", index));
    }
    ReceivedShareRequest::Other other;
    SHARING_READ(other.first, in.uuid());
    SHARING_READ(other.second, in.uuid());
    ReceivedShareRequest request;
    if (index == 1) {
        request.value.emplace<1>(other);
    } else {
        request.value.emplace<2>(other);
    }
    return request;
}

// Both replies that carry a record end with the same record layout. Anything that is neither
// Admitted nor Other is taken as Refused and written as its code alone.
std::expected<void, std::string> encode(Encoder& out, const ReceivedShareResponse& response) {
    out.variant(static_cast<uint32_t>(response.value.index()));
    if (const auto* admitted = std::get_if<ReceivedShareResponse::Admitted>(&response.value)) {
        out.boolean(admitted->flag);
        return encode_record(out, admitted->record);
    }
    if (const auto* other = std::get_if<ReceivedShareResponse::Other>(&response.value)) {
        return encode_record(out, other->record);
    }
    out.varint(static_cast<uint8_t>(std::get<ReceivedShareResponse::Refused>(response.value).code));
    return {};
}

std::expected<ReceivedShareResponse, std::string>
decode(Decoder& in, std::type_identity<ReceivedShareResponse>) {
    uint32_t index = 0;
    SHARING_READ(index, in.variant());
    switch (index) {
    case 0: {
        ReceivedShareResponse::Admitted admitted;
        SHARING_READ(admitted.flag, in.boolean());
        SHARING_READ(admitted.record, decode_record(in));
        return ReceivedShareResponse{std::move(admitted)};
    }
    case 1: {
        ReceivedShareResponse::Other other;
        SHARING_READ(other.record, decode_record(in));
        return ReceivedShareResponse{std::move(other)};
    }
    case 2: {
        uint32_t code = 0;
        SHARING_READ(code, in.u32());
        // Codes 0 to 7 map to the enum, and 8 or more is refused here, so the cast below and
        // received_refusal_name see only known values.
        if (code >= kRefusalCount) {
            return std::unexpected(fmt::format("invalid refusal code {}", code));
        }
        return ReceivedShareResponse{
            ReceivedShareResponse::Refused{static_cast<ReceivedRefusalCode>(code)}};
    }
    default:
        return std::unexpected(fmt::format("invalid variant index {} for a file reply", index));
    }
}

} // namespace file_explorer::sharing
