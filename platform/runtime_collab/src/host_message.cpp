// Host messages in their compact binary form; see host_message.hpp.
#include <runtime_collab/host_message.hpp>

#include <morv_base/compact_codec.hpp>

#include <fmt/format.h>

#include <limits>

namespace runtime_collab {

namespace {

using morv_base::compact::Decoder;
using morv_base::compact::Encoder;
using Status = std::expected<void, std::string>;

// Smallest encodings, for checking element counts against the bytes left.
constexpr size_t kMinDevice = 16 + 1 + 1;
// An id plus the one-byte length of an empty label.
constexpr size_t kMinDestination = 16 + 1;
// Twenty-two bytes: the 16-byte id, two one-byte lengths of empty texts, two one-byte varints for
// the byte counts, the state byte and the pending flag.
constexpr size_t kMinTransfer = 16 + 1 + 1 + 1 + 1 + 1 + 1;

// Propagates the error of an expected value out of the enclosing function.
#define RC_TRY(var, expr)                                                                          \
    auto var = (expr);                                                                             \
    if (!var) {                                                                                    \
        return std::unexpected(std::move(var.error()));                                            \
    }

// Kinds and tags are 32-bit numbers in a varint of up to ten bytes, as the host has always
// accepted them.
std::expected<uint32_t, std::string> read_u32(Decoder& in) {
    // The value is read as a full 64-bit varint and then narrowed by checking, so 2^32 is refused
    // rather than wrapping to 0.
    RC_TRY(value, in.u64());
    if (*value > std::numeric_limits<uint32_t>::max()) {
        return std::unexpected(std::string("u32 varint is out of range"));
    }
    return static_cast<uint32_t>(*value);
}

// Writes three counted lists in the order devices, destinations, transfers, with each element's
// fields in the order read_snapshot reads them; the two must change together. A text that fails to
// encode stops the write, and encode_host_message returns that error instead of the partial bytes.
Status write_snapshot(Encoder& out, const NearbyTransferStatus& s) {
    out.varint(s.devices.size());
    for (const auto& d : s.devices) {
        out.fixed(d.id);
        RC_TRY(name, out.text(d.name));
        out.boolean(d.available);
    }
    out.varint(s.destinations.size());
    for (const auto& d : s.destinations) {
        out.fixed(d.id);
        RC_TRY(label, out.text(d.label));
    }
    out.varint(s.transfers.size());
    for (const auto& t : s.transfers) {
        out.fixed(t.id);
        RC_TRY(file, out.text(t.file_name));
        RC_TRY(device, out.text(t.device_name));
        out.varint(t.total_bytes);
        out.varint(t.done_bytes);
        out.u8(t.state);
        out.boolean(t.decision_pending);
    }
    return {};
}

std::expected<NearbyTransferStatus, std::string> read_snapshot(Decoder& in) {
    NearbyTransferStatus s;
    // The count is refused when the bytes left could not hold that many smallest devices: with 100
    // bytes left, at most 100 / 18 = 5 devices pass, before any element is built.
    RC_TRY(devices, in.count(kMinDevice));
    for (size_t i = 0; i < *devices; ++i) {
        NearbyDevice d;
        RC_TRY(id, in.fixed<16>());
        RC_TRY(name, in.text());
        RC_TRY(available, in.boolean());
        d.id = *id;
        d.name = std::move(*name);
        d.available = *available;
        s.devices.push_back(std::move(d));
    }
    RC_TRY(destinations, in.count(kMinDestination));
    for (size_t i = 0; i < *destinations; ++i) {
        RC_TRY(id, in.fixed<16>());
        RC_TRY(label, in.text());
        s.destinations.push_back({*id, std::move(*label)});
    }
    RC_TRY(transfers, in.count(kMinTransfer));
    for (size_t i = 0; i < *transfers; ++i) {
        NearbyTransfer t;
        RC_TRY(id, in.fixed<16>());
        RC_TRY(file, in.text());
        RC_TRY(device, in.text());
        RC_TRY(total, in.u64());
        RC_TRY(done, in.u64());
        RC_TRY(state, in.u8());
        RC_TRY(pending, in.boolean());
        // The state is checked only after the whole transfer is read; 0 to kLast (6) pass, and
        // anything higher fails the entire snapshot.
        if (*state > transfer_state::kLast) {
            return std::unexpected(fmt::format("a transfer is in the unknown state {}", *state));
        }
        t.id = *id;
        t.file_name = std::move(*file);
        t.device_name = std::move(*device);
        t.total_bytes = *total;
        t.done_bytes = *done;
        t.state = *state;
        t.decision_pending = *pending;
        s.transfers.push_back(std::move(t));
    }
    return s;
}

// The tag is the alternative's index in NearbyRequest's variant, so read_request's cases 0 to 4
// rely on the order Status, Send, Decide, Cancel, Retry; Status writes nothing after its tag.
Status write_request(Encoder& out, const NearbyRequest& request) {
    out.varint(request.value.index());
    if (const auto* send = std::get_if<NearbyRequest::Send>(&request.value)) {
        out.fixed(send->device);
        return out.text(send->path);
    }
    if (const auto* decide = std::get_if<NearbyRequest::Decide>(&request.value)) {
        // The optional destination is a presence flag followed by the id only when present;
        // read_request reads the flag first in the same way.
        out.boolean(decide->destination.has_value());
        if (decide->destination) {
            out.fixed(*decide->destination);
        }
        out.boolean(decide->remember);
        out.fixed(decide->transfer);
    } else if (const auto* cancel = std::get_if<NearbyRequest::Cancel>(&request.value)) {
        out.fixed(cancel->transfer);
    } else if (const auto* retry = std::get_if<NearbyRequest::Retry>(&request.value)) {
        out.fixed(retry->transfer);
    }
    return {};
}

std::expected<NearbyRequest, std::string> read_request(Decoder& in) {
    // A tag wider than 32 bits already fails in read_u32, before the switch.
    RC_TRY(tag, read_u32(in));
    switch (*tag) {
    case 0:
        return NearbyRequest{NearbyRequest::Status{}};
    case 1: {
        RC_TRY(device, in.fixed<16>());
        RC_TRY(path, in.text());
        return NearbyRequest{NearbyRequest::Send{*device, std::move(*path)}};
    }
    case 2: {
        NearbyRequest::Decide decide;
        RC_TRY(has_destination, in.boolean());
        if (*has_destination) {
            RC_TRY(destination, in.fixed<16>());
            decide.destination = *destination;
        }
        RC_TRY(remember, in.boolean());
        RC_TRY(transfer, in.fixed<16>());
        decide.remember = *remember;
        decide.transfer = *transfer;
        return NearbyRequest{decide};
    }
    case 3: {
        RC_TRY(transfer, in.fixed<16>());
        return NearbyRequest{NearbyRequest::Cancel{*transfer}};
    }
    case 4: {
        RC_TRY(transfer, in.fixed<16>());
        return NearbyRequest{NearbyRequest::Retry{*transfer}};
    }
    default:
        return std::unexpected(fmt::format("unknown request tag {}", *tag));
    }
}

// Same index scheme as requests: 0 Status followed by its snapshot, 1 Queued and 2 Accepted with
// nothing more, 3 Rejected followed by its reason.
Status write_response(Encoder& out, const NearbyResponse& response) {
    out.varint(response.value.index());
    if (const auto* status = std::get_if<NearbyResponse::Status>(&response.value)) {
        return write_snapshot(out, status->snapshot);
    }
    if (const auto* rejected = std::get_if<NearbyResponse::Rejected>(&response.value)) {
        return out.text(rejected->reason);
    }
    return {};
}

std::expected<NearbyResponse, std::string> read_response(Decoder& in) {
    RC_TRY(tag, read_u32(in));
    switch (*tag) {
    case 0: {
        RC_TRY(snapshot, read_snapshot(in));
        return NearbyResponse{NearbyResponse::Status{std::move(*snapshot)}};
    }
    case 1:
        return NearbyResponse{NearbyResponse::Queued{}};
    case 2:
        return NearbyResponse{NearbyResponse::Accepted{}};
    case 3: {
        RC_TRY(reason, in.text());
        return NearbyResponse{NearbyResponse::Rejected{std::move(*reason)}};
    }
    default:
        return std::unexpected(fmt::format("unknown response tag {}", *tag));
    }
}

} // namespace

// Requests and replies report fixed kinds; any other message reports the kind it was decoded with.
uint32_t HostMessage::kind() const {
    if (std::holds_alternative<NearbyRequestMessage>(value)) {
        return kNearbyRequestKind;
    }
    if (std::holds_alternative<NearbyReplyMessage>(value)) {
        return kNearbyReplyKind;
    }
    return std::get<OtherHostMessage>(value).kind;
}

// Layout for a request: kind, app id, request body and the request id last; for a reply: kind,
// request id, then a byte 0 with an error text or 1 with a response. Any other message writes only
// its kind.
std::expected<std::string, std::string> encode_host_message(const HostMessage& message) {
    Encoder out;
    out.varint(message.kind());
    if (const auto* request = std::get_if<NearbyRequestMessage>(&message.value)) {
        RC_TRY(app, out.text(request->app_id));
        RC_TRY(body, write_request(out, request->request));
        out.varint(request->request_id);
    } else if (const auto* reply = std::get_if<NearbyReplyMessage>(&message.value)) {
        out.varint(reply->request_id);
        if (const auto* error = std::get_if<DeliveryError>(&reply->result)) {
            out.u8(0);
            RC_TRY(text, out.text(error->text));
        } else {
            out.u8(1);
            RC_TRY(body, write_response(out, std::get<NearbyResponse>(reply->result)));
        }
    }
    std::string body = out.take();
    // The size is checked after the whole body is built, so an oversized message is refused here
    // rather than framed and sent.
    if (body.size() > kMaxHostMessageBody) {
        return std::unexpected(fmt::format("a message of {} bytes is too large", body.size()));
    }
    return body;
}

std::expected<HostMessage, std::string> decode_host_message(std::string_view body) {
    Decoder in(body);
    RC_TRY(kind, read_u32(in));
    HostMessage message;
    if (*kind == kNearbyRequestKind) {
        NearbyRequestMessage request;
        RC_TRY(app, in.text());
        RC_TRY(payload, read_request(in));
        RC_TRY(id, in.u64());
        request.app_id = std::move(*app);
        request.request = std::move(*payload);
        request.request_id = *id;
        message.value = std::move(request);
    } else if (*kind == kNearbyReplyKind) {
        NearbyReplyMessage reply;
        RC_TRY(id, in.u64());
        RC_TRY(tag, in.u8());
        reply.request_id = *id;
        // The result byte must be exactly 0 or 1; any other value fails the whole message.
        if (*tag == 0) {
            RC_TRY(text, in.text());
            reply.result = DeliveryError{std::move(*text)};
        } else if (*tag == 1) {
            RC_TRY(response, read_response(in));
            reply.result = std::move(*response);
        } else {
            return std::unexpected(fmt::format("unknown result tag {}", *tag));
        }
        message.value = std::move(reply);
    } else {
        // An unknown kind is not an error: its body is skipped and the message is kept as
        // OtherHostMessage with that kind.
        in.skip_rest();
        message.value = OtherHostMessage{*kind};
    }
    // Every decoded message ends with the decoder's finish check, and its error replaces the
    // message.
    if (auto done = in.finish(); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return message;
}

} // namespace runtime_collab
