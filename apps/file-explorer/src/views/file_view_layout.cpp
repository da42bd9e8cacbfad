// The file view's construction, shared cells, scale factors and geometry.
#include "views/file_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace file_explorer::views {
using commands::CommandQueue;
using folder::Listing;

using morv_ui::Rect;

// ---- Drop-target rows -----------------------------------------------------------------------

struct DropTargetRows::Borrow::Inner {
    // The rows live behind a shared pointer that each Borrow also holds, so the count stays
    // reachable for as long as any Borrow exists.
    std::vector<DropTargetRow> rows;
    // The number of live Borrow objects; replace() refuses to run while it is non-zero.
    size_t borrows = 0;
};

// A Borrow counts itself in on construction and out on destruction, so the count equals the number
// of Borrows alive.
DropTargetRows::Borrow::Borrow(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {
    ++inner_->borrows;
}
DropTargetRows::Borrow::~Borrow() {
    --inner_->borrows;
}
const std::vector<DropTargetRow>& DropTargetRows::Borrow::rows() const {
    return inner_->rows;
}

DropTargetRows::DropTargetRows() : inner_(std::make_shared<Borrow::Inner>()) {}

DropTargetRows::Borrow DropTargetRows::borrow() const {
    return Borrow(inner_);
}

// Declared const because it changes only the shared Inner. Replacing rows while a Borrow is alive
// would leave its reference to the vector dangling, so the process aborts instead.
void DropTargetRows::replace(std::vector<DropTargetRow> rows) const {
    if (inner_->borrows != 0) {
        // Someone still reads the rows that this replacement would pull away.
        std::fputs("drop-target rows replaced while borrowed\n", stderr);
        std::abort();
    }
    inner_->rows = std::move(rows);
}

// Returns a copy, for callers that need the rows past the lifetime of a Borrow.
std::vector<DropTargetRow> DropTargetRows::snapshot() const {
    return inner_->rows;
}

size_t DropTargetRows::size() const {
    return inner_->rows.size();
}

std::optional<std::filesystem::path>
DropTargetRows::find_at(morv_ui::Point p,
                        const std::vector<std::filesystem::path>& excluded) const {
    // The borrow spans the whole loop, so a replace() reached during the search aborts rather than
    // swapping the vector out from under the iteration.
    const auto b = borrow();
    for (const auto& row : b.rows()) {
        if (!row.rect.contains(p)) {
            continue;
        }
        // Returns the first row, in stored order, that contains the point and whose path is not in
        // excluded; rows listed there are passed over even when hit.
        if (std::find(excluded.begin(), excluded.end(), row.path) != excluded.end()) {
            continue;
        }
        return row.path;
    }
    return std::nullopt;
}

// ---- Construction ---------------------------------------------------------------------------

size_t saturating_index(double value) {
    // Converts a double to an index by truncation, clamping to 0 below and to the largest size_t
    // above. For example, 3.7 gives 3, and -2 or NaN give 0.
    if (!(value > 0)) {
        return 0; // negative, zero or NaN
    }
    // 2^64 is exactly representable; everything at or past it saturates.
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<size_t>::max();
    }
    return static_cast<size_t>(value);
}

namespace {

// Uses the GCC/Clang overflow builtin, so a sum past the size_t range yields its maximum instead
// of wrapping.
size_t saturating_add(size_t a, size_t b) {
    size_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<size_t>::max() : r;
}

size_t saturating_mul(size_t a, size_t b) {
    size_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<size_t>::max() : r;
}

} // namespace

// A null snapshot is replaced by an empty shared listing. entries_ is bound to *snapshot_, so
// snapshot_ must be initialised first and must stay alive as long as the view.
FileView::FileView(EntrySnapshot entries, const morv_ui::SelectionModel& selection,
                   const CommandQueue& commands)
    : selection_(selection), snapshot_(entries ? std::move(entries) : share_entries({})),
      entries_(*snapshot_), commands_(commands) {}

FileView::FileView(Listing entries, const morv_ui::SelectionModel& selection,
                   const CommandQueue& commands)
    : FileView(share_entries(std::move(entries)), selection, commands) {}

FileView& FileView::with_drag_hover(std::optional<DropTargetRows> drop_targets) {
    drop_targets_ = std::move(drop_targets);
    return *this;
}

FileView& FileView::with_thumbnails(std::optional<ThumbnailAccess> thumbnails) {
    thumbnails_ = std::move(thumbnails);
    return *this;
}

