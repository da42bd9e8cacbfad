// Painting the file view: rows or cells, icons, file-type tiles, status badges, names, the
// size and modified columns, the list header with its sort mark, and the focus ring. Only the
// items that the paint clip can show are visited, so a frame costs what is on screen.
#include "views/file_view.hpp"
#include "views/file_view_status.hpp"

#include "i18n/i18n.hpp"
#include "thumbnails/entry_thumbnail.hpp"

#include <morv_ui/contrast.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/image_scale.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>

namespace file_explorer::views {
using folder::FileEntry;
using folder::is_under_any_root;
using folder::Roots;
using folder::workspace_roots;
using thumbnails::request_entry_thumbnail;

using morv_ui::Color;
using morv_ui::Point;
using morv_ui::Rect;

namespace {

constexpr const char* kColumnLabels[3] = {"files-column-name", "files-column-size",
                                          "files-column-modified"};
constexpr const char* kConflictMark = "  \xE2\x9A\xA0"; // two spaces and U+26A0
constexpr const char* kMarkDescending = "\xE2\x96\xBE"; // U+25BE
constexpr const char* kMarkAscending = "\xE2\x96\xB4";  // U+25B4

// Text on a selection is white; the size and date columns are a little softer.
constexpr Color kSecondaryOnSelection = Color::white(208.0f / 255.0f);

double corner_radius(const Rect& r) {
    return std::min(std::min(r.width(), r.height()) / 2, 8.0);
}

} // namespace

// The per-frame values that every item needs.
struct FileView::Paint {
    FileView& view;
    morv_ui::DrawContext& ctx;
    double z;
    float fs; // item text size
    double stroke;
    const morv_ui::Colors& colors;
    Roots roots; // the workspace roots, read once per frame when thumbnails are drawn

    // The fill of an item's highlight: the selection, else the hover lift.
    Color highlight(bool selected) const {
        return selected ? morv_ui::selection_fill(colors) : colors.lift(0.72);
    }

    void icon(const FileEntry& e, const Rect& box, Color color) const {
        ctx.scene.icon(morv_ui::icons::icon_for_path(e.path, e.is_dir), box, color, stroke);
    }

    // The caption colour of a category's unselected tiles (see tile()), made once per theme.
    Color caption_ink(size_t category, Color c, Color fill) const {
        auto& cache = view.caption_inks_;
        if (!cache || cache->colors != colors) {
            cache = CaptionInks{colors, {}};
        }
        std::optional<Color>& ink = cache->ink[category];
        if (!ink) {
            Color caption = c;
            for (const Color under : {colors.window_background, colors.lift(0.72)}) {
                caption = morv_ui::readable_on(caption, morv_ui::composite(fill, under),
                                               morv_ui::kTextContrast, colors.text_primary);
            }
            ink = caption;
        }
        return *ink;
    }

    // Returns where the extension label went, if the tile has one.
    std::optional<Rect> tile(const FileEntry& e, const Rect& b, bool selected) const {
        const double h = b.height();
        const double w = b.width();
        const auto category = file_category(e.path);
        const Color c = Color::hex(category_color(category));
        const Color fill = selected ? Color::white(46.0f / 255.0f) : c.with_alpha(0.16f);
        ctx.scene.fill_rounded_rect(b, 8 * z, fill);
        ctx.scene.stroke_rounded_rect(b, 8 * z, selected ? Color::white(0.7f) : c.with_alpha(0.5f),
                                      1.0);
        const Color ink = selected ? Color::white() : c;
        const double s = 0.5 * h;
        icon(e, Rect::from_xywh(b.left + (w - s) / 2, b.top + 0.14 * h, s, s), ink);
        const std::string label = extension_label(e.path);
        if (label.empty()) {
            return std::nullopt;
        }
        // The caption is small text: where the category colour is too pale (or too dark) on
        // its own tint, it is shifted towards the text colour until it reads at 4.5:1, over the
        // window background and under the hover highlight alike.
        const Color caption = selected ? ink : caption_ink(category, c, fill);
        const auto size = static_cast<float>(std::clamp(0.2 * h, 8.0, 13.0));
        const double tw = ctx.text.measure(label, size);
        const Point at{b.left + (w - tw) / 2, b.bottom - 0.14 * h - size};
        ctx.text.draw_text(ctx.scene, label, at, size, caption);
        return Rect::from_xywh(at.x, at.y, tw, size);
    }

