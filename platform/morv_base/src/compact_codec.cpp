// The primitives of the compact encoding and the frame header; see compact_codec.hpp.
#include <morv_base/compact_codec.hpp>

#include <morv_base/utf8.hpp>

#include <fmt/format.h>

#include <cstring>
#include <limits>

namespace morv_base::compact {

// Big-endian four bytes: a length of 300 (0x0000012C) becomes 0, 0, 1, 44.
std::array<uint8_t, kFrameHeaderSize> frame_header(uint32_t length) {
    return {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

uint32_t frame_length(const std::array<uint8_t, kFrameHeaderSize>& header) {
    return (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) |
           uint32_t{header[3]};
}

// A header of any other size reads as 0, the same as the header of an empty body.
uint32_t frame_length(std::string_view header) {
    if (header.size() != kFrameHeaderSize) {
        return 0;
    }
    std::array<uint8_t, kFrameHeaderSize> bytes{};
    std::memcpy(bytes.data(), header.data(), bytes.size());
    return frame_length(bytes);
}

// The header comes first, then the body bytes unchanged.
std::string framed(std::string_view body) {
    const auto header = frame_header(static_cast<uint32_t>(body.size()));
    std::string out(header.begin(), header.end());
    out += body;
    return out;
}

// ---- Encoder -------------------------------------------------------------------------------

void Encoder::varint(uint64_t value) {
    // Seven bits per byte, lowest group first, with the high bit meaning that more follow: 300 is
    // written as 0xAC then 0x02.
    while (value >= 0x80) {
        u8(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    u8(static_cast<uint8_t>(value));
}

void Encoder::uuid(const Uuid& id) {
    // Written as a length-prefixed byte string (16, then the bytes), which is the form
    // Decoder::uuid reads back through byte_string.
    varint(id.size());
    raw(id.data(), id.size());
}

std::expected<void, std::string> Encoder::text(std::string_view text) {
    // Checked before anything is appended, so a refused text leaves the output as it was.
    if (!morv_base::is_valid_utf8(text)) {
        return std::unexpected("text is not valid UTF-8");
    }
    varint(text.size());
    out_.append(text);
    return {};
}

void Encoder::raw(const uint8_t* data, size_t size) {
    out_.append(reinterpret_cast<const char*>(data), size);
}

// ---- Decoder -------------------------------------------------------------------------------

Decoder::Result<std::string_view> Decoder::raw(size_t size) {
    // A short read fails without moving the position.
    if (size > remaining()) {
        return std::unexpected(
            fmt::format("unexpected end of input: {} bytes needed, {} left", size, remaining()));
    }
    std::string_view out = bytes_.substr(pos_, size);
    pos_ += size;
    return out;
}

Decoder::Result<uint64_t> Decoder::varint(unsigned max_bytes, uint64_t max_value,
                                          std::string_view what) {
    uint64_t value = 0;
    // At most max_bytes bytes are read; the position moves past each byte taken, including on the
    // failing paths.
    for (unsigned i = 0; i < max_bytes; ++i) {
        if (pos_ >= bytes_.size()) {
            return std::unexpected(fmt::format("unexpected end of input inside a {} varint", what));
        }
        const auto byte = static_cast<uint8_t>(bytes_[pos_++]);
        const uint64_t group = byte & 0x7F;
        const unsigned shift = 7 * i;
        // The last group of a 64-bit value holds only one bit; anything above it is lost.
        if (shift >= 64 || (shift > 0 && (group >> (64 - shift)) != 0)) {
            return std::unexpected(fmt::format("{} varint is out of range", what));
        }
        value |= group << shift;
        // A padded form such as 0x80 0x00 ends here and reads as 0.
        if ((byte & 0x80) == 0) {
            // The byte limit allows more than the target width (3 bytes hold 21 bits), so 70000
            // decodes as a u16 varint but is refused here.
            if (value > max_value) {
                return std::unexpected(fmt::format("{} varint is out of range", what));
            }
            return value;
        }
    }
    // Every allowed byte had its continuation bit set.
    return std::unexpected(fmt::format("{} varint is longer than {} bytes", what, max_bytes));
}

Decoder::Result<uint8_t> Decoder::u8() {
    auto byte = raw(1);
    if (!byte) {
        return std::unexpected(std::move(byte.error()));
    }
    return static_cast<uint8_t>((*byte)[0]);
}

Decoder::Result<bool> Decoder::zero_or_one(std::string_view what) {
    auto byte = u8();
    if (!byte) {
        return std::unexpected(std::move(byte.error()));
    }
    // Only 0 and 1 are accepted; a byte of 2 gives "invalid boolean 2".
    if (*byte > 1) {
        return std::unexpected(fmt::format("invalid {} {}", what, *byte));
    }
    return *byte == 1;
}

Decoder::Result<bool> Decoder::boolean() {
    return zero_or_one("boolean");
}

Decoder::Result<bool> Decoder::option_tag() {
    return zero_or_one("option tag");
}

Decoder::Result<uint16_t> Decoder::u16() {
    // Three bytes carry up to 21 bits, enough for any u16; u32 takes five (35 bits) and u64 ten
    // (70 bits).
    auto value = varint(3, std::numeric_limits<uint16_t>::max(), "u16");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return static_cast<uint16_t>(*value);
}

Decoder::Result<uint32_t> Decoder::u32() {
    auto value = varint(5, std::numeric_limits<uint32_t>::max(), "u32");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return static_cast<uint32_t>(*value);
}

Decoder::Result<uint64_t> Decoder::u64() {
    return varint(10, std::numeric_limits<uint64_t>::max(), "u64");
}

Decoder::Result<std::string_view> Decoder::byte_string() {
    auto length = varint(10, std::numeric_limits<uint64_t>::max(), "length");
    if (!length) {
        return std::unexpected(std::move(length.error()));
    }
    // Checked here so the error names the declared length instead of coming from raw.
    if (*length > remaining()) {
        return std::unexpected(
            fmt::format("length {} exceeds the {} bytes left", *length, remaining()));
    }
    return raw(static_cast<size_t>(*length));
}

Decoder::Result<Uuid> Decoder::uuid() {
    auto bytes = byte_string();
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    Uuid id{};
    // The byte string must be exactly 16 bytes long; any other length is refused.
    if (bytes->size() != id.size()) {
        return std::unexpected(fmt::format("expected a 16-byte UUID, got {} bytes", bytes->size()));
    }
    std::memcpy(id.data(), bytes->data(), id.size());
    return id;
}

Decoder::Result<std::string> Decoder::text() {
    auto bytes = byte_string();
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    if (!morv_base::is_valid_utf8(*bytes)) {
        return std::unexpected("text is not valid UTF-8");
    }
    return std::string(*bytes);
}

Decoder::Result<size_t> Decoder::count(size_t min_element_size) {
    auto count = varint(10, std::numeric_limits<uint64_t>::max(), "count");
    if (!count) {
        return std::unexpected(std::move(count.error()));
    }
    // A count is bounded by what the rest of the input could hold, so a huge count cannot lead a
    // caller to reserve room for it: with 10 bytes left and 4 bytes per element, at most 2 are
    // accepted. With a size of 0 the bound is the number of bytes left.
    const uint64_t room = min_element_size == 0 ? remaining() : remaining() / min_element_size;
    if (*count > room) {
        return std::unexpected(
            fmt::format("count {} exceeds what the {} bytes left can hold", *count, remaining()));
    }
    return static_cast<size_t>(*count);
}

std::expected<void, std::string> Decoder::finish() const {
    // Called after the last value; any leftover byte makes the whole input fail.
    if (remaining() != 0) {
        return std::unexpected(fmt::format("{} trailing bytes after value", remaining()));
    }
    return {};
}

} // namespace morv_base::compact
