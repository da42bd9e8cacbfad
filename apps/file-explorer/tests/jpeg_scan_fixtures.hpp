#pragma once
// Progressive JPEGs for the decode bounds: one written by libjpeg with its standard
// progression, and the same with its last scan repeated, as a hostile file does to keep a
// decoder busy (every scan is a pass over all the picture's blocks). Optionally the declared
// size is rewritten: the decoder then passes over the larger picture for every scan, with the
// missing data taken as zeros, which is what makes such a file small and slow.
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace jpeg_scans {

// A progressive JPEG of a flat grey-blue picture (ten scans for its three components).
inline std::vector<uint8_t> progressive_jpeg(uint32_t width, uint32_t height) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (uint32_t x = 0; x < width; ++x) {
        row[x * 3] = 90;
        row[x * 3 + 1] = static_cast<uint8_t>(100 + x % 64);
        row[x * 3 + 2] = 200;
    }
    while (c.next_scanline < height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&c);
    return out;
}

// The number of scans (start-of-scan markers; entropy-coded data never holds 0xFF 0xDA).
inline size_t scan_count(const std::vector<uint8_t>& jpeg) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        n += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA ? 1 : 0;
    }
    return n;
}

// The JPEG with its last scan repeated until it has `scans` scans in all.
inline std::vector<uint8_t> with_scans(const std::vector<uint8_t>& jpeg, size_t scans) {
    size_t last = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            last = i;
        }
    }
    const size_t end = jpeg.size() - 2; // the end-of-image marker
    if (last == 0 || jpeg[end] != 0xFF || jpeg[end + 1] != 0xD9) {
        throw std::invalid_argument("not a JPEG with scans");
    }
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (size_t n = scan_count(jpeg); n < scans; ++n) {
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(last),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// The JPEG with the size in its frame header (progressive: marker 0xFF 0xC2) rewritten.
inline std::vector<uint8_t> declaring_size(std::vector<uint8_t> jpeg, uint16_t width,
                                           uint16_t height) {
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            // length (2), precision (1), height (2), width (2)
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    }
    throw std::invalid_argument("no progressive frame header");
}

} // namespace jpeg_scans
