#pragma once
// A small ZIP writer for the demonstration files: entries stored or Deflate-compressed, in the
// order given, with fixed times, so the same entries always give the same bytes. Sizes and
// checksums are known before each entry is written, so no data descriptors follow the data.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::shots {

struct ZipEntry {
    std::string name;
    std::vector<uint8_t> data;
    bool deflate = true; // false: stored without compression
};

// The whole ZIP file.
std::expected<std::vector<uint8_t>, std::string> zip_bytes(const std::vector<ZipEntry>& entries);

// Bytes of a text.
std::vector<uint8_t> text_bytes(std::string_view text);

} // namespace file_explorer::shots
