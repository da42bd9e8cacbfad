#pragma once
// Scaling a picture once for a size it is drawn at again and again. Scaling with a good filter
// costs far more than copying: a picture painted at the same size frame after frame is scaled
// once here and then painted at its own size, which the renderer copies pixel for pixel.
#include <morv_ui/geometry.hpp>
#include <morv_ui/image.hpp>

#include <cstdint>

namespace morv_ui::image_store {

// The largest side `scale_to_cover` makes.
inline constexpr uint32_t kMaxScaledSide = 4096;

// A new picture of exactly width x height pixels showing the picture as `paint_image_cover`
// would in a box of that size (scaled with a good filter, overflow cropped, centred). None for
// an unusable picture or a size of 0 or over kMaxScaledSide.
ImageRef scale_to_cover(const ImageRef& image, uint32_t width, uint32_t height);

// The box of the same size whose corners lie on whole pixels (nearest), so that a picture of
// that size painted into it is copied pixel for pixel.
Rect pixel_aligned(const Rect& box);

} // namespace morv_ui::image_store
