#pragma once
// Making a thumbnail from a file: PNG and JPEG pictures, the first page of a PDF and the cover
// of an EPUB, recognised by their first bytes, not by their names. Files are opened only when
// they are regular files (never through a symbolic link, never a pipe), with bounded sizes.
// PDF pages are drawn by a separate helper program under a deadline and resource limits, so a
// hostile document can only cost a fallback icon, never the caller's process or thread.
#include <thumbnail/codec.hpp>
#include <thumbnail/picture.hpp>

#include <morv_base/unique_fd.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

namespace thumbnail {

// The largest picture file read into memory for decoding, and the largest EPUB cover.
inline constexpr uint64_t kMaxPictureFileBytes = 128ull * 1024 * 1024;
// The largest PDF handed to the page helper.
inline constexpr uint64_t kMaxPdfBytes = 256ull * 1024 * 1024;

// What a generator needs besides its inputs.
struct GenerateContext {
    uint32_t box = 256;               // the picture size
    std::filesystem::path pdf_helper; // the page-drawing program
    std::chrono::milliseconds pdf_deadline{10'000};
    int stop_fd = -1;        // readable once the service stops; -1: none
    StopFlag stop = nullptr; // set once the service stops: decodes end early
};

// The page-drawing program built beside the library, at its usual place.
std::filesystem::path default_pdf_helper();

// Opens a regular file for reading without following a symbolic link and without blocking
// on a pipe or device.
std::expected<morv_base::UniqueFd, ThumbError> open_regular_file(const std::filesystem::path& path);

// The whole content of an open file, refused when it is larger than `limit`.
std::expected<std::vector<uint8_t>, ThumbError> read_bounded(int fd, uint64_t limit);

// A thumbnail of the file, whatever its supported kind.
std::expected<RgbaThumb, ThumbError> thumbnail_from_file(const std::filesystem::path& path,
                                                         const GenerateContext& ctx);
// A thumbnail from encoded picture bytes (PNG or JPEG), as stored beside an item.
std::expected<RgbaThumb, ThumbError> thumbnail_from_bytes(std::span<const uint8_t> bytes,
                                                          const GenerateContext& ctx);

// The first page of the PDF open at `fd`, drawn by the helper.
std::expected<RgbaThumb, ThumbError> render_pdf_first_page(int fd, const GenerateContext& ctx);

// The cover picture's bytes of the EPUB open at `fd` (its package document's cover image).
std::expected<std::vector<uint8_t>, ThumbError> epub_cover_bytes(int fd);

} // namespace thumbnail
