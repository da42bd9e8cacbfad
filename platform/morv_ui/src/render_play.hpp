#pragma once
// The renderer's inner parts, shared by the command player (renderer.cpp) and the keeping of
// retained layers (retained_layers.cpp): the frame's drawable area and the two ways to play
// commands into a cairo context.
#include <morv_ui/scene.hpp>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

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

// Plays commands in order, each bad one skipped; layers left open are closed at the end.
// `covered`, when given, is a box that will be painted over afterwards: commands that paint
// only inside it are left out, and fills that reach into it are drawn around it. `known`, when
// given, holds how each command meets that box, found before.
void play_commands(cairo_t* cr, std::span<const SceneCommand> commands, const FrameBox& fr,
                   const Rect* covered = nullptr, const Coverage* known = nullptr);
// Sets every pixel (or every pixel of `clip`) to the colour.
void paint_background(cairo_t* cr, Color background, const Rect* clip = nullptr);
Coverage coverage(const SceneCommand& command, const Rect& covered);
// The four parts of the frame around a box: above, below, left and right of it.
std::array<Rect, 4> bands_around(const FrameBox& fr, const Rect& covered);

// Paints the background and plays a whole scene: like play_commands, but the opaque part of
// each retained layer is copied from the pixels kept since an earlier frame with the same
// layer, and what lies hidden beneath it (the background too) is not drawn.
void play_scene(cairo_t* cr, const Scene& scene, const FrameBox& fr, Color background);

} // namespace morv_ui::detail