void FileView::set_scales(double item_zoom, float text_scale) {
    // A factor that is not a number would turn every rectangle into NaN; it counts as 1.
    item_zoom_ = std::isnan(item_zoom) ? 1.0 : std::clamp(item_zoom, 0.5, 3.0);
    const float t = std::isnan(text_scale) ? 1.0f : std::clamp(text_scale, 0.5f, 4.0f);
    text_scale_ = static_cast<double>(t);
}

std::unique_ptr<FileView> build_grid_file_view(
    EntrySnapshot entries, const morv_ui::SelectionModel& selection, const CommandQueue& commands,
    std::optional<size_t> renaming, double item_zoom, float text_scale, morv_ui::Point pointer,
    std::optional<FileViewState> rename_slot, std::optional<DropTargetRows> drop_targets,
    std::optional<ThumbnailAccess> thumbnails) {
    // Both builders set up a view the same way; the list builder also records the sort column and
    // direction, which list mode shows.
    auto view = std::make_unique<FileView>(std::move(entries), selection, commands);
    view->set_grid(true);
    view->set_scales(item_zoom, text_scale);
    view->set_renaming(renaming);
    view->set_pointer(pointer);
    view->set_rename_slot(std::move(rename_slot));
    view->with_drag_hover(std::move(drop_targets)).with_thumbnails(std::move(thumbnails));
    return view;
}

std::unique_ptr<FileView> build_list_file_view(
    EntrySnapshot entries, const morv_ui::SelectionModel& selection, const CommandQueue& commands,
    std::optional<size_t> renaming, double item_zoom, float text_scale, morv_ui::Point pointer,
    std::optional<FileViewState> rename_slot, std::optional<DropTargetRows> drop_targets,
    std::optional<ThumbnailAccess> thumbnails, uint8_t sort_column, bool descending) {
    auto view = std::make_unique<FileView>(std::move(entries), selection, commands);
    view->set_grid(false);
    view->set_scales(item_zoom, text_scale);
    view->set_renaming(renaming);
    view->set_pointer(pointer);
    view->set_rename_slot(std::move(rename_slot));
    view->with_drag_hover(std::move(drop_targets)).with_thumbnails(std::move(thumbnails));
    view->set_sort(sort_column, descending);
    return view;
}

// ---- List geometry --------------------------------------------------------------------------

namespace {
// Sizes at zoom 1 and text scale 1; every use multiplies them by the zoom, and the column widths
// also by the text scale.
constexpr double kHeader = 30;
constexpr double kRow = 34;
constexpr double kSizeWidth = 96;
constexpr double kModifiedWidth = 158;
constexpr double kInset = 10;
} // namespace

Rect FileView::list_row_rect(size_t index) const {
    const double z = item_zoom_;
    const double i = static_cast<double>(index);
    // Rows start below the header. At zoom 1, row 2 spans from bounds_.top + 30 + 68 = 98 down to
    // 132.
    const double top = bounds_.top + kHeader * z + kRow * z * i;
    return {bounds_.left, top, bounds_.right, bounds_.top + kHeader * z + kRow * z * (i + 1)};
}

bool FileView::column_shown(uint8_t column) const {
    // Extra columns appear only when the width exceeds a threshold scaled by zoom times text
    // scale. At a factor of 1, a width of 400 shows name and size, and 600 shows all three.
    const double zt = item_zoom_ * text_scale_;
    const double w = bounds_.width();
    switch (column) {
    case kColumnName:
        return true;
    case kColumnSize:
        return w > 340 * zt;
    case kColumnModified:
        return w > 560 * zt;
    default:
        return false;
    }
}

// Columns are laid out right to left inside a zoom-scaled inset: modified at the right edge, size
// before it, and name taking the rest. For example, with bounds 0..700 at factor 1, modified
// covers 532..690, size 426..522 and name 10..416.
Rect FileView::list_column_rect(uint8_t column) const {
    const double z = item_zoom_;
    const double zt = item_zoom_ * text_scale_;
    const double p = kInset * z;
    const double left = bounds_.left + p;
    const double right = bounds_.right - p;
    const double size_w = kSizeWidth * zt;
    const double mod_w = kModifiedWidth * zt;
    const bool size_shown = column_shown(kColumnSize);
    double x0 = left;
    double x1 = right;
    if (column_shown(kColumnModified)) {
        const double mod_start = right - mod_w;
        const double size_end = mod_start - p;
        const double size_start = size_end - size_w;
        switch (column) {
        case kColumnModified:
            x0 = mod_start;
            x1 = right;
            break;
        case kColumnSize:
            x0 = size_start;
            x1 = size_end;
            break;
        default:
            x1 = (size_shown ? size_start : mod_start) - p;
            break;
        }
    } else {
        // Without the modified column, the size column takes the right edge. Name stops one inset
        // before it, or runs to the right edge if size is hidden too.
        switch (column) {
        case kColumnModified:
            // Hidden: the place it would take.
            x0 = right - mod_w;
            x1 = right;
            break;
        case kColumnSize:
            x0 = right - size_w;
            x1 = right;
            break;
        default:
            x1 = size_shown ? right - size_w - p : right;
            break;
        }
    }
    // Each rectangle is the column's span within the header band only; rows reuse the same x
    // positions.
    return {x0, bounds_.top, x1, bounds_.top + kHeader * z};
}

