#pragma once
// The share service's and the portal file service's messages in the compact encoding (see
// morv_base/compact_codec.hpp): the body limits of one exchange, the key type, and encoding
// and decoding whole messages.
#include <morv_base/compact_codec.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Moves a decoded field into `target`, or leaves the calling function with the decoder's error
// (the caller returns a std::expected whose error is the decoder's text). A macro, because only
// a macro can return from its caller; the message decoders of both services use it.
#define SHARING_READ(target, expr)                                                                 \
    do {                                                                                           \
        auto read_ = (expr);                                                                       \
        if (!read_) {                                                                              \
            return std::unexpected(std::move(read_.error()));                                      \
        }                                                                                          \
        (target) = std::move(*read_);                                                              \
    } while (0)

namespace file_explorer::sharing {

using morv_base::compact::Decoder;
using morv_base::compact::Encoder;
using morv_base::compact::frame_header;
using morv_base::compact::frame_length;
using morv_base::compact::kFrameHeaderSize;

using Uuid = morv_base::Uuid;
using Key32 = std::array<uint8_t, 32>;

// Body bounds of one exchange (inclusive); a reply body is never empty.
inline constexpr size_t kMaxRequestBody = 131'072;
inline constexpr size_t kMaxReplyBody = 131'072;

// encode(Encoder&, const T&) and decode(Decoder&, std::type_identity<T>) are provided next to
// each message type and found by argument-dependent lookup.
template <class T> std::expected<std::string, std::string> encode_message(const T& value) {
    Encoder encoder;
    if (auto written = encode(encoder, value); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return encoder.take();
}

// The value must use every byte of the body.
template <class T> std::expected<T, std::string> decode_message_exact(std::string_view body) {
    Decoder decoder(body);
    auto value = decode(decoder, std::type_identity<T>{});
    if (!value) {
        return value;
    }
    if (auto done = decoder.finish(); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return value;
}

} // namespace file_explorer::sharing
