#pragma once
// The compact binary form of host messages: unsigned LEB128 varints, single bytes for small
// numbers and flags, length-prefixed UTF-8 texts and raw 16-byte ids. The reader checks every
// length against the bytes that are left before it builds anything from it.
#include "runtime_collab/nearby_status.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace runtime_collab::wire {

class Writer {
public:
    void u8(uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void flag(bool value) { u8(value ? 1 : 0); }
    void varint(uint64_t value);
    void id(const NearbyId& id) {
        out_.append(reinterpret_cast<const char*>(id.data()), id.size());
    }
    // Fails for text that is not UTF-8.
    std::expected<void, std::string> text(std::string_view text);
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    template <class T> using Result = std::expected<T, std::string>;

    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    Result<uint8_t> u8();
    Result<bool> flag();
    Result<uint64_t> varint();
    Result<uint32_t> varint32();
    Result<NearbyId> id();
    Result<std::string> text();
    // An element count, refused when that many elements of at least `min_size` bytes each
    // could not fit in what is left.
    Result<size_t> count(size_t min_size);

    size_t remaining() const { return bytes_.size() - pos_; }
    void skip_rest() { pos_ = bytes_.size(); }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

} // namespace runtime_collab::wire
