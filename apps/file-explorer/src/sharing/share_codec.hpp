#pragma once
// The compact binary encoding spoken by the suite's local services (the share service and the
// portal file service), and the frame around every message: a 4-byte big-endian length, then
// the body. Integers wider than a byte, lengths and variant indices are LEB128 varints with
// range checks; booleans and option tags are exactly 0 or 1; texts are UTF-8 with a length;
// 32-byte keys are raw; UUIDs are a byte string of exactly 16 bytes.
//
// The decoder reads bytes that another process wrote: every count it meets is checked against
// the bytes that are actually left before anything is built from it, and no memory is ever
// reserved from a count. Error texts describe the fault without echoing the content (a share
// link must never end up in a log or a status line).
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

using Uuid = std::array<uint8_t, 16>;
using Key32 = std::array<uint8_t, 32>;

// Body bounds of one exchange (inclusive); a reply body is never empty.
inline constexpr size_t kMaxRequestBody = 131'072;
inline constexpr size_t kMaxReplyBody = 131'072;
inline constexpr size_t kFrameHeaderSize = 4;

// The 4-byte big-endian length that precedes a body.
std::array<uint8_t, kFrameHeaderSize> frame_header(uint32_t length);
uint32_t frame_length(const std::array<uint8_t, kFrameHeaderSize>& header);

class Encoder {
public:
    void u8(uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void boolean(bool value) { u8(value ? 1 : 0); }
    void option_tag(bool present) { u8(present ? 1 : 0); }
    void varint(uint64_t value);
    void variant(uint32_t index) { varint(index); }
    void key32(const Key32& key) { raw(key.data(), key.size()); }
    void uuid(const Uuid& id);
    // Fails (and writes nothing) for text that is not UTF-8.
    std::expected<void, std::string> text(std::string_view text);

    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void raw(const uint8_t* data, size_t size);
    std::string out_;
};

class Decoder {
public:
    template <class T> using Result = std::expected<T, std::string>;

    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

    Result<uint8_t> u8();
    Result<bool> boolean();
    Result<bool> option_tag();
    Result<uint16_t> u16();
    Result<uint32_t> u32();
    Result<uint64_t> u64();
    Result<uint32_t> variant() { return u32(); }
    Result<Key32> key32();
    Result<Uuid> uuid();
    Result<std::string> text();
    // A sequence's element count, refused when the elements could not possibly fit in the
    // bytes left (each takes at least `min_element_size` bytes).
    Result<size_t> count(size_t min_element_size);

    size_t remaining() const { return bytes_.size() - pos_; }
    // Success when every byte was used; else "{n} trailing bytes after value".
    std::expected<void, std::string> finish() const;

private:
    Result<uint64_t> varint(unsigned max_bytes, uint64_t max_value, std::string_view what);
    // One byte that must be 0 or 1 (booleans and option tags).
    Result<bool> zero_or_one(std::string_view what);
    // A length followed by that many bytes; the length is checked against what is left.
    Result<std::string_view> byte_string();
    Result<std::string_view> raw(size_t size);

    std::string_view bytes_;
    size_t pos_ = 0;
};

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