    // The icon, thumbnail or tile of an entry in a box; returns where a tile's extension label
    // went.
    std::optional<Rect> visual(size_t row, const FileEntry& e, const Rect& b, Color color,
                               bool selected, bool grid) const {
        if (e.is_dir) {
            icon(e, b, color);
            return std::nullopt;
        }
        if (view.thumbnails_ && view.thumbnails_->service) {
            if (auto shown = ready_thumbnail(row, e, b)) {
                const double radius = (grid ? 8 : 4) * z;
                morv_ui::image_store::paint_image_cover(ctx.scene, shown->picture, shown->box,
                                                        radius);
                ctx.scene.stroke_rounded_rect(shown->box, radius, colors.lift(0.72), 1.0);
                return std::nullopt;
            }
        }
        if (grid) {
            return tile(e, b, selected);
        }
        icon(e, b, color);
        return std::nullopt;
    }

    struct Shown {
        morv_ui::ImageRef picture;
        Rect box;
    };

    // The finished thumbnail of a file for a box: from the picture cache, else asked of the
    // service (which answers at once; a pending picture is noted as awaited, and the root asks
    // for a frame when it arrives) and wrapped once. It is painted scaled to the box's whole
    // pixels, scaled once per size and then copied, so that a scrolled grid does not filter
    // every picture in every frame.
    std::optional<Shown> ready_thumbnail(size_t row, const FileEntry& e, const Rect& b) const {
        const ThumbnailAccess& access = *view.thumbnails_;
        // The key is made once per entry of the listing; none for a file without a picture.
        const std::optional<thumbnail::ThumbKey> made =
            access.keys.key(view.snapshot_, row, e, access.service->picture_size());
        if (!made) {
            return std::nullopt;
        }
        const thumbnail::ThumbKey& key = *made;
        std::optional<morv_ui::ImageRef> wrapped = access.table.find(key);
        if (!wrapped) {
            const bool in_workspace = is_under_any_root(e.path, roots);
            const auto state = request_entry_thumbnail(*access.service, e, key, in_workspace);
            if (state.kind == thumbnail::SlotKind::Pending) {
                access.awaited.add(key);
            }
            if (state.kind == thumbnail::SlotKind::Unavailable) {
                access.keys.mark_without_picture(row);
            }
            if (state.kind != thumbnail::SlotKind::Ready || !state.picture) {
                return std::nullopt;
            }
            wrapped = access.table.insert(key, *state.picture);
            if (!wrapped) {
                return std::nullopt;
            }
        }
        const Rect at = morv_ui::image_store::pixel_aligned(b);
        const double w = at.width(), h = at.height();
        constexpr double kMax = morv_ui::image_store::kMaxScaledSide;
        if (w >= 1 && h >= 1 && w <= kMax && h <= kMax) {
            if (auto scaled = access.scaled.cover(key, *wrapped, static_cast<uint32_t>(w),
                                                  static_cast<uint32_t>(h))) {
                return Shown{std::move(scaled), at};
            }
        }
        return Shown{*wrapped, b};
    }

    // The status badge on an icon box. In a list row it sits on the box's bottom-right
    // corner. A grid box is much larger and its name starts just below it: a badge of the
    // same proportions would cover the start of the name, so there it is smaller and drawn
    // a little inside the corner, its disc ending above the name. A tile's extension label
    // stays readable too: the disc moves right, off the tile's edge if need be, until it
    // clears the label.
    void badge(const FileEntry& e, const Rect& b, bool grid = false,
               std::optional<Rect> keep_clear = std::nullopt) const {
        const auto badge = status_badge(entry_status(e));
        if (!badge) {
            return;
        }
        const double s = std::max((grid ? 0.4 : 0.62) * b.width(), 9.0);
        const double inset = grid ? std::max(0.62 * s - 6 * z, 0.0) : 0.0;
        Point corner{b.right - inset, b.bottom - inset};
        if (keep_clear) {
            corner.x = std::max(corner.x, keep_clear->right + 2 * z + 0.62 * s);
        }
        ctx.scene.fill_circle(corner, 0.62 * s, colors.surface);
        ctx.scene.icon(morv_ui::icons::Icon{badge->icon},
                       Rect::from_xywh(corner.x - s / 2, corner.y - s / 2, s, s),
                       badge->accent ? colors.accent : colors.text_secondary, stroke);
    }

