// Input, accessibility and element anchors of the file view. Every user action becomes a
// command on the root's queue; the view changes only its own copy of the selection.
#include "views/file_view.hpp"
#include "views/file_view_status.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <cmath>

namespace file_explorer::views {
using folder::FileEntry;

using morv_ui::Event;
using morv_ui::EventContext;
using morv_ui::EventKind;
using morv_ui::PointerButton;

namespace {
// A press turns into a drag once the pointer has moved further than this from it.
constexpr double kDragThreshold = 6.0;
} // namespace

// Each case returns at once, so one event changes state along at most one path. Only a pointer
// move can turn a pending press into a drag, and a primary release or a loss of focus clears that
// press without one.
void FileView::handle_event(const Event& event, EventContext& ctx) {
    switch (event.kind) {
    case EventKind::PointerMove: {
        pointer_ = event.position();
        // Hover is recomputed from the new pointer on every move, including moves outside the
        // items, where item_at gives an empty hit.
        const auto hit = item_at(pointer_.x, pointer_.y);
        if (hit != hovered_) {
            hovered_ = hit;
        }
        if (event.primary_held == false) {
            press_.reset(); // the press ended where the window did not see its release
        }
        if (press_) {
            // Distance is measured from the press point, not the previous move. For example, a
            // press at (100,100) and a move to (104,105) gives about 6.4, which is past the
            // threshold, so a drag starts.
            const double d = std::hypot(pointer_.x - press_->at.x, pointer_.y - press_->at.y);
            if (d > kDragThreshold) {
                // The press is cleared right after DragOut is queued, so one press yields at most
                // one DragOut, however far the pointer keeps moving.
                commands_.push(cmd::DragOut{press_->path, press_->is_dir});
                press_.reset();
            }
        }
        return;
    }
    case EventKind::PointerRelease:
        // Only a primary release ends a pending press; releases of other buttons leave it armed.
        if (event.button == PointerButton::Primary) {
            pointer_ = event.position();
            press_.reset();
        }
        return;
    case EventKind::PointerPress:
        handle_pointer_press(event, ctx);
        return;
    case EventKind::KeyPress:
        handle_key(event, ctx);
        return;
    case EventKind::FocusLost:
        // Dropping the press here stops a later move, seen without focus, from starting a drag.
        press_.reset();
        return;
    default:
        return;
    }
}

std::filesystem::path FileView::path_at(std::optional<size_t> row) const {
    // Gives an empty path both for no hit and for a row past the end of entries_, so commands
    // never index outside the snapshot.
    return row && *row < entries_.size() ? entries_.path(*row) : std::filesystem::path();
}

void FileView::handle_pointer_press(const Event& event, EventContext& ctx) {
    pointer_ = event.position();
    // On a right press, an unselected item becomes the only selection, while one already selected
    // keeps the whole selection for the menu. ContextSelect is queued even on empty space, with no
    // row and an empty path.
    if (event.button == PointerButton::Secondary) {
        const auto hit = item_at(pointer_.x, pointer_.y);
        if (hit) {
            if (!selection_.is_selected(*hit)) {
                selection_.select_only(*hit);
            }
            ctx.focus_request = std::string(kWidgetKey);
        }
        commands_.push(cmd::ContextSelect{hit, path_at(hit)});
        return;
    }
    if (event.button != PointerButton::Primary) {
        return;
    }
    // In list mode the header band is tested before items. Its top follows header_top(), so it
    // stays clickable while scrolled, and its height of 30 times the zoom matches kHeader in the
    // layout.
    if (!grid_) {
        const double top = header_top();
        const double bottom = top + 30 * item_zoom_;
        if (pointer_.y >= top && pointer_.y < bottom && pointer_.x >= bounds_.left &&
            pointer_.x <= bounds_.right) {
            for (uint8_t c = 0; c < 3; ++c) {
                if (!column_shown(c)) {
                    continue;
                }
                const auto span = list_column_rect(c);
                if (pointer_.x >= span.left && pointer_.x < span.right) {
                    // The command carries the column index plus one; for example, a press over
                    // column 0 queues SortByColumn{1}.
                    commands_.push(cmd::SortByColumn{static_cast<uint8_t>(c + 1)});
                    ctx.handled = true;
                    return;
                }
            }
            return; // on the band, between columns
        }
    }
    const auto hit = item_at(pointer_.x, pointer_.y);
    if (!hit) {
        return;
    }
    const size_t i = *hit;
    // Control or super toggles the item and shift extends from the anchor. The local copy changes
    // before the command is queued, so the view shows the new selection before the root rebuilds
    // it.
    const bool toggle = event.modifiers.control || event.modifiers.super;
    const bool extend = event.modifiers.shift;
    selection_.apply_click(i, toggle, extend);
    ctx.focus_request = std::string(kWidgetKey);
    commands_.push(cmd::Click{i, toggle, extend, path_at(i)});
    ctx.handled = true;
    // Only a plain press on a real entry arms a drag; toggle and extend clicks never start one.
    if (toggle || extend || i >= entries_.size()) {
        return;
    }
    const FileEntry& e = entries_[i];
    // Recording the press point here is what lets PointerMove measure the drag threshold against
    // it.
    press_ = Press{e.path, pointer_, e.is_dir};
    commands_.push(cmd::ArmDrag{e.path, pointer_.x, pointer_.y, e.is_dir});
}

// Maps an arrow key to the next index in a grid of count items, clamped to 0..count-1, with no
// focus treated as index 0. For example, with count 10, 4 columns and focus 7, Down gives 7 +
// min(4, 2) = 9, Up gives 3 and Left gives 6; Up from 2 gives 0.
std::optional<size_t> grid_key_target(morv_ui::Key key, std::optional<size_t> focus, size_t count,
                                      size_t columns) {
    using morv_ui::Key;
    if (count == 0 ||
        (key != Key::Left && key != Key::Right && key != Key::Up && key != Key::Down)) {
        return std::nullopt;
    }
    const size_t cols = std::max<size_t>(columns, 1);
    const size_t last = count - 1;
    const size_t at = focus ? std::min(*focus, last) : 0;
    switch (key) {
    case Key::Left:
        return at > 0 ? at - 1 : 0;
    case Key::Right:
        return std::min(at + 1, last);
    case Key::Up:
        return at < cols ? 0 : at - cols;
    case Key::Down:
        return at + std::min(cols, last - at); // min(at + cols, last) without overflow
    default:
        return std::nullopt;
    }
}

void FileView::handle_key(const Event& event, EventContext& ctx) {
    // Keys move the selection only in grid mode, with focus, a key code and at least one entry;
    // list mode ignores them here.
    if (!grid_ || !focused_ || !event.key || entries_.empty()) {
        return;
    }
    const auto next = grid_key_target(*event.key, selection_.cursor(), entries_.size(), columns_);
    if (!next) {
        return;
    }
    const bool extend = event.modifiers.shift;
    // Keep the copy in step so that a second key before the next rebuild moves on from here.
    selection_.move_to(*next, extend);
    commands_.push(cmd::MoveSelection{*next, extend, path_at(*next)});
    ctx.handled = true;
}

// ---- Accessibility and anchors --------------------------------------------------------------

std::optional<morv_ui::AccessNode> FileView::accessibility() const {
    // The list node's bounds are clipped to the visible area when one is set. The cursor entry
    // supplies the node's value and a 1-based position out of n.
    const size_t n = entries_.size();
    morv_ui::Rect list_bounds = bounds_;
    if (visible_area_) {
        list_bounds = morv_ui::intersect(bounds_, *visible_area_);
    }
    auto node = morv_ui::AccessNode(morv_ui::Role::List)
                    .with_id("file_view")
                    .with_label(i18n::message("files-a11y-list"))
                    .with_bounds(list_bounds)
                    .with_focused(focused_);
    node.focusable = true;
    const auto cursor = selection_.cursor();
    if (cursor && *cursor < n) {
        node = std::move(node).with_value(entries_.name(*cursor)).with_position(*cursor + 1, n);
    }
    std::vector<morv_ui::AccessNode> children;
    children.reserve(n);
    // One child per entry, visible or not; ids use the same "file_row:" plus name scheme as
    // element_anchors, so anchors and access nodes can be matched by id.
    for (size_t i = 0; i < n; ++i) {
        const FileEntry& e = entries_[i];
        children.push_back(morv_ui::AccessNode(morv_ui::Role::ListItem)
                               .with_id("file_row:" + e.name)
                               .with_label(e.name)
                               .with_description(entry_description(e, entry_status(e)))
                               .with_bounds(item_rect(i))
                               .with_selected(selection_.is_selected(i))
                               .with_position(i + 1, n));
    }
    return std::move(node).with_children(std::move(children));
}

std::vector<morv_ui::ElementAnchor> FileView::element_anchors() const {
    std::vector<morv_ui::ElementAnchor> anchors;
    anchors.reserve(entries_.size());
    // One anchor per entry at its full item rectangle, in list or grid form according to grid_.
    for (size_t i = 0; i < entries_.size(); ++i) {
        anchors.push_back({"file_row:" + entries_.name(i), item_rect(i)});
    }
    return anchors;
}

} // namespace file_explorer::views
