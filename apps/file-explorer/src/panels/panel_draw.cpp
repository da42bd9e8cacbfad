// The modal panel's scrim, frame, general body (with the remote folder panel's picked row,
// scroll bar and name label) and close box.
#include "panels/panel_draw.hpp"

#include "i18n/i18n.hpp"
#include "panels/panel_geometry.hpp"

#include <morv_ui/contrast.hpp>
#include <morv_ui/icons.hpp>

#include <algorithm>
#include <cmath>

namespace file_explorer::panels {

namespace {

// The scrim over the whole window, as four bands around the panel's opaque middle: the panel
// covers that middle anyway, and blending a translucent colour over most of the window is the
// largest part of the cost of a frame with a panel. The corner zones (the panel's radius) stay
// scrimmed, so the rounded corners show the darkened window behind them. Inner band edges lie
// on whole pixels, so the bands neither overlap nor leave a seam.
void fill_scrim_around(morv_ui::Scene& scene, const morv_ui::Rect& bounds, const morv_ui::Rect& p,
                       double radius, morv_ui::Color colour) {
    const double top = std::clamp(std::ceil(p.top + radius), bounds.top, bounds.bottom);
    const double bottom = std::clamp(std::floor(p.bottom - radius), top, bounds.bottom);
    const double left = std::clamp(std::floor(p.left), bounds.left, bounds.right);
    const double right = std::clamp(std::ceil(p.right), left, bounds.right);
    if (bottom <= top || right <= left) {
        scene.fill_rect(bounds, colour);
        return;
    }
    scene.fill_rect({bounds.left, bounds.top, bounds.right, top}, colour);
    scene.fill_rect({bounds.left, bottom, bounds.right, bounds.bottom}, colour);
    scene.fill_rect({bounds.left, top, left, bottom}, colour);
    scene.fill_rect({right, top, bounds.right, bottom}, colour);
}

// One action button of the general panel: a tinted fill and an outline in the action's colour
// (the danger colour for the destructive ones), the label centred; the focus ring around it
// when the keyboard is on it. The label keeps the action's hue, shifted towards the text colour
// just enough to read at 4.5:1 on the tinted fill.
void draw_panel_button(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
                       const morv_ui::Theme& theme, const morv_ui::Rect& b, ConfirmKind kind,
                       bool keyboard_focus) {
    const auto& colors = theme.colors;
    const morv_ui::Color colour = is_destructive(kind) ? colors.danger : colors.accent;
    const morv_ui::Color fill = colour.scale_alpha(0.14f);
    const morv_ui::Color ink =
        morv_ui::readable_on(colour, morv_ui::composite(fill, colors.surface_raised),
                             morv_ui::kTextContrast, colors.text_primary);
    const double radius = std::min(std::min(b.width(), b.height()) / 2, 8.0);
    scene.fill_rounded_rect(b, radius, fill);
    scene.stroke_rounded_rect(b, radius, colour, 1.5);
    if (keyboard_focus) {
        const morv_ui::Rect ring{b.left - 3, b.top - 3, b.right + 3, b.bottom + 3};
        scene.stroke_rounded_rect(ring, radius + 3, colors.focus_ring, 2);
    }
    const std::string label = i18n::message(confirm_message_id(kind));
    const double lw = text.measure(label, theme.text_body);
    text.draw_text(scene, label, {b.left + (b.width() - lw) / 2, b.top + 9}, theme.text_body, ink,
                   b.width() - 24);
}

} // namespace

void draw_panel_scrim(morv_ui::Scene& scene, const morv_ui::Theme& theme,
                      const morv_ui::Rect& bounds, const morv_ui::Rect& panel_rect) {
    fill_scrim_around(scene, bounds, panel_rect, theme.radius_panel,
                      theme.colors.scrim.scale_alpha(0.72f));
}

morv_ui::Rect draw_panel_frame(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
                               const morv_ui::Theme& theme, const morv_ui::Rect& bounds,
                               const ModalPanel& panel) {
    const auto& colors = theme.colors;
    const morv_ui::Rect p = modal_panel_rect(bounds, panel);
    const double w = p.width();
    // The border is the panel's outermost pixel: the panel filled in the border colour, then
    // its inside in its own. Fills are drawn only where they show, around the middle that the
    // renderer keeps from frame to frame; an outline stroked around it would be drawn whole at
    // every frame.
    scene.fill_rounded_rect(p, theme.radius_panel, colors.border);
    scene.fill_rounded_rect(p.inset(1, 1), theme.radius_panel - 1, colors.surface_raised);
    text.draw_text(scene, panel.title, {p.left + 24, p.top + 23}, theme.text_title,
                   colors.text_primary, w - 80);
    double y = p.top + kSummaryTop;
    for (const std::string& row : panel_summary_rows(panel)) {
        text.draw_text(scene, row, {p.left + 24, y}, theme.text_body, colors.text_secondary,
                       w - 48);
        y += kSummaryPitch;
    }
    return p;
}

void draw_general_body(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
                       const morv_ui::Theme& theme, const morv_ui::Rect& bounds,
                       const ModalPanel& panel) {
    const auto& colors = theme.colors;
    const morv_ui::Rect p = modal_panel_rect(bounds, panel);
    const double w = p.width();
    const size_t first = panel.remote ? panel.remote->first_row : 0;
    const size_t shown = general_rows_shown(bounds, panel);
    // The picked row of a remote folder panel, else past every row.
    const size_t count = panel_row_count(panel);
    const size_t picked = panel.remote && panel.remote->selected ? *panel.remote->selected : count;
    for (size_t k = 0; k < shown; ++k) {
        const morv_ui::Rect row = *general_row_rect(bounds, panel, k);
        const double y = row.top + 5;
        if (picked == first + k) {
            scene.fill_rounded_rect(row, 6, colors.accent.scale_alpha(0.18f));
        }
        // A line's first row carries the bullet; the rows it goes on over line up under its
        // text.
        if (!panel_row_continues(panel, first + k)) {
            scene.fill_rect({p.left + 24, y + 5, p.left + 29, y + 10}, colors.accent);
        }
        text.draw_text(scene, panel_row_text(panel, first + k), {p.left + 38, y}, theme.text_body,
                       colors.text_primary, general_row_text_width(bounds));
    }
    // More rows than fit: a scroll bar beside them tells which part is shown.
    if (shown > 0 && shown < count) {
        const morv_ui::Rect top_row = *general_row_rect(bounds, panel, 0);
        const morv_ui::Rect last_row = *general_row_rect(bounds, panel, shown - 1);
        const double track = last_row.bottom - top_row.top;
        const double total = static_cast<double>(count);
        const double thumb_top = top_row.top + track * static_cast<double>(first) / total;
        const double thumb_height = std::max(track * static_cast<double>(shown) / total, 12.0);
        const morv_ui::Rect bar{p.right - 14, top_row.top, p.right - 10, last_row.bottom};
        scene.fill_rounded_rect(bar, 2, colors.text_secondary.scale_alpha(0.12f));
        scene.fill_rounded_rect(
            {bar.left, thumb_top, bar.right, std::min(thumb_top + thumb_height, bar.bottom)}, 2,
            colors.text_secondary.scale_alpha(0.6f));
    }
    // A remote folder panel's rows have the keyboard (the arrows pick one, Enter opens its
    // menu) while it neither asks something nor takes a name: they carry the focus ring.
    if (panel.remote && !panel.confirm && !panel.remote->typing && shown > 0) {
        const morv_ui::Rect top_row = *general_row_rect(bounds, panel, 0);
        const morv_ui::Rect last_row = *general_row_rect(bounds, panel, shown - 1);
        scene.stroke_rounded_rect(
            {top_row.left - 3, top_row.top - 3, top_row.right + 3, last_row.bottom + 3}, 9,
            colors.focus_ring, 2);
    }
    if (auto at = remote_prompt_label_at(bounds, panel)) {
        text.draw_text(scene, *panel.remote->prompt, *at, theme.text_body, colors.text_primary,
                       w - 48);
    }
    const std::optional<morv_ui::Rect> button = panel_action_button_rect(bounds, panel);
    if (!button || !panel.confirm) {
        return;
    }
    // The keyboard is on one of the buttons (Enter presses it), and that one carries the ring:
    // the only one, or of two the one Tab and the side arrows moved it to.
    draw_panel_button(scene, text, theme, *button, *panel.confirm,
                      !(panel.second && panel.second_focused));
    if (auto second = panel_second_button_rect(bounds, panel)) {
        draw_panel_button(scene, text, theme, *second, *panel.second, panel.second_focused);
    }
}

void draw_panel_close_box(morv_ui::Scene& scene, const morv_ui::Theme& theme,
                          const morv_ui::Rect& panel_rect) {
    const auto& colors = theme.colors;
    const morv_ui::Rect box = panel_close_box_rect(panel_rect);
    scene.fill_rounded_rect(box, 8, colors.text_secondary.scale_alpha(0.08f));
    scene.stroke_rounded_rect(box, 8, colors.border, 1);
    morv_ui::icons::draw_icon(scene, morv_ui::icons::Icon{morv_ui::icons::kClose},
                              panel_close_icon_rect(panel_rect), colors.text_secondary, 1.5);
}

std::vector<morv_ui::AccessNode> panel_row_access_nodes(const ModalPanel& panel) {
    std::vector<morv_ui::AccessNode> nodes;
    nodes.reserve(panel.lines.size());
    for (const std::string& line : panel.lines) {
        nodes.push_back(morv_ui::AccessNode(morv_ui::Role::StaticText).with_label(line));
    }
    return nodes;
}

} // namespace file_explorer::panels
