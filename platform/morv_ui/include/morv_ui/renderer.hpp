#pragma once
// Playing a recorded Scene into pixels with cairo: into any ARGB32 buffer (the window uploads
// it to a texture) or into an offscreen frame that the screenshot mode encodes as PNG. Both use
// the same code, so the window and the PNG show the same frame.
#include <morv_ui/color.hpp>
#include <morv_ui/scene.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace morv_ui {

// Largest side of a frame; larger requests are clamped (no unbounded allocation).
inline constexpr uint32_t kMaxFrameSide = 8192;

// Renders `scene` into a premultiplied ARGB32 buffer (cairo's native-endian layout) of the
// given size and stride (bytes per row), first clearing it to `background`. Commands with
// non-finite coordinates or empty boxes are skipped. Returns false when the buffer cannot
// be used (null, non-positive size, stride too small).
bool render_scene_argb(const Scene& scene, uint8_t* data, int width, int height, int stride,
                       Color background = Color::transparent());

// One rendered frame: premultiplied ARGB32 pixels, width * height, row by row.
struct RenderedFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    // The straight-alpha RGBA bytes of the pixel at (x, y); zero outside the frame.
    std::array<uint8_t, 4> rgba_at(uint32_t x, uint32_t y) const;
};

class OffscreenRenderer {
public:
    // A renderer for frames of that size (each side clamped to 1..kMaxFrameSide).
    OffscreenRenderer(uint32_t width, uint32_t height);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // Renders the scene over an opaque background (the scene normally fills it itself).
    // Never fails: a command that cannot be drawn is skipped, the rest of the frame stays.
    RenderedFrame render_resilient(const Scene& scene) const;

    // PNG bytes (8-bit RGBA, not premultiplied) of a rendered frame's pixels.
    static std::expected<std::vector<uint8_t>, std::string>
    encode_png(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
    static std::expected<std::vector<uint8_t>, std::string> encode_png(const RenderedFrame& f) {
        return encode_png(f.width, f.height, f.pixels);
    }

private:
    uint32_t width_;
    uint32_t height_;
};

} // namespace morv_ui
