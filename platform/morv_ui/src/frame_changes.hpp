#pragma once
// What changed from one frame to the next, found from the two frames' commands, so that only
// that is drawn again over the frame before.
//
// A pixel's value depends only on the commands that can change it, their order and the layers
// around them. Two frames are compared level by level (the commands outside every layer, then
// within each layer found in both): the commands of one level are paired with equal commands of
// the other in the same order, and what stays unpaired, in either frame, is drawn again. A
// layer paired with an equal layer is compared inside.
//
// cairo draws some commands (their edges rasterised: rounded shapes, strokes, pictures, clips
// that are not rectangles on whole pixels) a little differently when the area drawn cuts them.
// Drawn again, such a command is drawn whole or not at all: the boxes drawn again grow over it.
//
// A scrolled viewport (Scene::push_scroll_layer) whose content moved by whole pixels (its
// offset moved, or most of its texts moved alike: rows listed above the rows shown) keeps its
// pixels: they are moved, and within the viewport the frame before, moved, is compared with the
// new one. A command counts as moved only when it is drawn the same wherever it stands: its
// coordinates move exactly, a rasterised command lies within the frame and its clips in both
// frames (or between their left and right edges, when only cuts at its sides matter), a scaled
// picture never does.
#include "pixel_box.hpp"
#include "render_play.hpp"

#include <morv_ui/scene.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morv_ui::detail {

// One frame's commands with what comparing and drawing them again needs of each.
class FrameSketch {
public:
    struct Command {
        // The pixels it can change: none when it draws nothing. A layer: what its commands can
        // change within its clip.
        PixelBox reach;
        // Rasterised: the box its edges lie in (a layer: its clip's).
        PixelBox shape;
        // The frame within every enclosing layer's clip: every pixel the clips touch (outer),
        // and the pixels they hold whole (inner).
        PixelBox outer_limit;
        PixelBox inner_limit;
        // A layer with a clip: the pixels its clip holds whole.
        PixelBox clip_whole;
        // A layer: the index of its pop (the end of the commands when it has none).
        uint32_t end = 0;
        bool rasterised = false;
        // Rasterised, but cut only above or below it is drawn the same where it is not cut:
        // cairo keeps the lines of its edges and only limits their rows (not so for a picture,
        // or within a clip that is not a rectangle on whole pixels, where the clip and the
        // shape are intersected first).
        bool rows_free = false;
    };

    FrameSketch(std::span<const SceneCommand> commands, const FrameBox& fr);

    std::span<const SceneCommand> commands() const { return commands_; }
    const Command& operator[](size_t i) const { return sketch_[i]; }
    const FrameBox& frame() const { return frame_; }
    PixelBox frame_pixels() const;
    // Each command's reach, in order (for PartialFrame).
    const PixelBox* reach() const { return reach_.data(); }

private:
    std::span<const SceneCommand> commands_;
    FrameBox frame_;
    std::vector<Command> sketch_;
    std::vector<PixelBox> reach_;
};

// Pixels of a frame that keep their value but move: new(p) = before(p - (dx, dy)) for every
// pixel p of `area`.
struct FrameShift {
    PixelBox area;
    int dx = 0, dy = 0;
};

struct FrameChanges {
    std::optional<FrameShift> shift;
    // What must be drawn again, after the shift.
    std::vector<PixelBox> damage;
};

// What changed from `before` to `after` (frames of the same size).
FrameChanges compare_frames(const FrameSketch& before, const FrameSketch& after);

// The boxes to draw `after` again in, in order, so that, with the changes, it comes out exactly
// as drawn whole: the damage, then boxes that hold whole each rasterised command the damage
// cuts; boxes that overlap much merged, at most a few of each kind kept.
std::vector<PixelBox> repaint_boxes(const FrameSketch& after, std::vector<PixelBox> damage);

} // namespace morv_ui::detail