// ---- Grid geometry --------------------------------------------------------------------------

double FileView::grid_gap() const {
    // The gap grows with the square root of the text scale, so large text widens it less than it
    // widens cells. At zoom 1 and text scale 4 it is 32.
    return 16 * item_zoom_ * std::sqrt(text_scale_);
}

morv_ui::Size FileView::grid_cell_size(double width) const {
    const double z = item_zoom_;
    const double t = text_scale_;
    // Base cell size; its height gains 36 times the zoom for each unit of text scale above 1.
    const double bw = 112 * z * t;
    const double bh = 104 * z + 36 * z * std::max(t - 1, 0.0);
    const double g = grid_gap();
    const double inner = morv_ui::nan_max(width - 20 * z, 0);
    const double half = morv_ui::nan_max((inner - g) / 2, 0);
    // When two base cells plus a gap do not fit but half of the inner width is at least 132, cells
    // take half the width instead. For example, at text scale 1.5 and width 320: inner is 300, the
    // gap about 19.6, half about 140.2, which is below the needed 355.6, so the cell becomes 140.2
    // wide by min(122, 126.2) = 122.
    if (inner < 2 * bw + g && half >= 132) {
        double h = morv_ui::nan_min(bh, 0.9 * half);
        // A NaN from the minimum falls back to the base height.
        if (std::isnan(h)) {
            h = bh;
        }
        return {half, h};
    }
    return {bw, bh};
}

size_t FileView::grid_columns(double width) const {
    const double z = item_zoom_;
    const double w = grid_cell_size(width).width;
    const double g = grid_gap();
    const double inner = morv_ui::nan_max(width - 20 * z, 0);
    if (w + g <= 0) {
        return 1;
    }
    // The formula counts cells that fit with one gap fewer than cells, and is never below 1. At
    // factor 1 and width 520 the inner width is 500 and (500 + 16) / 128 = 4.03, so 4 columns.
    return std::max<size_t>(saturating_index(std::floor((inner + g) / (w + g))), 1);
}

Rect FileView::grid_cell_rect(size_t index) const {
    const double z = item_zoom_;
    // Index to column and row by division; for example, index 9 in 4 columns is column 1, row 2.
    const size_t cols = std::max<size_t>(columns_, 1);
    const double col = static_cast<double>(index % cols);
    const double row = static_cast<double>(index / cols);
    const auto cell = grid_cell_size(bounds_.width());
    const double g = grid_gap();
    const double x = bounds_.left + 10 * z + col * (cell.width + g);
    const double y = bounds_.top + 10 * z + row * (cell.height + g);
    return Rect::from_xywh(x, y, cell.width, cell.height);
}

Rect FileView::item_rect(size_t index) const {
    return grid_ ? grid_cell_rect(index) : list_row_rect(index);
}

double FileView::header_top() const {
    // When the view is scrolled so its top lies above the visible area, the header band is taken
    // to sit at the visible top; press handling tests header clicks there.
    if (visible_area_ && visible_area_->top > bounds_.top) {
        return visible_area_->top;
    }
    return bounds_.top;
}

// ---- Visible range and hit test -------------------------------------------------------------

IndexRange FileView::visible_range(const std::optional<Rect>& area) const {
    // Without an area all entries count as visible. Otherwise the area is turned into row numbers
    // and padded by one row on each side. For example, in list mode at zoom 1 with an area from
    // top+200 to top+500, rows floor(170/34) = 5 less one and ceil(470/34) = 14 plus one give
    // indices 4 to 15, clamped to n.
    const size_t n = entries_.size();
    if (!area) {
        return {0, n};
    }
    const double z = item_zoom_;
    double offset = kHeader * z;
    double pitch = kRow * z;
    size_t per_row = 1;
    if (grid_) {
        const auto cell = grid_cell_size(bounds_.width());
        offset = 10 * z;
        pitch = cell.height + grid_gap();
        per_row = std::max<size_t>(columns_, 1);
    }
    size_t first = saturating_index(std::floor((area->top - bounds_.top - offset) / pitch));
    first = first > 0 ? first - 1 : 0;
    size_t last = saturating_index(std::ceil((area->bottom - bounds_.top - offset) / pitch));
    last = saturating_add(last, 1);
    // Rows are scaled to entry indices by the column count with saturation, then clamped to n, and
    // the end is never before the start.
    first = std::min(saturating_mul(first, per_row), n);
    last = std::min(saturating_mul(last, per_row), n);
    return {first, std::max(first, last)};
}

