#pragma once
// Playing a recorded Scene into pixels with cairo: into any ARGB32 buffer (the window uploads
// it to a texture) or into an offscreen frame that the screenshot mode encodes as PNG. Both use
// the same code, so the window and the PNG show the same frame.
#include <morv_ui/color.hpp>
#include <morv_ui/scene.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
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

// A rectangle of whole pixels of a frame.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Draws the frames of one window into one buffer that keeps the frame drawn last. Each frame is
// compared with the one before: where a scrolled viewport's content only moved by whole pixels,
// its pixels are moved, and only what changed is drawn again. Every frame comes out the same,
// pixel for pixel, as render_scene_argb draws it whole.
class FrameRepainter {
public:
    FrameRepainter();
    ~FrameRepainter();
    FrameRepainter(const FrameRepainter&) = delete;
    FrameRepainter& operator=(const FrameRepainter&) = delete;

    // What drawing one frame did.
    struct Repaint {
        // The rectangles whose pixels may have changed: none when the frame shows what the
        // last one showed, or when the buffer can't be used.
        std::vector<PixelRect> changed;
        // How many of their pixels were drawn (the others were moved).
        int64_t drawn = 0;
    };

    // Draws `scene` into the buffer (as render_scene_argb takes it), which must still hold the
    // frame this drew last there: else (another buffer, size, stride or background, or after
    // forget) the whole frame is drawn.
    Repaint draw(const Scene& scene, uint8_t* data, int width, int height, int stride,
                 Color background);
    // The buffer no longer holds the last frame (the window's pixels were lost).
    void forget();

private:
    struct Last;
    std::unique_ptr<Last> last_;
};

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
