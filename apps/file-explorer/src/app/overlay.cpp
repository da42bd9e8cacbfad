// Everything painted above the widgets, in one fixed order of layers: the path bar's completion
// popup, the navigation shell's overlay, the status bubble, the modal panel, the context menus,
// the highlight of the folder under a drag and the badge that follows the pointer. Each frame
// is drawn from the current state; nothing here reads the file system.
#include "app/files_app.hpp"
#include "history/history_view.hpp"
#include "i18n/i18n.hpp"
#include "panels/panel_draw.hpp"
#include "panels/panel_geometry.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>

namespace file_explorer {

std::string FileExplorerWidget::status_text() const {
    std::string base =
        status_message_
            ? *status_message_
            : i18n::message_with_args("files-item-count", {{"count", folder_.entries->size()}});
    if (folder_.selection.empty()) {
        return base;
    }
    return i18n::message_with_args("files-selected-count",
                                   {{"base", base}, {"count", folder_.selection.count()}});
}

void FileExplorerWidget::draw_status_bubble(morv_ui::DrawContext& ctx) {
    const std::string text = status_text();
    const auto now = clock_->now();
    if (text != last_status_shown_) {
        last_status_shown_ = text;
        if (bubble_at_once_) {
            status_bubble_.show_at_once(now);
        } else {
            status_bubble_.poke(now);
        }
    }
    bubble_at_once_ = false;
    if (text.empty()) {
        bubble_drawn_alpha_ = bubble_target_alpha(now);
        return;
    }
    const morv_ui::Size pill = morv_ui::StatusBubble::pill_size(ctx.text, text, 12);
    const double x1 = bounds_.right - 14, y1 = bounds_.bottom - 14;
    const double x0 = x1 - pill.width, y0 = y1 - pill.height;
    bool hovered = status_held_ || containing_archive().has_value();
    if (!hovered) {
        hovered = pointer_.x >= x0 - 40 && pointer_.x <= bounds_.right && pointer_.y >= y0 - 24 &&
                  pointer_.y <= bounds_.bottom;
    }
    status_bubble_.set_hover(hovered, now);
    const float opacity = bubble_target_alpha(now);
    bubble_drawn_alpha_ = opacity;
    if (opacity <= 0)
        return;
    const morv_ui::Rect rect{x0, y0, x1, y1};
    ctx.scene.push_layer(opacity, morv_ui::Rect{x0 - 12, y0 - 14, x1 + 12, y1 + 14});
    morv_ui::StatusBubble::draw_pill(ctx.scene, ctx.text, ctx.theme, rect, text, 12);
    ctx.scene.pop_layer();
}

const HistoryViewTexts& FileExplorerWidget::history_texts() const {
    // The texts change only with the panel or the people who name its versions; a frame that
    // finds both as they were reuses them (no message formatting, no diff).
    if (!history_texts_ || !history_texts_for_ ||
        !(*history_texts_for_ == *modal_panel_->history) ||
        history_texts_people_ != identities_.directory()) {
        history_texts_ = history_view_texts(*modal_panel_, identities_.directory());
        history_texts_for_ = *modal_panel_->history;
        history_texts_people_ = identities_.directory();
    }
    return *history_texts_;
}

void FileExplorerWidget::draw_modal_panel(morv_ui::DrawContext& ctx) const {
    const ModalPanel& panel = *modal_panel_;
    draw_panel_scrim(ctx.scene, ctx.theme, bounds_, modal_panel_rect(bounds_, panel));
    const HistoryViewTexts* texts = panel.history ? &history_texts() : nullptr;
    // The panel is drawn from its state, the window's bounds, the theme and the text renderer
    // alone: a frame that finds them as they were copies the commands recorded then instead of
    // building labels and measuring texts again. The probe tells apart two renderers that came
    // to live at the same address.
    const double probe = ctx.text.measure("Wg", ctx.theme.text_body);
    const PanelPicture* last = panel_picture_ ? &*panel_picture_ : nullptr;
    const bool same = last != nullptr && last->text == &ctx.text && last->text_probe == probe &&
                      last->bounds == bounds_ && last->theme == ctx.theme &&
                      last->texts.has_value() == (texts != nullptr) &&
                      (texts == nullptr || *last->texts == *texts) && last->panel == panel;
    if (!same) {
        PanelPicture picture{panel,     texts ? std::optional(*texts) : std::nullopt,
                             bounds_,   ctx.theme,
                             &ctx.text, probe,
                             {}};
        morv_ui::Scene& scene = picture.scene;
        // The panel looks the same until its state changes while the window behind it may
        // not: the renderer keeps its pixels and leaves out what it hides.
        scene.push_retained_layer();
        const morv_ui::Rect p = draw_panel_frame(scene, ctx.text, ctx.theme, bounds_, panel);
        if (texts != nullptr) {
            draw_history_body(scene, ctx.text, ctx.theme, p, *texts);
        } else {
            draw_general_body(scene, ctx.text, ctx.theme, bounds_, panel);
        }
        draw_panel_close_box(scene, ctx.theme, p);
        scene.pop_layer();
        panel_picture_ = std::move(picture);
    }
    ctx.scene.append(panel_picture_->scene);
}

void FileExplorerWidget::draw_drop_highlight(morv_ui::DrawContext& ctx) const {
    if (!hovered_drop_target_) {
        return;
    }
    std::optional<morv_ui::Rect> target;
    {
        const DropTargetRows::Borrow rows = drop_targets_.borrow();
        for (const DropTargetRow& row : rows.rows()) {
            if (row.path == *hovered_drop_target_) {
                target = row.rect;
                break;
            }
        }
    }
    if (!target &&
        morv_base::same_path(*hovered_drop_target_, morv_base::parent_path(folder_.location))) {
        target = toolbar_->up_button_bounds();
    }
    if (!target) {
        return;
    }
    const morv_ui::Rect r = target->inset(6, 2);
    const double radius = std::min(std::min(r.width(), r.height()) / 2, 8.0);
    ctx.scene.fill_rounded_rect(r, radius, ctx.theme.colors.accent.scale_alpha(0.25f));
    ctx.scene.stroke_rounded_rect(r, radius, ctx.theme.colors.accent, 2);
}

void FileExplorerWidget::draw_drag_badge(morv_ui::DrawContext& ctx) const {
    if (!pressed_drag_item_ || dragged_paths_.empty()) {
        return;
    }
    const std::filesystem::path& first = dragged_paths_.front();
    std::string label;
    if (dragged_paths_.size() < 2) {
        const std::string name = morv_base::last_component(first.native());
        label = morv_base::lossy_utf8(name.empty() ? first.native() : name);
    } else {
        label = i18n::message_with_args("files-drag-items", {{"count", dragged_paths_.size()}});
    }
    const auto& theme = ctx.theme;
    const float size = theme.text_heading;
    // A long name is cut with "…" so the badge stays a badge, and never wider than the window.
    constexpr double kLabelMax = 320, kChrome = 34 + 10, kHeight = 30;
    const double room = std::max(bounds_.width() - kChrome, 0.0);
    label = ctx.text.ellipsize(label, size, std::min(kLabelMax, room));
    const double width = ctx.text.measure(label, size);
    // Below and right of the pointer; where the window ends first, on the pointer's other
    // side, and never past the window's left or top edge.
    double x0 = pointer_.x + 14, y0 = pointer_.y + 6;
    if (x0 + width + kChrome > bounds_.right) {
        x0 = std::max(pointer_.x - 14 - width - kChrome, bounds_.left);
    }
    if (y0 + kHeight > bounds_.bottom) {
        y0 = std::max(pointer_.y - 6 - kHeight, bounds_.top);
    }
    const morv_ui::Rect badge{x0, y0, x0 + width + kChrome, y0 + kHeight};
    ctx.scene.fill_rounded_rect(badge, theme.radius_badge, theme.colors.surface_raised);
    ctx.scene.stroke_rounded_rect(badge, theme.radius_badge, theme.colors.border, 1);
    morv_ui::icons::draw_icon(ctx.scene, morv_ui::icons::icon_for_path(first, dragging_folder_),
                              {x0 + 10, y0 + 7, x0 + 26, y0 + 23}, theme.colors.text_primary, 1.5);
    ctx.text.draw_text(ctx.scene, label, {x0 + 34, y0 + (30 - size) / 2 - 0.2 * size}, size,
                       theme.colors.text_primary);
}

bool FileExplorerWidget::bubble_can_show() const {
    // Nothing to count while a listing is under way; the sidebar may cover the corner.
    return !loading_ && !(shell_->is_compact() && shell_->is_sidebar_shown());
}

float FileExplorerWidget::bubble_target_alpha(morv_base::MonoInstant now) const {
    if (!bubble_can_show()) {
        return 0;
    }
    if (reduced_motion_) {
        return status_bubble_.is_visible(now) ? 1.0f : 0.0f;
    }
    return status_bubble_.alpha(now);
}

void FileExplorerWidget::draw_overlay(morv_ui::DrawContext& ctx) {
    reduced_motion_ = ctx.theme.reduced_motion;
    toolbar_->draw_overlay(ctx); // the path bar's completion popup
    shell_->draw_overlay(ctx);
    if (bubble_can_show()) {
        draw_status_bubble(ctx);
    } else {
        bubble_drawn_alpha_ = 0;
    }
    if (search_->is_open() && !modal_panel_) {
        search_->draw(bounds_, ctx);
    }
    if (modal_panel_) {
        draw_modal_panel(ctx);
        draw_remote_name_input(ctx);
    }
    if (context_menu_->is_open()) {
        context_menu_->draw(ctx);
    }
    if (submenu_->is_open()) {
        submenu_->draw(ctx);
    }
    draw_drop_highlight(ctx);
    draw_drag_badge(ctx);
}

} // namespace file_explorer
