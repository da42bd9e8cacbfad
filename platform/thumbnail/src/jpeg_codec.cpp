// JPEG decoding into thumbnails and JPEG encoding, over libjpeg-turbo. The decoder asks the
// library to scale by M/8 in its inverse DCT, choosing the smallest M whose output still
// covers the thumbnail, so a 4000x3000 photo for a 256 box decodes only its DC coefficients.
// Errors arrive by longjmp, handled as in the PNG codec: everything owned lives in a state
// struct made before setjmp. A progress monitor, called by the library for every row of
// blocks it takes in or puts out, ends the decode once the picture has more scans or scanned
// pixels than its bounds allow, or once the caller's stop flag is set.
#include <thumbnail/codec.hpp>

#include "scaler.hpp"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <optional>

namespace thumbnail {

namespace {

// The most memory the decoder may take for one picture (a progressive JPEG keeps all its
// coefficients); more fails the decode instead of growing without bound.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 8];
};

void on_error_exit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::snprintf(err->message, sizeof err->message, "JPEG: %s", text);
    std::longjmp(err->jump, 1);
}

// Warnings are ignored, except the one for data that ends early: the library would fill the
// rest with grey, and a half-grey thumbnail is worse than the file-type icon.
void on_emit_message(j_common_ptr cinfo, int level) {
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        on_error_exit(cinfo);
    }
}

// The progress manager with what the monitor checks. The library hands the monitor the
// decompressor, whose `progress` field points here.
struct DecodeProgress {
    jpeg_progress_mgr mgr{};
    StopFlag stop = nullptr;
    uint64_t pixels = 0; // of the whole picture, as declared
};

void fail(j_common_ptr cinfo, const char* text) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "JPEG: %s", text);
    std::longjmp(err->jump, 1);
}

void on_progress(j_common_ptr cinfo) {
    const auto* p = reinterpret_cast<const DecodeProgress*>(cinfo->progress);
    if (p->stop != nullptr && p->stop->load(std::memory_order_relaxed)) {
        fail(cinfo, "stopped");
    }
    const auto scans = static_cast<uint64_t>(
        std::max(0, reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number));
    if (scans > kMaxJpegScans) {
        fail(cinfo, "too many scans");
    }
    if (scans * p->pixels > kMaxJpegScanPixels) {
        fail(cinfo, "too many scans for its size");
    }
}

struct DecodeState {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    DecodeProgress progress{};
    bool created = false;
    std::vector<uint8_t> row;
    std::vector<uint8_t> rgba_row;
    std::optional<BoxScaler> scaler;

    ~DecodeState() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
};

bool read_jpeg(DecodeState& s, std::span<const uint8_t> bytes, uint32_t box) {
    if (setjmp(s.err.jump)) {
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.progress = &s.progress.mgr; // after creation, which clears the field
    s.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&s.cinfo, TRUE);
    const uint32_t width = s.cinfo.image_width;
    const uint32_t height = s.cinfo.image_height;
    if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kMaxSourcePixels) {
        std::snprintf(s.err.message, sizeof s.err.message, "JPEG: %ux%u is over the pixel bound",
                      width, height);
        return false;
    }
    s.progress.pixels = static_cast<uint64_t>(width) * height;
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    s.cinfo.scale_num = jpeg_scale_for({width, height}, box);
    s.cinfo.scale_denom = 8;
    s.cinfo.dct_method = JDCT_IFAST;
    s.cinfo.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&s.cinfo);
    const Dimensions out{s.cinfo.output_width, s.cinfo.output_height};
    s.scaler.emplace(out, fit_within(out, box));
    s.row.resize(static_cast<size_t>(out.width) * 4);
    s.rgba_row.resize(static_cast<size_t>(out.width) * 4);
    jpeg_start_decompress(&s.cinfo);
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW rows[1] = {s.row.data()};
        jpeg_read_scanlines(&s.cinfo, rows, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted: each channel already holds 255 minus the ink.
            for (uint32_t x = 0; x < out.width; ++x) {
                const uint8_t* p = s.row.data() + static_cast<size_t>(x) * 4;
                uint8_t* o = s.rgba_row.data() + static_cast<size_t>(x) * 4;
                o[0] = static_cast<uint8_t>(p[0] * p[3] / 255);
                o[1] = static_cast<uint8_t>(p[1] * p[3] / 255);
                o[2] = static_cast<uint8_t>(p[2] * p[3] / 255);
                o[3] = 255;
            }
            s.scaler->add_row(s.rgba_row.data());
        } else {
            s.scaler->add_row(s.row.data());
        }
    }
    jpeg_abort_decompress(&s.cinfo);
    return true;
}

struct EncodeState {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    ~EncodeState() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
        std::free(buffer);
    }
};

bool write_jpeg(EncodeState& s, uint32_t width, uint32_t height, const uint8_t* rgba, int quality) {
    if (setjmp(s.err.jump)) {
        return false;
    }
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    s.cinfo.image_width = width;
    s.cinfo.image_height = height;
    s.cinfo.input_components = 4;
    s.cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    while (s.cinfo.next_scanline < height) {
        JSAMPROW rows[1] = {
            const_cast<uint8_t*>(rgba + static_cast<size_t>(s.cinfo.next_scanline) * width * 4)};
        jpeg_write_scanlines(&s.cinfo, rows, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

uint32_t jpeg_scale_for(Dimensions source, uint32_t box) {
    const Dimensions target = fit_within(source, box);
    for (uint32_t m = 1; m < 8; ++m) {
        const uint64_t w = (static_cast<uint64_t>(source.width) * m + 7) / 8;
        const uint64_t h = (static_cast<uint64_t>(source.height) * m + 7) / 8;
        if (w >= target.width && h >= target.height) {
            return m;
        }
    }
    return 8;
}

std::expected<RgbaThumb, ThumbError> decode_jpeg(std::span<const uint8_t> bytes, uint32_t box,
                                                 StopFlag stop) {
    if (sniff_format(bytes) != PictureFormat::Jpeg) {
        return std::unexpected(ThumbError{"not a JPEG"});
    }
    if (box == 0) {
        return std::unexpected(ThumbError{"no picture size"});
    }
    DecodeState s;
    s.cinfo.err = jpeg_std_error(&s.err.mgr);
    s.err.mgr.error_exit = on_error_exit;
    s.err.mgr.emit_message = on_emit_message;
    s.progress.mgr.progress_monitor = on_progress;
    s.progress.stop = stop;
    std::snprintf(s.err.message, sizeof s.err.message, "the JPEG could not be read");
    if (!read_jpeg(s, bytes, box)) {
        return std::unexpected(ThumbError{s.err.message});
    }
    return s.scaler->finish();
}

std::expected<std::vector<uint8_t>, ThumbError>
encode_jpeg(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, int quality) {
    if (width == 0 || height == 0 || width > kMaxSourceSide || height > kMaxSourceSide ||
        rgba.size() != static_cast<uint64_t>(width) * height * 4) {
        return std::unexpected(ThumbError{"JPEG: the pixels do not match the size"});
    }
    EncodeState s;
    s.cinfo.err = jpeg_std_error(&s.err.mgr);
    s.err.mgr.error_exit = on_error_exit;
    std::snprintf(s.err.message, sizeof s.err.message, "the JPEG could not be written");
    if (!write_jpeg(s, width, height, rgba.data(), std::clamp(quality, 1, 100))) {
        return std::unexpected(ThumbError{s.err.message});
    }
    return std::vector<uint8_t>(s.buffer, s.buffer + s.size);
}

} // namespace thumbnail
