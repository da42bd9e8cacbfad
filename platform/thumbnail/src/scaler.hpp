#pragma once
// Streaming box downscaler: the decoders hand it source rows one at a time and it sums each
// source pixel into the target pixel that covers it, weighting colour by alpha so that
// transparent pixels do not darken the edges. Memory is the target's size only.
#include <thumbnail/picture.hpp>

#include <cstdint>
#include <vector>

namespace thumbnail {

class BoxScaler {
public:
    BoxScaler(Dimensions source, Dimensions target);
    // One source row of RGBA bytes (source width * 4); rows beyond the source height are
    // ignored.
    void add_row(const uint8_t* rgba);
    // The averaged picture; rows never added count as transparent.
    RgbaThumb finish() const;

private:
    Dimensions source_;
    Dimensions target_;
    uint32_t next_row_ = 0;
    std::vector<uint32_t> column_of_; // target column of each source column
    std::vector<uint64_t> sums_;      // per target pixel: r*a, g*a, b*a, a, count
};

} // namespace thumbnail
