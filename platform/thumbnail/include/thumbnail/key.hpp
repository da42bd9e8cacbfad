#pragma once
// Keys of thumbnails and the file categories used when there is no picture. A key names one
// picture at one size: either the file's content hash (copies of the same bytes share their
// thumbnail) or its path with the size and modification time that were seen (an edited file
// gets a new key, so a stale picture is never shown).
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace thumbnail {

class ThumbKey {
public:
    // A key from the file's path, its size in bytes and its modification time in milliseconds
    // since the Unix epoch (0 when unknown), at a picture size.
    static ThumbKey of_path_meta(const std::filesystem::path& path, uint64_t size,
                                 int64_t modified_ms, uint32_t picture_size);
    // A key from a content hash, at a picture size.
    static ThumbKey of_content_hash(std::span<const uint8_t> hash, uint32_t picture_size);

    const std::array<uint8_t, 32>& bytes() const { return digest_; }
    // Lower-case hexadecimal text of the key, used as the disk cache's file name.
    std::string text() const;

    bool operator==(const ThumbKey&) const = default;

private:
    std::array<uint8_t, 32> digest_{};
};

// The extension of the last component, without its dot: the part after its last dot, when that
// dot is neither the first character (a hidden file's name is not an extension) nor the last.
// Empty when there is none.
std::string extension_of(const std::filesystem::path& path);

// The number of file categories `category_for_path` gives.
inline constexpr uint8_t kCategoryCount = 13;

// The category of a path by its extension (case does not matter): 0 image, 1 video, 2 audio,
// 3 PDF, 4 archive, 5 document, 6 spreadsheet, 7 presentation, 8 e-book, 9 code, 10 plain
// text, 11 font or design file, 12 anything else (also no extension, and folders' names).
uint8_t category_for_path(const std::filesystem::path& path);

} // namespace thumbnail

template <> struct std::hash<thumbnail::ThumbKey> {
    size_t operator()(const thumbnail::ThumbKey& key) const noexcept {
        size_t h = 0;
        for (size_t i = 0; i < sizeof(size_t); ++i) {
            h = (h << 8) | key.bytes()[i];
        }
        return h;
    }
};
