// The compact binary form of host messages; see wire.hpp.
#include "wire.hpp"

#include <morv_base/utf8.hpp>

#include <fmt/format.h>

#include <cstring>

namespace runtime_collab::wire {

// Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// 0xAC 0x02, and 0 still writes one 0x00 byte.
void Writer::varint(uint64_t value) {
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            byte |= 0x80;
        }
        u8(byte);
    } while (value != 0);
}

// Validation happens before anything is written, so a refused text leaves the output unchanged.
std::expected<void, std::string> Writer::text(std::string_view text) {
    if (!morv_base::is_valid_utf8(text)) {
        return std::unexpected(std::string("a text is not valid UTF-8"));
    }
    varint(text.size());
    out_.append(text);
    return {};
}

Reader::Result<uint8_t> Reader::u8() {
    if (remaining() < 1) {
        return std::unexpected(std::string("the message ends early"));
    }
    return static_cast<uint8_t>(bytes_[pos_++]);
}

Reader::Result<bool> Reader::flag() {
    auto byte = u8();
    if (!byte) {
        return std::unexpected(byte.error());
    }
    // Only 0 and 1 are flags; any other byte fails.
    if (*byte > 1) {
        return std::unexpected(fmt::format("a flag holds {}", *byte));
    }
    return *byte == 1;
}

// Reads at most ten bytes and accepts longer-than-needed forms, so 0x80 0x00 decodes as 0.
Reader::Result<uint64_t> Reader::varint() {
    uint64_t value = 0;
    for (unsigned i = 0; i < 10; ++i) {
        auto byte = u8();
        if (!byte) {
            return std::unexpected(byte.error());
        }
        const uint64_t group = *byte & 0x7F;
        // The tenth byte may carry only the top bit of a 64-bit value.
        if (i == 9 && group > 1) {
            return std::unexpected(std::string("a number is too large"));
        }
        // The shift reaches 63 on the tenth byte, where the check above leaves only one bit to
        // place.
        value |= group << (7 * i);
        if ((*byte & 0x80) == 0) {
            return value;
        }
    }
    return std::unexpected(std::string("a number is too long"));
}

Reader::Result<uint32_t> Reader::varint32() {
    auto value = varint();
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value > UINT32_MAX) {
        return std::unexpected(std::string("a number is too large"));
    }
    return static_cast<uint32_t>(*value);
}

Reader::Result<NearbyId> Reader::id() {
    NearbyId id{};
    if (remaining() < id.size()) {
        return std::unexpected(std::string("the message ends early"));
    }
    std::memcpy(id.data(), bytes_.data() + pos_, id.size());
    pos_ += id.size();
    return id;
}

Reader::Result<std::string> Reader::text() {
    auto length = varint();
    if (!length) {
        return std::unexpected(length.error());
    }
    // The length is compared with the bytes left before substr, so an oversized length fails
    // without copying; pos_ advances only once the text is valid UTF-8.
    if (*length > remaining()) {
        return std::unexpected(fmt::format("a text of {} bytes does not fit", *length));
    }
    std::string_view bytes = bytes_.substr(pos_, static_cast<size_t>(*length));
    if (!morv_base::is_valid_utf8(bytes)) {
        return std::unexpected(std::string("a text is not valid UTF-8"));
    }
    pos_ += bytes.size();
    return std::string(bytes);
}

Reader::Result<size_t> Reader::count(size_t min_size) {
    auto n = varint();
    if (!n) {
        return std::unexpected(n.error());
    }
    // Dividing the bytes left instead of multiplying n by min_size cannot overflow: with 40 bytes
    // left and a minimum of 17, at most 2 elements pass. A min_size of 0 counts as 1.
    if (*n > remaining() / (min_size == 0 ? 1 : min_size)) {
        return std::unexpected(fmt::format("{} elements do not fit", *n));
    }
    return static_cast<size_t>(*n);
}

} // namespace runtime_collab::wire