std::optional<size_t> FileView::item_at(double x, double y) const {
    // Non-finite coordinates never hit; the bounds test rejects points left, right or above, but
    // not below, where the index check does the work.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    if (x < bounds_.left || x > bounds_.right || y < bounds_.top) {
        return std::nullopt;
    }
    const double z = item_zoom_;
    size_t index = 0;
    if (grid_) {
        const double dx = x - bounds_.left - 10 * z;
        const double dy = y - bounds_.top - 10 * z;
        if (dx < 0 || dy < 0) {
            return std::nullopt;
        }
        const auto cell = grid_cell_size(bounds_.width());
        const double g = grid_gap();
        const size_t col = saturating_index(std::trunc(dx / (cell.width + g)));
        const size_t row = saturating_index(std::trunc(dy / (cell.height + g)));
        const size_t cols = std::max<size_t>(columns_, 1);
        if (col >= cols) {
            return std::nullopt;
        }
        // Catches points inside a column or row pitch but past the cell itself. For example, with
        // cells 112 wide and a gap of 16, dx = 120 gives column 0 with an offset of 120 > 112, so
        // no hit.
        if (dx - static_cast<double>(col) * (cell.width + g) > cell.width ||
            dy - static_cast<double>(row) * (cell.height + g) > cell.height) {
            return std::nullopt; // in a gap between cells
        }
        index = saturating_add(saturating_mul(row, cols), col);
    } else {
        double header_bottom = bounds_.top + kHeader * z;
        if (visible_area_ && visible_area_->top > bounds_.top) {
            // While scrolled, the header band covers rows under the visible top, so presses there
            // are not taken as row hits.
            header_bottom = visible_area_->top + kHeader * z;
        }
        if (y < header_bottom) {
            return std::nullopt;
        }
        // The row index is measured from the unscrolled header bottom, since rows are placed
        // relative to bounds_.top.
        index = saturating_index(std::trunc((y - bounds_.top - kHeader * z) / (kRow * z)));
    }
    if (index < entries_.size()) {
        return index;
    }
    return std::nullopt;
}

// ---- Layout ---------------------------------------------------------------------------------

morv_ui::NodeId FileView::build_layout(morv_ui::LayoutTree& tree, const morv_ui::LayoutContext&) {
    // The view spans the full width of its parent and leaves its height to measure().
    morv_ui::NodeStyle style;
    style.size.width = morv_ui::Dimension::percent(1.0f);
    style.size.height = morv_ui::Dimension::auto_();
    return tree.new_leaf_for_widget(style, this);
}

morv_ui::SizeF FileView::measure(morv_ui::KnownSize known, morv_ui::AvailableSize available) {
    const double z = item_zoom_;
    double width = 0;
    if (known.width) {
        width = *known.width;
    } else if (available.width.is_definite()) {
        width = available.width.value;
    } else {
        // With no width offered, it asks for one cell plus the 10-times-zoom margin on each side.
        width = grid_cell_size(bounds_.width()).width + 20 * z;
    }
    const double n = static_cast<double>(entries_.size());
    double height = 0;
    if (!grid_) {
        // The height is the header plus all rows plus 6, so a list grows with every entry rather
        // than only the visible ones.
        height = kHeader * z + kRow * z * n + 6;
    } else {
        // Measuring also updates columns_ from the measured width; place() later recomputes it
        // from the placed width.
        columns_ = grid_columns(width);
        const size_t cols = std::max<size_t>(columns_, 1);
        // Row count by ceiling division; for example, 10 entries in 4 columns need 3 rows.
        const size_t rows = entries_.size() / cols + (entries_.size() % cols != 0 ? 1 : 0);
        const auto cell = grid_cell_size(width);
        height = 10 * z + static_cast<double>(rows) * (cell.height + grid_gap());
    }
    return {static_cast<float>(width), static_cast<float>(height)};
}

void FileView::apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                            morv_ui::Point origin) {
    place(tree.layout(node).rect_at(origin));
}

// Grid mode recomputes its columns whenever bounds change, so hit tests and key moves use the
// placed width.
void FileView::place(const Rect& bounds) {
    bounds_ = bounds;
    if (grid_) {
        columns_ = grid_columns(bounds_.width());
    }
}

} // namespace file_explorer::views
