#pragma once
// ReorderDrag: the tracker behind dragging a row of a list to a new place. A press arms it;
// once the pointer has moved the start threshold away it drags, and the target row follows
// the dragged row's leading edge, rounded to the nearest row and clamped to the list. The
// finished drag yields (source, target) only when the row really moved.
#include <morv_ui/geometry.hpp>

#include <cstdint>
#include <optional>
#include <utility>

namespace file_explorer::sidebar {

// The rows the drag moves over, along its axis: leading edge of row 0, row extent, spacing
// between rows and the row count.
struct ReorderGeometry {
    double origin = 0;
    double extent = 0;
    double spacing = 0;
    size_t count = 0;
};

class ReorderDrag {
public:
    enum class State : uint8_t { Armed = 0, Dragging = 1, Idle = 2 };
    enum class Axis : uint8_t { Vertical = 0, Horizontal = 1 };

    ReorderDrag(double threshold, Axis axis) : threshold_(threshold), axis_(axis) {}

    // Arms a drag of row `source` pressed at `point`; `grab_offset` is the pointer's distance
    // from the row's leading edge along the axis.
    void arm(size_t source, morv_ui::Point point, double grab_offset);
    // Moves the pointer; true when the target changed or the drag just started.
    bool update(morv_ui::Point point, const ReorderGeometry& geometry);
    // Recomputes the target over a new geometry while dragging.
    void relayout(const ReorderGeometry& geometry);
    // Ends the drag; (source, target) when it was dragging and the row moved.
    std::optional<std::pair<size_t, size_t>> finish();

    State state() const { return state_; }
    bool is_idle() const { return state_ == State::Idle; }
    bool is_dragging() const { return state_ == State::Dragging; }
    size_t source() const { return source_; }
    size_t target() const { return target_; }
    double grab_offset() const { return grab_offset_; }
    morv_ui::Point current() const { return current_; }
    // The row index that the dragged row's position stands for.
    size_t target_index(const ReorderGeometry& geometry) const;

private:
    double along(morv_ui::Point p) const { return axis_ == Axis::Vertical ? p.y : p.x; }

    size_t source_ = 0;
    double grab_offset_ = 0;
    morv_ui::Point press_;
    morv_ui::Point current_;
    size_t target_ = 0;
    State state_ = State::Idle;
    double threshold_;
    Axis axis_;
};

} // namespace file_explorer::sidebar
