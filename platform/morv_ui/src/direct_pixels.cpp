// Direct pixel access. The translucent colour uses the arithmetic of cairo's image backend
// (pixman's "over" of a solid premultiplied colour s with alpha a on a pixel d, per channel:
// s + round(d (255 - a) / 255), saturated), eight pixels at a time with AVX2. A kept image is
// copied byte for byte, its plain runs written without being read.
#include "direct_pixels.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace morv_ui::detail {

namespace {

// Lays the pixel over `count` pixels of the row.
__attribute__((target("avx2"))) void blend_row(uint32_t* row, size_t count, uint32_t pixel);

// Asked of the CPU once, at the first call, and kept for the process.
bool has_avx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// True only for finite whole numbers; used to demand whole-pixel edges and offsets.
bool whole(double v) {
    return std::isfinite(v) && v == std::floor(v);
}

} // namespace

// Drawn once over a transparent pixel, where "over" leaves exactly the colour's own pixel.
uint32_t cairo_pixel(Color c) {
    // A one-entry cache per thread: the same colour again skips building a cairo surface.
    thread_local Color last{0, 0, 0, 0};
    thread_local uint32_t last_pixel = 0;
    if (c == last) {
        return last_pixel;
    }
    auto unit = [](float v) {
        return std::clamp(v, 0.0f, 1.0f);
    };
    uint32_t pixel = 0;
    // A 1×1 ARGB32 surface over the local word, stride 4, so cairo writes the premultiplied result
    // straight into `pixel`.
    cairo_surface_t* one = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(&pixel), CAIRO_FORMAT_ARGB32, 1, 1, 4);
    cairo_t* cr = cairo_create(one);
    cairo_set_source_rgba(cr, unit(c.r), unit(c.g), unit(c.b), c.a);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Flushing finishes cairo's drawing so the word holds the result when read.
    cairo_surface_flush(one);
    cairo_surface_destroy(one);
    last = c;
    last_pixel = pixel;
    return pixel;
}

std::optional<DirectPixels> direct_pixels(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    // Direct access needs drawing on the target itself with no group pushed, an ARGB32 image, and
    // a transform that is a pure whole-pixel shift; the shift adds the matrix's translation and
    // the surface's device offset.
    if (cairo_get_group_target(cr) != target ||
        cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
        return std::nullopt;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !whole(m.x0 + ox) ||
        !whole(m.y0 + oy) || std::abs(m.x0 + ox) > 1e6 || std::abs(m.y0 + oy) > 1e6) {
        return std::nullopt;
    }
    // Pending cairo drawing is flushed before raw writes; callers must call `changed` afterwards
    // so cairo knows the pixels moved under it.
    cairo_surface_flush(target);
    DirectPixels out{target,
                     cairo_image_surface_get_data(target),
                     cairo_image_surface_get_stride(target),
                     cairo_image_surface_get_width(target),
                     cairo_image_surface_get_height(target),
                     static_cast<int>(m.x0 + ox),
                     static_cast<int>(m.y0 + oy)};
    if (out.data == nullptr) {
        return std::nullopt;
    }
    return out;
}

void changed(const DirectPixels& pixels, int x, int y, int width, int height) {
    cairo_surface_mark_dirty_rectangle(pixels.surface, x, y, width, height);
}

namespace {

__attribute__((target("avx2"))) void blend_row(uint32_t* row, size_t count, uint32_t pixel) {
    // Alpha is the top byte; the pixel is premultiplied, so its channels are added as they are.
    const uint32_t inverse = 255 - (pixel >> 24);
    const __m256i source = _mm256_set1_epi32(static_cast<int>(pixel));
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(inverse));
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i by257 = _mm256_set1_epi16(0x0101);
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        // (t * 257) >> 16 with t = d * inverse + 128 is round(d * inverse / 255).
        __m256i lo = _mm256_unpacklo_epi8(d, zero);
        __m256i hi = _mm256_unpackhi_epi8(d, zero);
        // Example: d = 200, inverse 128: t = 25600 + 128 = 25728, and 25728 × 257 >> 16 = 100, the
        // same as round(200 × 128 / 255) = round(100.39). The largest t, 255 × 255 + 128 = 65153,
        // fits 16 unsigned bits.
        lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, factor), half), by257);
        hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, factor), half), by257);
        // Packing narrows back in the order unpacked; the saturating byte add is the formula's
        // saturation.
        const __m256i out = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), source);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), out);
    }
    for (; i < count; ++i) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t t = ((row[i] >> shift) & 0xFF) * inverse + 0x80;
            // The same rounding for the last fewer than eight pixels, one channel at a time: 25728
            // + 100 = 25828, and 25828 >> 8 = 100.
            t = ((t + (t >> 8)) >> 8) + ((pixel >> shift) & 0xFF);
            out |= std::min<uint32_t>(t, 255) << shift;
        }
        row[i] = out;
    }
}

} // namespace

