// The box downscaler and the fitting arithmetic.
#include "scaler.hpp"

#include <algorithm>
#include <cmath>

namespace thumbnail {

// Never upscales: a picture that already fits is returned as is. Otherwise the longer side becomes
// box; 4000x3000 into 256 scales by 0.064 to 256x192. The clamp keeps thin pictures visible:
// 10000x10 gives a height of round(0.256) = 0, which is raised to 1.
Dimensions fit_within(Dimensions source, uint32_t box) {
    if (source.width == 0 || source.height == 0 || box == 0) {
        return {};
    }
    if (source.width <= box && source.height <= box) {
        return source;
    }
    const double scale = static_cast<double>(box) / std::max(source.width, source.height);
    const auto side = [&](uint32_t s) {
        return std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(s * scale)), 1, box);
    };
    return Dimensions{side(source.width), side(source.height)};
}

BoxScaler::BoxScaler(Dimensions source, Dimensions target)
    : source_(source), target_(target), column_of_(source.width),
      sums_(static_cast<size_t>(target.width) * target.height * 5, 0) {
    // Each source column x goes to target column floor(x * tw / sw), using a 64-bit product; with
    // 4000 to 256, x=15 maps to 0 and x=16 maps to 1.
    for (uint32_t x = 0; x < source.width; ++x) {
        column_of_[x] =
            static_cast<uint32_t>(static_cast<uint64_t>(x) * target.width / source.width);
    }
}

void BoxScaler::add_row(const uint8_t* rgba) {
    if (next_row_ >= source_.height) {
        return;
    }
    // Rows map to target rows the same way, by the count of rows added so far.
    const auto ty =
        static_cast<uint32_t>(static_cast<uint64_t>(next_row_) * target_.height / source_.height);
    ++next_row_;
    uint64_t* row = sums_.data() + static_cast<size_t>(ty) * target_.width * 5;
    for (uint32_t x = 0; x < source_.width; ++x) {
        const uint8_t* p = rgba + static_cast<size_t>(x) * 4;
        uint64_t* s = row + static_cast<size_t>(column_of_[x]) * 5;
        const uint32_t a = p[3];
        // Colour is weighted by alpha, so a fully transparent pixel adds only to the alpha sum and
        // the count.
        s[0] += p[0] * a;
        s[1] += p[1] * a;
        s[2] += p[2] * a;
        s[3] += a;
        s[4] += 1;
    }
}

RgbaThumb BoxScaler::finish() const {
    RgbaThumb out;
    out.width = target_.width;
    out.height = target_.height;
    out.rgba.assign(static_cast<size_t>(target_.width) * target_.height * 4, 0);
    for (size_t i = 0; i < static_cast<size_t>(target_.width) * target_.height; ++i) {
        const uint64_t* s = sums_.data() + i * 5;
        // Cells with no rows or only transparent pixels stay all zero.
        if (s[4] == 0 || s[3] == 0) {
            continue;
        }
        uint8_t* o = out.rgba.data() + i * 4;
        // Dividing by the alpha sum, rounded to nearest, undoes the weighting. (255,0,0,255) and
        // (0,0,0,0) give red 255 and alpha (255+1)/2 = 128.
        o[0] = static_cast<uint8_t>((s[0] + s[3] / 2) / s[3]);
        o[1] = static_cast<uint8_t>((s[1] + s[3] / 2) / s[3]);
        o[2] = static_cast<uint8_t>((s[2] + s[3] / 2) / s[3]);
        o[3] = static_cast<uint8_t>((s[3] + s[4] / 2) / s[4]);
    }
    return out;
}

} // namespace thumbnail
