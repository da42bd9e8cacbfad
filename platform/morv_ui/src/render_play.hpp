#pragma once
// The renderer's inner parts, shared by the command player (renderer.cpp) and the keeping of
// retained layers (retained_layers.cpp): the frame's drawable area and the two ways to play
// commands into a cairo context.
#include "pixel_box.hpp"

#include <morv_ui/scene.hpp>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace morv_ui::detail {

// Coordinates are clamped to this margin around the frame: cairo's fixed-point numbers
// overflow near 2^23, and nothing beyond the margin can be visible anyway.
inline constexpr double kFrameMargin = 4096;

struct FrameBox {
    double w, h;
    double clampx(double x) const { return std::clamp(x, -kFrameMargin, w + kFrameMargin); }
    double clampy(double y) const { return std::clamp(y, -kFrameMargin, h + kFrameMargin); }
    // A drawable box: finite, positive size, clamped near the frame.
    std::optional<Rect> box(const Rect& r) const;
    // The corner radius a rounded rectangle is drawn with: not negative, at most half a side.
    static double sane_radius(double radius, const Rect& box);
    // The width a line is stroked with: 1 for a bad width, at most 256.
    static double sane_width(double width);
};

// How a command meets a box that will be painted over: it paints only inside it (left out),
// it is a fill reaching into it (drawn around it), or it is drawn as it is.
enum class Coverage { Outside, Inside, Around };

// A part of a frame drawn again over the frame before: the context is clipped to `box`, and
// `reach` holds for each command the pixels it can change (for a layer, what its commands can
// change), so that the commands which miss the box are left out.
struct PartialFrame {
    const PixelBox* reach = nullptr;
    PixelBox box;
    // Boxes drawn again afterwards: a command whose pixels in `box` one of them holds is left
    // out too.
    std::span<const PixelBox> later;
    // The same for the commands from `first` on.
    PartialFrame from(size_t first) const { return {reach + first, box, later}; }
    // Whether the command with this reach is left out.
    bool leaves_out(const PixelBox& command_reach) const {
        const PixelBox here = meet(command_reach, box);
        if (here.empty()) {
            return true;
        }
        for (const PixelBox& l : later) {
            if (l.holds(here)) {
                return true;
            }
        }
        return false;
    }
};

// Plays commands in order, each bad one skipped; layers left open are closed at the end.
// `covered`, when given, is a box that will be painted over afterwards: commands that paint
// only inside it are left out, and fills that reach into it are drawn around it. `known`, when
// given, holds how each command meets that box, found before. `partial`, when given, leaves
// out what misses its box.
void play_commands(cairo_t* cr, std::span<const SceneCommand> commands, const FrameBox& fr,
                   const Rect* covered = nullptr, const Coverage* known = nullptr,
                   const PartialFrame* partial = nullptr);
// Sets every pixel (or every pixel of `clip`) to the colour.
void paint_background(cairo_t* cr, Color background, const Rect* clip = nullptr);
Coverage coverage(const SceneCommand& command, const Rect& covered);
// The four parts of the frame around a box: above, below, left and right of it.
std::array<Rect, 4> bands_around(const FrameBox& fr, const Rect& covered);

// A top-level retained layer: its PushLayer, the end of its commands (its PopLayer, or the end
// of the scene) and the pixels its first command paints opaque.
struct RetainedLayer {
    size_t push = 0;
    size_t end = 0;
    PixelBox opaque;
};
// The retained layers outside every other layer whose first command paints an opaque part.
std::vector<RetainedLayer> find_retained_layers(std::span<const SceneCommand> commands,
                                                const FrameBox& fr);

// Paints the background and plays a whole scene: like play_commands, but the opaque part of
// each retained layer is copied from the pixels kept since an earlier frame with the same
// layer, and what lies hidden beneath it (the background too) is not drawn. With `partial`,
// only its box is drawn (the context must be clipped to it). `found`, when given, holds the
// scene's retained layers, found before.
void play_scene(cairo_t* cr, std::span<const SceneCommand> commands, const FrameBox& fr,
                Color background, const PartialFrame* partial = nullptr,
                const std::vector<RetainedLayer>* found = nullptr);

} // namespace morv_ui::detail