bool blend_solid_rect(cairo_t* cr, const Rect& rect, Color colour) {
    // Returns false unless AVX2 is present, alpha lies strictly between 0 and 1, the colour is
    // finite, the operator is OVER and every edge is whole; on false the caller draws another way.
    if (!has_avx2() || !(colour.a > 0.0f && colour.a < 1.0f) || !std::isfinite(colour.r) ||
        !std::isfinite(colour.g) || !std::isfinite(colour.b) ||
        cairo_get_operator(cr) != CAIRO_OPERATOR_OVER || !whole(rect.left) || !whole(rect.top) ||
        !whole(rect.right) || !whole(rect.bottom)) {
        return false;
    }
    const std::optional<DirectPixels> px = direct_pixels(cr);
    if (!px) {
        return false;
    }
    auto clamp_to = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    // Edges are moved to the surface's pixels and held inside it; a left edge of -5 with no shift
    // becomes 0.
    const int x0 = clamp_to(rect.left + px->dx, px->width);
    const int x1 = clamp_to(rect.right + px->dx, px->width);
    const int y0 = clamp_to(rect.top + px->dy, px->height);
    const int y1 = clamp_to(rect.bottom + px->dy, px->height);
    if (x1 <= x0 || y1 <= y0) {
        // True, since the drawing is complete when nothing lands on the surface.
        return true; // nothing of it lies on the frame
    }
    const uint32_t pixel = cairo_pixel(colour);
    for (int y = y0; y < y1; ++y) {
        blend_row(px->row(y) + x0, static_cast<size_t>(x1 - x0), pixel);
    }
    // Only the blended box is marked changed.
    changed(*px, x0, y0, x1 - x0, y1 - y0);
    return true;
}

namespace {

// Runs shorter than this are copied with what surrounds them: a run costs a step of its own.
constexpr int kShortestRun = 16;

// Sets `count` pixels of a row to the pixel, eight at a time.
__attribute__((target("avx2"))) void fill_row_avx2(uint32_t* row, size_t count, uint32_t pixel) {
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(pixel));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), eight);
    }
    std::fill(row + i, row + count, pixel);
}

// The AVX2 fill is used only when the CPU has it; otherwise a plain fill.
void fill_row(uint32_t* row, size_t count, uint32_t pixel) {
    if (has_avx2()) {
        fill_row_avx2(row, count, pixel);
    } else {
        std::fill(row, row + count, pixel);
    }
}

} // namespace

PlainRuns::PlainRuns(cairo_surface_t* image) {
    // An image that is not ARGB32 or has no data leaves the width 0, and `copy_into` then refuses.
    if (cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_data(image) == nullptr) {
        return;
    }
    width_ = cairo_image_surface_get_width(image);
    height_ = cairo_image_surface_get_height(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    row_start_.reserve(static_cast<size_t>(height_) + 1);
    // Row y's runs are `runs_[row_start_[y]]` up to `row_start_[y + 1]`, hence height + 1 entries.
    // Example: 20 equal pixels then 5 different give one run, 0 to 20; the 5 are copied.
    for (int y = 0; y < height_; ++y) {
        row_start_.push_back(runs_.size());
        const auto* row = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y) * stride);
        for (int x = 0; x < width_;) {
            int end = x + 1;
            while (end < width_ && row[end] == row[x]) {
                ++end;
            }
            if (end - x >= kShortestRun) {
                runs_.push_back({x, end, row[x]});
            }
            x = end;
        }
    }
    row_start_.push_back(runs_.size());
}

bool PlainRuns::copy_into(cairo_t* cr, cairo_surface_t* image, int x, int y,
                          const PixelBox* within) const {
    // The image must be the size that was scanned; any mismatch returns false so the caller copies
    // another way.
    if (width_ <= 0 || height_ <= 0 || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_width(image) != width_ ||
        cairo_image_surface_get_height(image) != height_ ||
        cairo_image_surface_get_data(image) == nullptr) {
        return false;
    }
    const std::optional<DirectPixels> px = direct_pixels(cr);
    if (!px) {
        return false;
    }
    const int x0 = x + px->dx;
    const int y0 = y + px->dy;
    // The whole image must fit on the target at its shifted place, even when only part is copied.
    if (x0 < 0 || y0 < 0 || x0 > px->width - width_ || y0 > px->height - height_) {
        return false;
    }
    // The part copied, in the image's own pixels.
    PixelBox part{0, 0, width_, height_};
    if (within != nullptr) {
        // `within` is in target coordinates; moving it by -x, -y puts it in the image's pixels. A
        // box that misses the image counts as done.
        part = meet(part, within->moved(-x, -y));
        if (part.empty()) {
            return true;
        }
    }
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const auto copy = [](uint32_t* to, const uint32_t* from, int count) {
        if (count > 0) {
            std::memcpy(to, from, sizeof(uint32_t) * static_cast<size_t>(count));
        }
    };
    for (int row = part.y0; row < part.y1; ++row) {
        const auto* from = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(row) * stride);
        uint32_t* to = px->row(y0 + row) + x0;
        int at = part.x0;
        // Runs come in rising x: the pixels between runs are copied, and each run is filled
        // without reading the source.
        for (size_t r = row_start_[row]; r < row_start_[row + 1]; ++r) {
            const Run& run = runs_[r];
            const int begin = std::max(run.x0, part.x0);
            const int end = std::min(run.x1, part.x1);
            if (begin >= end) {
                continue;
            }
            copy(to + at, from + at, begin - at);
            fill_row(to + begin, static_cast<size_t>(end - begin), run.pixel);
            at = end;
        }
        copy(to + at, from + at, part.x1 - at);
    }
    // Only the copied part is marked changed, in surface pixels.
    changed(*px, x0 + part.x0, y0 + part.y0, part.width(), part.height());
    return true;
}

} // namespace morv_ui::detail
