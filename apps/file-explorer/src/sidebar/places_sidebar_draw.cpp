// The places sidebar's drawing and accessibility tree.
#include "i18n/i18n.hpp"
#include "sidebar/places_sidebar.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/contrast.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace file_explorer::sidebar {

using morv_ui::Rect;

namespace {

// The icon square's side and the label's left offset, both measured from the row's left edge.
constexpr double kIconSide = 17;
constexpr double kLabelX = 37;

std::string upper_case(const std::string& text) {
    std::string out;
    // The root locale makes upper-casing independent of the user's language rules.
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Row i's rectangle while favourite `source` is dragged onto `target`: the rows between the
// two make room by one row towards the source's old place.
Rect shifted_row(const SidebarGeometry& g, size_t i, size_t source, size_t target) {
    Rect r = g.favourite_row(i);
    const double pitch = SidebarGeometry::kRowHeight;
    // Example: with source 1 and target 3, rows 2 and 3 move up one pitch. With source 3 and
    // target 1, rows 1 and 2 move down.
    if (source < target && i > source && i <= target) {
        r = r.translate(0, -pitch);
    } else if (target < source && i >= target && i < source) {
        r = r.translate(0, pitch);
    }
    return r;
}

} // namespace

void PlacesSidebar::draw_header(morv_ui::DrawContext& ctx, const Rect& band,
                                std::string_view message_id) const {
    const float size = ctx.theme.text_caption;
    // The text is inset 14 on each side, centred in the header height, and its width is clamped at
    // 0 for narrow bands.
    ctx.text.draw_text(ctx.scene, upper_case(i18n::message(message_id)),
                       {band.left + 14, band.top + (SidebarGeometry::kHeaderHeight - size) / 2},
                       size, ctx.theme.colors.text_secondary, std::max(0.0, band.width() - 2 * 14));
}

void PlacesSidebar::draw_row(morv_ui::DrawContext& ctx, const Rect& row, const std::string& label,
                             uint8_t icon, bool current, bool hovered, bool lifted) const {
    const morv_ui::Colors& colors = ctx.theme.colors;
    // The fill band is 2 shorter at top and bottom, so adjacent highlights do not touch.
    const Rect band{row.left, row.top + 2, row.right, row.bottom - 2};
    // A lifted row takes precedence over a current one, and a current row over a hovered one.
    if (lifted) {
        ctx.scene.fill_rounded_rect(band, ctx.theme.radius_corner,
                                    morv_ui::selection_fill(colors).with_alpha(224.0f / 255.0f));
    } else if (current) {
        ctx.scene.fill_rounded_rect(band, ctx.theme.radius_corner, morv_ui::selection_fill(colors));
    } else if (hovered) {
        ctx.scene.fill_rounded_rect(band, ctx.theme.radius_corner, colors.lift(0.72));
    }
    // White text and icons are used on the selection fill, both lifted and current.
    const bool on_selection = lifted || current;
    const morv_ui::Color icon_colour =
        on_selection ? morv_ui::Color::white() : colors.text_secondary;
    const morv_ui::Color text_colour = on_selection ? morv_ui::Color::white() : colors.text_primary;
    morv_ui::icons::draw_icon(ctx.scene, morv_ui::icons::Icon{icon},
                              Rect::from_xywh(row.left + 10, row.top + 8.5, kIconSide, kIconSide),
                              icon_colour, 1.5);
    // The rows keep their height at every text scale, so the label uses the unscaled size.
    const float scale = ctx.theme.text_scale > 0 ? ctx.theme.text_scale : 1.0f;
    const float size = ctx.theme.base_text_size() / scale;
    const double x = row.left + kLabelX;
    // The label is centred vertically and then raised by a fifth of its size.
    ctx.text.draw_text(ctx.scene, label,
                       {x, row.top + (SidebarGeometry::kRowHeight - size) / 2 - 0.2 * size}, size,
                       text_colour, std::max(0.0, row.right - 10 - x));
}

void PlacesSidebar::draw(morv_ui::DrawContext& ctx) {
    const morv_ui::Colors& colors = ctx.theme.colors;
    ctx.scene.fill_rect(bounds_, colors.lift(0.35));
    ctx.scene.line({bounds_.right, bounds_.top}, {bounds_.right, bounds_.bottom},
                   colors.hairline_on(26), 1.0);

    const SidebarGeometry g = geometry();
    const auto& favourites = state_->favourites;
    const ReorderDrag& drag = state_->reorder;
    // The source index is checked against the list, so a drag whose source is no longer in range
    // draws as no drag.
    const bool dragging = drag.is_dragging() && drag.source() < favourites.size();
    // The row the keyboard is on, or none (SIZE_MAX) while the sidebar has no focus.
    const size_t keyboard_row = state_->focused ? current_row().value_or(SIZE_MAX) : SIZE_MAX;
    std::optional<Rect> focus_ring;

    if (auto header = g.favourites_header()) {
        draw_header(ctx, *header, "files-place-favourites");
    }
    for (size_t i = 0; i < favourites.size(); ++i) {
        // The dragged favourite is skipped here and drawn last, lifted, on top of the others.
        if (dragging && i == drag.source()) {
            continue;
        }
        const Rect row =
            dragging ? shifted_row(g, i, drag.source(), drag.target()) : g.favourite_row(i);
        // During a drag no favourite is highlighted as current and none gets the focus ring.
        const bool current = !dragging && is_current_folder(favourites[i].path);
        draw_row(ctx, row, favourites[i].label, place_icon_code(favourites[i].kind), current,
                 hovered_favourite_ == i && !current, false);
        if (keyboard_row == i && !dragging) {
            focus_ring = row;
        }
    }

    // The System header is drawn even when there are no system rows.
    draw_header(ctx, g.system_header(), "files-place-system");
    for (size_t j = 0; j < system_rows_.size(); ++j) {
        const Rect row = g.system_row(j);
        const bool current = is_current_folder(system_rows_[j].path);
        draw_row(ctx, row, system_rows_[j].label, system_rows_[j].icon, current,
                 hovered_system_ == j && !current, false);
        // System rows are matched against the keyboard row by their index over both sections.
        if (keyboard_row == favourites.size() + j) {
            focus_ring = row;
        }
    }

    // The keyboard's row is ringed while the sidebar has focus, so arrow keys show where
    // they are, also on a row that is not the current folder.
    if (focus_ring) {
        const Rect band{focus_ring->left + 1, focus_ring->top + 2, focus_ring->right - 1,
                        focus_ring->bottom - 2};
        ctx.scene.stroke_rounded_rect(band, ctx.theme.radius_corner, colors.focus_ring, 2.0);
    }

    if (dragging) {
        // The lifted row follows the pointer and keeps the offset from the row's top where it was
        // grabbed.
        const double top = drag.current().y - drag.grab_offset();
        const Rect lifted{bounds_.left + SidebarGeometry::kInset, top,
                          bounds_.right - SidebarGeometry::kInset,
                          top + SidebarGeometry::kRowHeight};
        const Favourite& moved = favourites[drag.source()];
        draw_row(ctx, lifted, moved.label, place_icon_code(moved.kind), false, false, true);
    }
}

std::optional<morv_ui::AccessNode> PlacesSidebar::accessibility() const {
    const size_t total = total_rows();
    const std::optional<size_t> current = current_row();
    const auto& favourites = state_->favourites;
    const SidebarGeometry g = geometry();
    std::vector<morv_ui::AccessNode> rows;
    // There is one ListItem per row over both sections. Positions are 1-based, and a row is marked
    // selected only while the sidebar has focus.
    for (size_t i = 0; i < total; ++i) {
        const bool favourite = i < favourites.size();
        auto place = row_at(i);
        const std::string path_text = morv_base::lossy_utf8(place->second.native());
        // System rows use their index within their own section for their bounds.
        const Rect bounds = favourite ? g.favourite_row(i) : g.system_row(i - favourites.size());
        morv_ui::AccessNode node =
            morv_ui::AccessNode(morv_ui::Role::ListItem)
                .with_id("files-place:" + path_text)
                .with_label(place->first)
                .with_description(i18n::message_with_args(
                    "files-a11y-place-description",
                    {{"section", i18n::message(favourite ? "files-a11y-favourite"
                                                         : "files-a11y-system-location")},
                     {"path", path_text}}))
                .with_position(i + 1, total)
                .with_selected(current == i && state_->focused)
                .with_current(is_current_folder(place->second))
                .with_bounds(bounds);
        rows.push_back(std::move(node));
    }
    morv_ui::AccessNode list = morv_ui::AccessNode(morv_ui::Role::List)
                                   .with_id(kWidgetKey)
                                   .with_label(i18n::message("files-a11y-places"))
                                   .with_focused(state_->focused)
                                   .with_bounds(bounds_);
    list.focusable = true;
    // The list's value is the current row's label, and it is left unset when there is no current
    // row.
    if (current) {
        if (auto place = row_at(*current)) {
            list = std::move(list).with_value(place->first);
        }
    }
    return std::move(list).with_children(std::move(rows));
}

} // namespace file_explorer::sidebar
