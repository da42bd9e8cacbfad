// PNG decoding into thumbnails and PNG encoding, over libpng. libpng reports errors by
// longjmp: every object that must be released lives in a state struct made before setjmp,
// and the code between setjmp and the libpng calls holds nothing that needs a destructor.
#include <thumbnail/codec.hpp>

#include "scaler.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

namespace thumbnail {

namespace {

// Holds everything the read and write paths own, made before setjmp so that after a longjmp its
// destructor still frees the libpng structs. `writing` chooses the matching destroy call.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool writing = false;
    // on_read's cursor: pos only grows and never passes input.size().
    std::span<const uint8_t> input;
    size_t pos = 0;
    std::vector<uint8_t> output;
    std::vector<uint8_t> row;
    // whole and rows are used only for interlaced pictures; row only for non-interlaced ones.
    std::vector<uint8_t> whole;
    std::vector<png_bytep> rows;
    std::optional<BoxScaler> scaler;
    StopFlag stop = nullptr;
    // Each failure path overwrites this; snprintf cuts longer libpng messages to fit the 160
    // bytes.
    char error[160] = "the PNG could not be read";

    ~PngState() {
        if (writing) {
            png_destroy_write_struct(&png, &info);
        } else {
            png_destroy_read_struct(&png, &info, nullptr);
        }
    }
};

// Works because both create calls pass &s as the error pointer.
PngState& state_of(png_structp png) {
    return *static_cast<PngState*>(png_get_error_ptr(png));
}

// Must not return to libpng: it records the message and jumps back to the setjmp in read_png or
// write_png, which then returns false.
void on_error(png_structp png, png_const_charp message) {
    PngState& s = state_of(png);
    std::snprintf(s.error, sizeof s.error, "PNG: %s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Comparing against size - pos cannot wrap, since pos <= size, unlike pos + length. png_error does
// not return, so the memcpy never reads past the input.
void on_read(png_structp png, png_bytep out, size_t length) {
    auto& s = *static_cast<PngState*>(png_get_io_ptr(png));
    if (length > s.input.size() - s.pos) {
        png_error(png, "the file ends early");
    }
    std::memcpy(out, s.input.data() + s.pos, length);
    s.pos += length;
}

// Output grows in memory, so flushing has nothing to do.
void on_write(png_structp png, png_bytep data, size_t length) {
    auto& s = *static_cast<PngState*>(png_get_io_ptr(png));
    s.output.insert(s.output.end(), data, data + length);
}

void on_flush(png_structp) {}

// Called after every row of every pass.
void on_row_read(png_structp png, png_uint_32, int) {
    const PngState& s = state_of(png);
    // A relaxed load is enough for a plain stop signal. The error unwinds through read_png's
    // setjmp and the caller gets "PNG: stopped".
    if (s.stop != nullptr && s.stop->load(std::memory_order_relaxed)) {
        png_error(png, "stopped");
    }
}

// Reads the picture into s.scaler. False on any failure, with s.error set.
bool read_png(PngState& s, uint32_t box) {
    // Nonzero only when on_error jumps back; only s is used after that, never this frame's locals.
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_set_read_fn(s.png, &s, on_read);
    png_set_read_status_fn(s.png, on_row_read);
    // Our own bound below speaks of pixels; libpng need only stay within the format.
    png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(s.png, s.info);
    const uint32_t width = png_get_image_width(s.png, s.info);
    const uint32_t height = png_get_image_height(s.png, s.info);
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const bool interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    // Interlaced pictures get a tighter bound because they are buffered whole, at pixels * 4
    // bytes.
    if (width == 0 || height == 0 || width > kMaxSourceSide || height > kMaxSourceSide ||
        pixels > kMaxSourcePixels || (interlaced && pixels > kMaxInterlacedPixels)) {
        std::snprintf(s.error, sizeof s.error, "PNG: %ux%u is over the pixel bound", width, height);
        return false;
    }
    // These transforms turn every colour type and bit depth into 8-bit RGBA: palette and low-bit
    // grey are expanded, 16-bit is stripped, grey becomes RGB, and an opaque alpha is added where
    // none exists.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_add_alpha(s.png, 0xff, PNG_FILLER_AFTER);
    // Gives 7 for Adam7 and 1 otherwise; asking for it also makes libpng merge the passes into
    // full rows.
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    // Confirms that the transforms produced 4 bytes per pixel, which the buffer sizes below rely
    // on.
    if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * 4) {
        std::snprintf(s.error, sizeof s.error, "PNG: unexpected row layout");
        return false;
    }
    s.scaler.emplace(Dimensions{width, height}, fit_within({width, height}, box));
    // An interlaced row is final only after the last pass, so the whole picture is read before any
    // row reaches the scaler.
    if (passes > 1) {
        // Interlaced rows are complete only after the last pass.
        s.whole.resize(pixels * 4);
        s.rows.resize(height);
        for (uint32_t y = 0; y < height; ++y) {
            s.rows[y] = s.whole.data() + static_cast<size_t>(y) * width * 4;
        }
        png_read_image(s.png, s.rows.data());
        for (uint32_t y = 0; y < height; ++y) {
            s.scaler->add_row(s.rows[y]);
        }
        return true;
    }
    // The non-interlaced path streams rows, so memory is one row plus the scaler's target-sized
    // sums.
    s.row.resize(static_cast<size_t>(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(s.png, s.row.data(), nullptr);
        s.scaler->add_row(s.row.data());
    }
    return true;
}

// Writes 8-bit non-interlaced RGBA, taking row y from rgba at y * width * 4.
bool write_png(PngState& s, uint32_t width, uint32_t height, const uint8_t* rgba, int level) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_set_write_fn(s.png, &s, on_write, on_flush);
    png_set_compression_level(s.png, level);
    png_set_IHDR(s.png, s.info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(s.png, rgba + static_cast<size_t>(y) * width * 4);
    }
    // The output holds a complete PNG only after this call.
    png_write_end(s.png, nullptr);
    return true;
}

} // namespace

// Input shorter than a signature never matches it, so an empty span gives Unknown. The signatures
// differ in their first byte, so their order here does not matter.
PictureFormat sniff_format(std::span<const uint8_t> head) {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto starts = [&](std::span<const uint8_t> sig) {
        return head.size() >= sig.size() && std::memcmp(head.data(), sig.data(), sig.size()) == 0;
    };
    static constexpr uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
    static constexpr uint8_t kPdf[] = {'%', 'P', 'D', 'F', '-'};
    static constexpr uint8_t kZip[] = {'P', 'K', 3, 4};
    if (starts(kPng)) {
        return PictureFormat::Png;
    }
    if (starts(kJpeg)) {
        return PictureFormat::Jpeg;
    }
    if (starts(kPdf)) {
        return PictureFormat::Pdf;
    }
    if (starts(kZip)) {
        return PictureFormat::Zip;
    }
    return PictureFormat::Unknown;
}

std::expected<RgbaThumb, ThumbError> decode_png(std::span<const uint8_t> bytes, uint32_t box,
                                                StopFlag stop) {
    // Rejects other data before any libpng setup.
    if (sniff_format(bytes) != PictureFormat::Png) {
        return std::unexpected(ThumbError{"not a PNG"});
    }
    if (box == 0) {
        return std::unexpected(ThumbError{"no picture size"});
    }
    PngState s;
    s.input = bytes;
    s.stop = stop;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    // info is made only once png exists; both are stored in s, so the destructor frees whichever
    // was created.
    if (s.png == nullptr || (s.info = png_create_info_struct(s.png)) == nullptr) {
        return std::unexpected(ThumbError{"PNG: out of memory"});
    }
    if (!read_png(s, box)) {
        return std::unexpected(ThumbError{s.error});
    }
    // The scaler is set, since read_png returns true only after emplacing it.
    return s.scaler->finish();
}

std::expected<std::vector<uint8_t>, ThumbError>
encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, int level) {
    // The widened product keeps the check exact: 100x50 needs exactly 20000 bytes, and any other
    // length is refused.
    if (width == 0 || height == 0 || width > kMaxSourceSide || height > kMaxSourceSide ||
        rgba.size() != static_cast<uint64_t>(width) * height * 4) {
        return std::unexpected(ThumbError{"PNG: the pixels do not match the size"});
    }
    PngState s;
    s.writing = true;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (s.png == nullptr || (s.info = png_create_info_struct(s.png)) == nullptr) {
        return std::unexpected(ThumbError{"PNG: out of memory"});
    }
    // The level is kept to zlib's range of 0 to 9, so 12 becomes 9.
    if (!write_png(s, width, height, rgba.data(), std::clamp(level, 0, 9))) {
        return std::unexpected(ThumbError{s.error});
    }
    return std::move(s.output);
}

std::expected<RgbaThumb, ThumbError> decode_picture(std::span<const uint8_t> bytes, uint32_t box,
                                                    StopFlag stop) {
    // Each decoder sniffs the bytes again itself, so it can also be called directly.
    switch (sniff_format(bytes)) {
    case PictureFormat::Png:
        return decode_png(bytes, box, stop);
    case PictureFormat::Jpeg:
        return decode_jpeg(bytes, box, stop);
    default:
        return std::unexpected(ThumbError{"not a PNG or JPEG picture"});
    }
}

} // namespace thumbnail