    void list_row(size_t i) const {
        const FileEntry& e = view.entries_[i];
        const Rect r = view.list_row_rect(i);
        const bool selected = view.selection_.is_selected(i);
        if (selected || view.hovered_ == i) {
            const Rect hl{r.left + 6, r.top + 2, r.right - 6, r.bottom - 2};
            ctx.scene.fill_rounded_rect(hl, corner_radius(hl), highlight(selected));
        }
        const Rect name_col = view.list_column_rect(kColumnName);
        const double side = 18 * z;
        const Rect box =
            Rect::from_xywh(name_col.left + 4, r.top + (r.height() - side) / 2, side, side);
        visual(i, e, box,
               selected ? Color::white() : (e.is_dir ? colors.accent : colors.text_secondary),
               selected, false);
        badge(e, box);
        const double text_top = r.top + (34 * z - fs) / 2 - 0.2 * fs;
        const double name_x = box.right + 10;
        if (view.renaming_ == i) {
            if (view.rename_slot_) {
                view.rename_slot_->set_rename_rect(
                    Rect{name_x - 4, r.top + 3, name_col.right - 4, r.bottom - 3});
            }
        } else {
            std::string name = e.name;
            if (entry_status(e).open_conflict) {
                name += kConflictMark;
            }
            const double max_w = std::max(name_col.right - name_x - 6, 0.0);
            ctx.text.draw_text(ctx.scene, ctx.text.ellipsize(name, fs, max_w),
                               Point{name_x, text_top}, fs,
                               selected ? Color::white() : colors.text_primary);
        }
        const Color detail = selected ? kSecondaryOnSelection : colors.text_secondary;
        if (view.column_shown(kColumnSize)) {
            ctx.text.draw_text(ctx.scene, entry_size_text(e),
                               Point{view.list_column_rect(kColumnSize).left, text_top}, fs,
                               detail);
        }
        if (view.column_shown(kColumnModified)) {
            ctx.text.draw_text(ctx.scene, entry_modified_text(e),
                               Point{view.list_column_rect(kColumnModified).left, text_top}, fs,
                               detail);
        }
    }

    void grid_cell(size_t i) const {
        const FileEntry& e = view.entries_[i];
        const Rect c = view.grid_cell_rect(i);
        const bool selected = view.selection_.is_selected(i);
        if (selected || view.hovered_ == i) {
            ctx.scene.fill_rounded_rect(c, 8 * z, highlight(selected));
        }
        const double nominal = e.is_dir ? 46 * z : 46 * z * 1.3;
        const double available = std::max(c.height() - 12 * z - fs - 14 * z, 44.0);
        const double side = std::min(nominal, available);
        const Rect box =
            Rect::from_xywh(c.left + (c.width() - side) / 2, c.top + 12 * z, side, side);
        const std::optional<Rect> label = visual(
            i, e, box, selected ? Color::white() : (e.is_dir ? colors.accent : colors.text_primary),
            selected, true);
        badge(e, box, true, label);
        const double name_top = box.bottom + 6 * z;
        if (view.renaming_ == i) {
            if (view.rename_slot_) {
                view.rename_slot_->set_rename_rect(
                    Rect{c.left + 6, name_top - 4, c.right - 6, name_top + fs + 6});
            }
            return;
        }
        const std::string name = ctx.text.ellipsize(e.name, fs, c.width() - 10);
        const double tw = ctx.text.measure(name, fs);
        ctx.text.draw_text(ctx.scene, name, Point{c.left + (c.width() - tw) / 2, name_top}, fs,
                           selected ? Color::white() : colors.text_primary);
    }

