// Everything painted above the widgets: the status bubble and the modal panel.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"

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

morv_ui::Rect modal_panel_rect(const morv_ui::Rect& bounds, const ModalPanel& panel) {
    const double avail_w = bounds.width();
    const double avail_h = bounds.height();
    const double width = std::clamp(avail_w, 320.0, 680.0) - 32;
    double height =
        panel.lines.empty()
            ? 143.0
            : 116.0 + 27.0 * static_cast<double>(std::min<size_t>(panel.lines.size(), 14));
    if (panel.confirm)
        height += 58;
    height = std::max(std::min(height, avail_h - 32), 180.0);
    const double x0 = bounds.left + (avail_w - width) / 2;
    const double y0 = bounds.top + (avail_h - height) / 2;
    return {x0, y0, x0 + width, y0 + height};
}

void FileExplorerWidget::draw_status_bubble(morv_ui::DrawContext& ctx) {
    const std::string text = status_text();
    const auto now = clock_->now();
    if (text != last_status_shown_) {
        last_status_shown_ = text;
        status_bubble_.poke(now);
    }
    if (text.empty())
        return;
    const morv_ui::Size pill = morv_ui::StatusBubble::pill_size(ctx.text, text, 12);
    const double x1 = bounds_.right - 14, y1 = bounds_.bottom - 14;
    const double x0 = x1 - pill.width, y0 = y1 - pill.height;
    bool hovered = status_held_ || containing_archive().has_value();
    if (!hovered) {
        hovered = pointer_.x >= x0 - 40 && pointer_.x <= bounds_.right && pointer_.y >= y0 - 24 &&
                  pointer_.y <= bounds_.bottom;
    }
    status_bubble_.set_hover(hovered, now);
    float opacity;
    if (ctx.theme.reduced_motion) {
        if (!status_bubble_.is_visible(now))
            return;
        opacity = 1;
    } else {
        opacity = status_bubble_.alpha(now);
        if (opacity <= 0)
            return;
    }
    const morv_ui::Rect rect{x0, y0, x1, y1};
    ctx.scene.push_layer(opacity, morv_ui::Rect{x0 - 12, y0 - 14, x1 + 12, y1 + 14});
    morv_ui::StatusBubble::draw_pill(ctx.scene, ctx.text, ctx.theme, rect, text, 12);
    ctx.scene.pop_layer();
}

void FileExplorerWidget::draw_modal_panel(morv_ui::DrawContext& ctx) const {
    const ModalPanel& panel = *modal_panel_;
    const auto& colors = ctx.theme.colors;
    morv_ui::Color scrim = colors.scrim;
    scrim.a = static_cast<uint8_t>(scrim.a * 0.72);
    ctx.scene.fill_rect(bounds_, scrim);
    const morv_ui::Rect p = modal_panel_rect(bounds_, panel);
    const double w = p.width();
    ctx.scene.fill_rounded_rect(p, ctx.theme.radius_panel, colors.surface_raised);
    ctx.scene.stroke_rounded_rect(p, ctx.theme.radius_panel, colors.border, 1);
    ctx.text.draw_text(ctx.scene, panel.title, {p.left + 24, p.top + 23}, ctx.theme.text_title,
                       colors.text_primary, w - 80);
    ctx.text.draw_text(ctx.scene, panel.summary, {p.left + 24, p.top + 53}, ctx.theme.text_body,
                       colors.text_secondary, w - 48);
    double y = p.top + 88;
    for (size_t i = 0; i < panel.lines.size() && i < 14; ++i) {
        if (y > p.bottom - 26)
            break;
        ctx.scene.fill_rect({p.left + 24, y + 5, p.left + 29, y + 10}, colors.accent);
        ctx.text.draw_text(ctx.scene, panel.lines[i], {p.left + 38, y}, ctx.theme.text_body,
                           colors.text_primary, w - 62);
        y += 27;
    }
    if (panel.confirm) {
        const morv_ui::Rect b{p.left + 24, p.bottom - 50, p.right - 24, p.bottom - 14};
        const bool destructive = static_cast<uint8_t>(*panel.confirm) <= 2;
        const morv_ui::Color colour = destructive ? colors.danger : colors.accent;
        const double radius = std::min(std::min(b.width(), b.height()) / 2, 8.0);
        morv_ui::Color fill = colour;
        fill.a = static_cast<uint8_t>(fill.a * 0.14);
        ctx.scene.fill_rounded_rect(b, radius, fill);
        ctx.scene.stroke_rounded_rect(b, radius, colour, 1.5);
        const std::string label = i18n::message(confirm_message_id(*panel.confirm));
        const double lw = ctx.text.measure(label, ctx.theme.text_body);
        ctx.text.draw_text(ctx.scene, label, {b.left + (b.width() - lw) / 2, b.top + 9},
                           ctx.theme.text_body, colour, b.width() - 24);
    }
    morv_ui::icons::draw_icon(ctx.scene, morv_ui::icons::Icon{morv_ui::icons::kClose},
                              {p.right - 42, p.top + 12, p.right - 14, p.top + 40},
                              colors.text_secondary, 1.5);
}

void FileExplorerWidget::draw_overlay(morv_ui::DrawContext& ctx) {
    shell_->draw_overlay(ctx);
    if (!(shell_->is_compact() && shell_->is_sidebar_shown())) {
        draw_status_bubble(ctx);
    }
    if (modal_panel_) {
        draw_modal_panel(ctx);
    }
    if (context_menu_->is_open()) {
        context_menu_->draw(ctx);
    }
    if (submenu_->is_open()) {
        submenu_->draw(ctx);
    }
}

} // namespace file_explorer
