#pragma once
// The compact binary encoding spoken with the suite's local services (the share service, the
// portal file service, the nearby host), and the frame around every message: a 4-byte
// big-endian length, then the body. Integers wider than a byte, lengths and variant indices
// are unsigned LEB128 varints with range checks; booleans and option tags are exactly 0 or 1;
// texts are UTF-8 with a length; fixed-size byte arrays (keys, ids) are raw; UUIDs are a byte
// string of exactly 16 bytes.
//
// The decoder reads bytes that another process wrote: every count it meets is checked against
// the bytes that are actually left before anything is built from it, and no memory is ever
// reserved from a count. Error texts describe the fault without echoing the content (a share
// link must never end up in a log or a status line).
#include <morv_base/uuid.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

namespace morv_base::compact {

inline constexpr size_t kFrameHeaderSize = 4;

// The 4-byte big-endian length that precedes a body.
std::array<uint8_t, kFrameHeaderSize> frame_header(uint32_t length);
uint32_t frame_length(const std::array<uint8_t, kFrameHeaderSize>& header);
// The length in a header as read off a stream; anything but exactly kFrameHeaderSize bytes
// gives 0, which is never a valid body length.
uint32_t frame_length(std::string_view header);
// The body with its header in front; callers bound their bodies far below 4 GiB.
std::string framed(std::string_view body);

class Encoder {
public:
    void u8(uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void boolean(bool value) { u8(value ? 1 : 0); }
    void option_tag(bool present) { u8(present ? 1 : 0); }
    void varint(uint64_t value);
    void variant(uint32_t index) { varint(index); }
    // The bytes as they are, without a length.
    template <size_t N> void fixed(const std::array<uint8_t, N>& bytes) {
        raw(bytes.data(), bytes.size());
    }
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
    // N bytes as they are, without a length.
    template <size_t N> Result<std::array<uint8_t, N>> fixed() {
        auto bytes = raw(N);
        if (!bytes) {
            return std::unexpected(std::move(bytes.error()));
        }
        std::array<uint8_t, N> out{};
        std::memcpy(out.data(), bytes->data(), N);
        return out;
    }
    Result<Uuid> uuid();
    Result<std::string> text();
    // A sequence's element count, refused when the elements could not possibly fit in the
    // bytes left (each takes at least `min_element_size` bytes).
    Result<size_t> count(size_t min_element_size);

    size_t remaining() const { return bytes_.size() - pos_; }
    // Passes over whatever is left (a value that is carried but never read).
    void skip_rest() { pos_ = bytes_.size(); }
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

} // namespace morv_base::compact