    void header() const {
        const Rect& b = view.bounds_;
        const double top = view.header_top();
        const float hs = ctx.theme.text_small;
        ctx.scene.fill_rect(Rect{b.left, top, b.right, top + 30 * z}, colors.surface);
        const double text_top = top + (30 * z - hs) / 2;
        for (uint8_t c = 0; c < 3; ++c) {
            if (!view.column_shown(c)) {
                continue;
            }
            const double x = view.list_column_rect(c).left;
            const double w = ctx.text.draw_text(ctx.scene, i18n::message(kColumnLabels[c]),
                                                Point{x, text_top}, hs, colors.text_secondary);
            if (view.sort_column_ == c) {
                ctx.text.draw_text(ctx.scene, view.descending_ ? kMarkDescending : kMarkAscending,
                                   Point{x + w + 4, text_top}, hs, colors.accent);
            }
        }
        ctx.scene.line(Point{b.left + 10 * z, top + 30 * z}, Point{b.right - 10 * z, top + 30 * z},
                       colors.hairline_on(26), 1.0);
    }

    void focus_ring() const {
        if (!view.focused_) {
            return;
        }
        const auto cursor = view.selection_.cursor();
        if (!cursor || *cursor >= view.entries_.size()) {
            // No entry has the keyboard yet (or there is none): the ring goes round the area
            // the view is shown in, however few rows it has, so the keyboard's place is seen.
            const Rect ring = view.visible_area_.value_or(view.bounds_).inset(3, 3);
            if (!ring.is_empty()) {
                ctx.scene.stroke_rounded_rect(ring, corner_radius(ring), colors.focus_ring, 2.0);
            }
            return;
        }
        const Rect ring =
            view.grid_ ? view.grid_cell_rect(*cursor) : view.list_row_rect(*cursor).inset(6, 2);
        if (const auto& area = view.visible_area_) {
            if (ring.bottom < area->top - 4 || ring.top > area->bottom + 4) {
                return;
            }
        }
        ctx.scene.stroke_rounded_rect(ring, corner_radius(ring), colors.focus_ring, 2.0);
    }
};

bool FileView::culled(const Rect& item) const {
    // Items of the extra row beyond either edge that the clip cannot show at all. An item cut
    // by the bottom edge is still drawn (the clip cuts it), so the last visible row never
    // leaves a blank band.
    if (!visible_area_) {
        return false;
    }
    return !(item.top < visible_area_->bottom) || !(item.bottom > visible_area_->top);
}

void FileView::draw(morv_ui::DrawContext& ctx) {
    visible_area_ = ctx.clip();
    const IndexRange range = visible_range(visible_area_);

    if (drop_targets_) {
        std::vector<DropTargetRow> rows;
        for (size_t i = range.begin; i < range.end; ++i) {
            if (!entries_.is_dir(i)) {
                continue;
            }
            const Rect r = item_rect(i);
            if (!culled(r)) {
                rows.push_back(DropTargetRow{entries_.path(i), r});
            }
        }
        drop_targets_->replace(std::move(rows));
    }
    if (rename_slot_) {
        rename_slot_->set_rename_rect(std::nullopt);
    }

    if (thumbnails_) {
        thumbnails_->awaited.clear(); // this frame notes what it waits for
    }

    const double z = item_zoom_;
    const Paint paint{*this,
                      ctx,
                      z,
                      static_cast<float>(z * ctx.theme.base_text_size()),
                      1.5 * std::max(z, 1.0),
                      ctx.theme.colors,
                      thumbnails_ && thumbnails_->service ? workspace_roots() : Roots{}};
    for (size_t i = range.begin; i < range.end; ++i) {
        if (culled(item_rect(i))) {
            continue;
        }
        if (grid_) {
            paint.grid_cell(i);
        } else {
            paint.list_row(i);
        }
    }
    if (!grid_) {
        paint.header();
    }
    paint.focus_ring();
}

} // namespace file_explorer::views
