// The reorder drag's states and its target rule.
#include "sidebar/reorder_drag.hpp"

#include <cmath>

namespace file_explorer::sidebar {

// Target starts at the source row, so a press that never becomes a drag, or a drag that ends where
// it began, gives finish() nothing to report.
void ReorderDrag::arm(size_t source, morv_ui::Point point, double grab_offset) {
    source_ = source;
    target_ = source;
    press_ = point;
    current_ = point;
    grab_offset_ = grab_offset;
    state_ = State::Armed;
}

size_t ReorderDrag::target_index(const ReorderGeometry& geometry) const {
    if (geometry.count == 0) {
        return 0;
    }
    // Pitch is the distance between the leading edges of two rows. For example, origin 0, extent
    // 20 and spacing 4 give a pitch of 24, and source row 2 starts at 48. A pointer at 70 with
    // grab offset 10 puts the leading edge at 60, so delta is 0.5, which rounds to 1 and gives
    // target 3.
    const double pitch = geometry.extent + geometry.spacing;
    const double pos = along(current_) - grab_offset_;
    // A zero or negative pitch gives no delta, so the target stays at the source row.
    const double delta_rows =
        pitch > 0 ? (pos - (geometry.origin + static_cast<double>(source_) * pitch)) / pitch : 0.0;
    // std::round rounds halves away from zero; a NaN or a huge value must not reach a cast.
    const double rounded = std::round(delta_rows);
    // Count is at least 1 here, so count - 1 cannot wrap.
    const double last = static_cast<double>(geometry.count - 1);
    double target = static_cast<double>(source_) + (std::isfinite(rounded) ? rounded : 0.0);
    if (std::isnan(target) || target < 0) {
        target = 0;
    }
    if (target > last) {
        target = last;
    }
    // The target lies in 0..count-1 here, so the cast is in range.
    return static_cast<size_t>(target);
}

bool ReorderDrag::update(morv_ui::Point point, const ReorderGeometry& geometry) {
    if (state_ == State::Idle) {
        return false;
    }
    current_ = point;
    bool started = false;
    if (state_ == State::Armed) {
        // The drag stays Armed until the pointer is threshold_ away in straight-line distance;
        // current_ still follows the pointer meanwhile.
        if (std::hypot(point.x - press_.x, point.y - press_.y) < threshold_) {
            return false;
        }
        state_ = State::Dragging;
        started = true;
    }
    const size_t before = target_;
    target_ = target_index(geometry);
    // Returning true when the drag starts lets the caller redraw even if the target did not
    // change.
    return started || target_ != before;
}

// Only a live drag is retargeted; an Armed drag keeps target equal to source.
void ReorderDrag::relayout(const ReorderGeometry& geometry) {
    if (state_ == State::Dragging) {
        target_ = target_index(geometry);
    }
}

std::optional<std::pair<size_t, size_t>> ReorderDrag::finish() {
    const bool was_dragging = state_ == State::Dragging;
    // Every finish returns to Idle, even one called while Armed or already Idle.
    state_ = State::Idle;
    if (was_dragging && target_ != source_) {
        return std::make_pair(source_, target_);
    }
    return std::nullopt;
}

} // namespace file_explorer::sidebar
