// The drag session: arming, beginning, offering to the desktop, hovering, ending, and the
// highlight and badge it draws.
#include "views/drag_session.hpp"
#include "desktop/drag.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace file_explorer::views {

namespace {

std::string joined_for_log(const std::vector<std::filesystem::path>& paths) {
    std::string out;
    for (const auto& p : paths) {
        if (!out.empty()) {
            out += ", ";
        }
        out += morv_base::lossy_utf8(p.native());
    }
    return out;
}

bool contains(const std::optional<morv_ui::Rect>& r, morv_ui::Point p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

} // namespace

void DragSession::arm(ArmedDrag armed) {
    drag::log_debug("drag armed path=" + morv_base::lossy_utf8(armed.path.native()) + " at=(" +
                    std::to_string(armed.at.x) + ", " + std::to_string(armed.at.y) + ")");
    armed_ = std::move(armed);
}

std::optional<ArmedDrag> DragSession::follow_armed(const morv_ui::Event& event,
                                                   morv_ui::Point pointer) {
    if (event.is_release(morv_ui::PointerButton::Primary) && !pressed_) {
        armed_.reset();
    }
    if (event.kind == morv_ui::EventKind::PointerMove && armed_ && !pressed_ &&
        std::hypot(pointer.x - armed_->at.x, pointer.y - armed_->at.y) > kStartDistance) {
        return std::exchange(armed_, std::nullopt);
    }
    return std::nullopt;
}

void DragSession::begin(const std::filesystem::path& path, bool is_dir) {
    if (pressed_) {
        return; // a drag is already under way
    }
    armed_.reset();
    drag::log_debug("drag begins path=" + morv_base::lossy_utf8(path.native()));
    // A plain click on one of several selected entries left them as the drag's candidates.
    std::vector<std::filesystem::path> candidates = std::exchange(paths_, {});
    std::vector<std::filesystem::path> paths;
    if (std::find(candidates.begin(), candidates.end(), path) != candidates.end()) {
        paths = std::move(candidates);
    } else {
        paths = {path};
    }
    paths_ = paths;
    folder_ = is_dir;
    pressed_ = path;
    hovered_.reset();
    drag::set_active(paths);
    offer_to_desktop();
}

bool DragSession::offer_to_desktop() {
    using morv_ui::dnd::FileDragResult;
    const FileDragResult result = starter_ ? starter_(paths_) : FileDragResult::StaysInWindow;
    switch (result) {
    case FileDragResult::StaysInWindow:
        return false;
    case FileDragResult::Taken:
        drag::log_debug("carrying the drag out of this app as a client drag paths=" +
                        joined_for_log(paths_));
        break;
    case FileDragResult::Ended:
        // Released over nothing out there, or over an application that refused the files.
        drag::log_debug("the drag ended outside this app paths=" + joined_for_log(paths_));
        break;
    }
    end();
    return true;
}

void DragSession::end() {
    pressed_.reset();
    paths_.clear();
    hovered_.reset();
    armed_.reset();
    folder_ = false;
    (void)drag::take_active();
}

bool DragSession::end_without_button(const morv_ui::Event& event) {
    using morv_ui::EventKind;
    if (!armed_ && !pressed_) {
        return false;
    }
    // The button that armed or began the drag is no longer held, and its release happened
    // where the window did not hear of it: the window lost the focus, a move comes without the
    // button, or the button is pressed anew (that press then goes on as a press).
    const bool lost = event.kind == EventKind::FocusLost ||
                      (event.kind == EventKind::PointerMove && event.primary_held == false) ||
                      (pressed_ && event.is_press(morv_ui::PointerButton::Primary));
    if (lost) {
        end();
    }
    return lost;
}

DragSession::Step DragSession::handle_event(const morv_ui::Event& event, morv_ui::Point pointer,
                                            bool inside, const UpDropTarget& up) {
    if (event.kind == morv_ui::EventKind::PointerMove) {
        // Leaving the window offers the drag to the applications out there once more (the
        // desktop declined it while it began inside the window).
        if (!inside && drag::is_active() && offer_to_desktop()) {
            return Step::LeftForDesktop;
        }
        // Once the payload is gone the drag left the window: nothing here is hovered.
        hovered_ = drag::is_active() ? drop_target_at(pointer, up)
                                     : std::optional<std::filesystem::path>();
        if (hovered_ && accepts_ && !accepts_(*hovered_, paths_)) {
            hovered_.reset();
        }
        return Step::Hovered;
    }
    if (event.is_release(morv_ui::PointerButton::Primary)) {
        if (inside) {
            return Step::Drop;
        }
        end(); // released outside the window: dropped nowhere
        return Step::EndedOutside;
    }
    return Step::Ignored;
}

std::optional<std::filesystem::path> DragSession::drop_target_at(morv_ui::Point p,
                                                                 const UpDropTarget& up) const {
    if (auto row = rows_.find_at(p, paths_)) {
        return row;
    }
    if (contains(up.bounds, p) && !up.parent.empty()) {
        return up.parent;
    }
    return std::nullopt;
}

DragSession::Drop DragSession::take_drop() {
    (void)drag::take_active();
    Drop drop;
    drop.paths = std::exchange(paths_, {});
    drop.pressed = std::exchange(pressed_, std::nullopt);
    drop.folder = std::exchange(folder_, false);
    hovered_.reset();
    return drop;
}

void DragSession::stage(std::vector<std::filesystem::path> paths,
                        std::optional<std::filesystem::path> hovered, bool folder) {
    pressed_ = paths.empty() ? std::nullopt : std::optional(paths.front());
    paths_ = std::move(paths);
    hovered_ = std::move(hovered);
    folder_ = folder;
}

void DragSession::draw_highlight(morv_ui::DrawContext& ctx, const UpDropTarget& up) const {
    if (!hovered_) {
        return;
    }
    std::optional<morv_ui::Rect> target;
    {
        const DropTargetRows::Borrow rows = rows_.borrow();
        for (const DropTargetRow& row : rows.rows()) {
            if (row.path == *hovered_) {
                target = row.rect;
                break;
            }
        }
    }
    if (!target && morv_base::same_path(*hovered_, up.parent)) {
        target = up.bounds;
    }
    if (!target) {
        return;
    }
    const morv_ui::Rect r = target->inset(6, 2);
    const double radius = std::min(std::min(r.width(), r.height()) / 2, 8.0);
    ctx.scene.fill_rounded_rect(r, radius, ctx.theme.colors.accent.scale_alpha(0.25f));
    ctx.scene.stroke_rounded_rect(r, radius, ctx.theme.colors.accent, 2);
}

void DragSession::draw_badge(morv_ui::DrawContext& ctx, const morv_ui::Rect& bounds,
                             morv_ui::Point pointer) const {
    if (!pressed_ || paths_.empty()) {
        return;
    }
    const std::filesystem::path& first = paths_.front();
    std::string label;
    if (paths_.size() < 2) {
        const std::string name = morv_base::last_component(first.native());
        label = morv_base::lossy_utf8(name.empty() ? first.native() : name);
    } else {
        label = i18n::message_with_args("files-drag-items", {{"count", paths_.size()}});
    }
    const auto& theme = ctx.theme;
    const float size = theme.text_heading;
    // A long name is cut with "…" so the badge stays a badge, and never wider than the window.
    constexpr double kLabelMax = 320, kChrome = 34 + 10, kHeight = 30;
    const double room = std::max(bounds.width() - kChrome, 0.0);
    label = ctx.text.ellipsize(label, size, std::min(kLabelMax, room));
    const double width = ctx.text.measure(label, size);
    // Below and right of the pointer; where the window ends first, on the pointer's other
    // side, and never past the window's left or top edge.
    double x0 = pointer.x + 14, y0 = pointer.y + 6;
    if (x0 + width + kChrome > bounds.right) {
        x0 = std::max(pointer.x - 14 - width - kChrome, bounds.left);
    }
    if (y0 + kHeight > bounds.bottom) {
        y0 = std::max(pointer.y - 6 - kHeight, bounds.top);
    }
    const morv_ui::Rect badge{x0, y0, x0 + width + kChrome, y0 + kHeight};
    ctx.scene.fill_rounded_rect(badge, theme.radius_badge, theme.colors.surface_raised);
    ctx.scene.stroke_rounded_rect(badge, theme.radius_badge, theme.colors.border, 1);
    morv_ui::icons::draw_icon(ctx.scene, morv_ui::icons::icon_for_path(first, folder_),
                              {x0 + 10, y0 + 7, x0 + 26, y0 + 23}, theme.colors.text_primary, 1.5);
    ctx.text.draw_text(ctx.scene, label, {x0 + 34, y0 + (30 - size) / 2 - 0.2 * size}, size,
                       theme.colors.text_primary);
}

} // namespace file_explorer::views
