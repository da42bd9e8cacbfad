#pragma once
// The file view: the entries of the current folder as a list (a header with the Name, Size and
// Modified columns, then one row per entry) or as a grid of cells. The root builds a fresh
// view on every layout pass from a snapshot of its state; the view answers with commands on
// the shared queue and, while drawing, rewrites the cells it shares with the root (the rename
// slot, the drop-target rows and the thumbnail cells).
#include "commands/command.hpp"
#include "folder/listing.hpp"
#include "thumbnails/awaited_pictures.hpp"
#include "thumbnails/entry_keys.hpp"
#include "thumbnails/picture_cache.hpp"
#include "thumbnails/scaled_pictures.hpp"
#include "thumbnails/thumbnail_service.hpp"
#include "views/file_view_state.hpp"

#include <morv_ui/color.hpp>
#include <morv_ui/image.hpp>
#include <morv_ui/selection.hpp>
#include <morv_ui/widget.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace file_explorer::views {

// ---- Cells shared with the root -------------------------------------------------------------

// A folder shown in the view and the rectangle where it is drawn (window coordinates).
struct DropTargetRow {
    std::filesystem::path path;
    morv_ui::Rect rect;
    bool operator==(const DropTargetRow&) const = default;
};

// The folder rows where a drop can land, rewritten by every draw of the view and read by the
// root while a drag hovers. Copies share one list. Reading borrows the list; replacing it while
// a borrow is alive is a programming fault and stops the process.
class DropTargetRows {
public:
    class Borrow {
    public:
        Borrow(const Borrow&) = delete;
        Borrow& operator=(const Borrow&) = delete;
        ~Borrow();
        const std::vector<DropTargetRow>& rows() const;

    private:
        friend class DropTargetRows;
        struct Inner;
        explicit Borrow(std::shared_ptr<Inner> inner);
        std::shared_ptr<Inner> inner_;
    };

    DropTargetRows();
    // A shared borrow of the rows; it ends when the returned value goes away.
    Borrow borrow() const;
    // Replaces the whole list (an exclusive borrow for the moment of the replacement).
    void replace(std::vector<DropTargetRow> rows) const;
    void clear() const { replace({}); }
    std::vector<DropTargetRow> snapshot() const;
    size_t size() const;
    // The path of the first row, in row order, whose rectangle contains the point (left and top
    // inclusive, right and bottom exclusive) and whose path is not one of `excluded`.
    std::optional<std::filesystem::path>
    find_at(morv_ui::Point p, const std::vector<std::filesystem::path>& excluded = {}) const;
    bool shares_list_with(const DropTargetRows& other) const { return inner_ == other.inner_; }

private:
    std::shared_ptr<Borrow::Inner> inner_;
};

// The root's table of thumbnails already wrapped as images, keyed by their thumbnail key;
// copies share one table.
using ThumbnailTable = thumbnails::ThumbnailPictures;

// The thumbnail service with the root's cells, as handed to each view: the table of wrapped
// pictures, the same scaled to the tiles, and the keys the last frame waited for.
struct ThumbnailAccess {
    thumbnails::ThumbnailServiceHandle service;
    ThumbnailTable table;
    thumbnails::ScaledPictures scaled;
    thumbnails::AwaitedPictures awaited;
    thumbnails::EntryKeys keys;
};

// ---- The view -------------------------------------------------------------------------------

// Half-open range of entry indices.
struct IndexRange {
    size_t begin = 0;
    size_t end = 0;
    bool empty() const { return begin >= end; }
    size_t size() const { return empty() ? 0 : end - begin; }
    bool operator==(const IndexRange&) const = default;
};

// Columns of the list.
inline constexpr uint8_t kColumnName = 0;
inline constexpr uint8_t kColumnSize = 1;
inline constexpr uint8_t kColumnModified = 2;

// The entries a view shows: an immutable list shared with the root, so that building a view
// on each layout pass costs nothing for a large folder (copying a list of 100,000 entries
// takes a good part of a second). A null list reads as empty.
using EntrySnapshot = std::shared_ptr<const folder::Listing>;
inline EntrySnapshot share_entries(folder::Listing entries) {
    return std::make_shared<const folder::Listing>(std::move(entries));
}

// Floating point to an index: NaN and negative values give 0, values past the largest index
// give the largest index.
size_t saturating_index(double value);

class FileView final : public morv_ui::Widget {
public:
    static constexpr std::string_view kWidgetKey = "file_view";

    FileView(EntrySnapshot entries, const morv_ui::SelectionModel& selection,
             const commands::CommandQueue& commands);
    FileView(folder::Listing entries, const morv_ui::SelectionModel& selection,
             const commands::CommandQueue& commands);

    // Sets the shared drop-target rows (a previous handle is released).
    FileView& with_drag_hover(std::optional<DropTargetRows> drop_targets);
    // Sets the thumbnail service with the shared table (a previous handle is released).
    FileView& with_thumbnails(std::optional<ThumbnailAccess> thumbnails);

    // ---- Geometry (window coordinates) ----
    morv_ui::Rect list_row_rect(size_t index) const;
    // The column's horizontal span with the header's vertical span.
    morv_ui::Rect list_column_rect(uint8_t column) const;
    bool column_shown(uint8_t column) const;
    // Width and height of one grid cell for a view of that width.
    morv_ui::Size grid_cell_size(double width) const;
    // Gap between grid cells.
    double grid_gap() const;
    size_t grid_columns(double width) const;
    morv_ui::Rect grid_cell_rect(size_t index) const;
    // The row (list) or cell (grid) of an entry.
    morv_ui::Rect item_rect(size_t index) const;
    // The entries that can intersect the area (all of them without an area).
    IndexRange visible_range(const std::optional<morv_ui::Rect>& area) const;
    std::optional<size_t> item_at(double x, double y) const;
    // Top of the list header as drawn: held at the top of the visible area after scrolling.
    double header_top() const;

    // Places the view at a rectangle as apply_layout does (bounds, and the grid's columns).
    void place(const morv_ui::Rect& bounds);

    // ---- Widget ----
    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext& ctx) override;
    morv_ui::SizeF measure(morv_ui::KnownSize known, morv_ui::AvailableSize available) override;
    void apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                      morv_ui::Point origin) override;
    void draw(morv_ui::DrawContext& ctx) override;
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) override;
    void sync(morv_ui::State&) override {}
    std::string_view widget_type_name() const override { return "FileView"; }
    std::optional<std::string> widget_key() const override { return std::string(kWidgetKey); }
    morv_ui::Widget* as_any() override { return this; }
    std::vector<morv_ui::ElementAnchor> element_anchors() const override;
    morv_ui::Rect widget_bounds() const override { return bounds_; }
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override { focused_ = focused; }
    bool has_focus() const override { return focused_; }
    std::optional<morv_ui::AccessNode> accessibility() const override;

    // ---- State, for the builders, the root and tests ----
    bool is_grid() const { return grid_; }
    double item_zoom() const { return item_zoom_; }
    double text_scale() const { return text_scale_; }
    size_t columns() const { return columns_; }
    const folder::Listing& entries() const { return entries_; }
    // The path of the entry drawn at this row, so that a command names the entry and not
    // only a row that a re-listing may give to another entry.
    std::filesystem::path path_at(std::optional<size_t> row) const;
    const EntrySnapshot& entry_snapshot() const { return snapshot_; }
    const morv_ui::SelectionModel& selection() const { return selection_; }
    std::optional<size_t> hovered() const { return hovered_; }
    std::optional<size_t> renaming() const { return renaming_; }
    morv_ui::Point pointer() const { return pointer_; }
    const std::optional<morv_ui::Rect>& visible_area() const { return visible_area_; }
    bool drag_armed() const { return press_.has_value(); }
    uint8_t sort_column() const { return sort_column_; }
    bool descending() const { return descending_; }

    // Used by the builders: zoom clamped to 0.5..3.0, text scale to 0.5..4.0 as a 32-bit float.
    void set_scales(double item_zoom, float text_scale);
    void set_grid(bool grid) { grid_ = grid; }
    void set_sort(uint8_t sort_column, bool descending) {
        sort_column_ = sort_column;
        descending_ = descending;
    }
    void set_renaming(std::optional<size_t> renaming) { renaming_ = renaming; }
    void set_pointer(morv_ui::Point pointer) { pointer_ = pointer; }
    void set_rename_slot(std::optional<FileViewState> slot) { rename_slot_ = std::move(slot); }

private:
    struct Press {
        std::filesystem::path path;
        morv_ui::Point at;
        bool is_dir = false;
    };
    struct Paint; // drawing helpers (file_view_draw.cpp)

    // Whether an item of the visible range is left out of drawing (its bottom edge lies below
    // the visible area's bottom edge).
    bool culled(const morv_ui::Rect& item) const;
    void handle_pointer_press(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    void handle_key(const morv_ui::Event& event, morv_ui::EventContext& ctx);

    morv_ui::SelectionModel selection_;
    std::optional<size_t> hovered_;
    std::optional<size_t> renaming_;
    std::optional<morv_ui::Rect> visible_area_;
    EntrySnapshot snapshot_;
    const folder::Listing& entries_; // *snapshot_, which never changes
    std::optional<Press> press_;
    commands::CommandQueue commands_;
    double item_zoom_ = 1.0;
    double text_scale_ = 1.0;
    morv_ui::Rect bounds_;
    size_t columns_ = 1;
    morv_ui::Point pointer_;
    std::optional<FileViewState> rename_slot_;
    std::optional<DropTargetRows> drop_targets_;
    std::optional<ThumbnailAccess> thumbnails_;
    // The tiles' caption colours by category, made to read for the theme colours they were
    // made for: each takes dozens of powers, so they are made once, not for every tile of every
    // frame.
    struct CaptionInks {
        morv_ui::Colors colors;
        std::array<std::optional<morv_ui::Color>, thumbnail::kCategoryCount> ink;
    };
    mutable std::optional<CaptionInks> caption_inks_;
    bool grid_ = false;
    bool descending_ = false;
    bool focused_ = false;
    uint8_t sort_column_ = 0;
};

// Where an arrow key moves the focus in a grid of `columns` items a row, `count` items in all:
// Left and Right one item back and on in reading order, Up and Down one visual row. Where no
// row lies beyond, Up goes to the first item and Down to the last (as a text caret does on its
// first and last line). Without a focus the moves start from the first item; a focus past the
// end counts as the last item. None for other keys and an empty grid.
std::optional<size_t> grid_key_target(morv_ui::Key key, std::optional<size_t> focus, size_t count,
                                      size_t columns);

// The grid view as the root builds it on each layout pass: zoom clamped to 0.5..3.0 and the
// text scale to 0.5..4.0; the rename target, pointer, rename slot, drop-target rows and
// thumbnails taken over.
std::unique_ptr<FileView> build_grid_file_view(
    EntrySnapshot entries, const morv_ui::SelectionModel& selection,
    const commands::CommandQueue& commands, std::optional<size_t> renaming, double item_zoom,
    float text_scale, morv_ui::Point pointer, std::optional<FileViewState> rename_slot,
    std::optional<DropTargetRows> drop_targets, std::optional<ThumbnailAccess> thumbnails);

// The list view: the same, plus the sort column (0 name, 1 size, 2 modified, anything else no
// column) and direction that the header marks.
std::unique_ptr<FileView> build_list_file_view(
    EntrySnapshot entries, const morv_ui::SelectionModel& selection,
    const commands::CommandQueue& commands, std::optional<size_t> renaming, double item_zoom,
    float text_scale, morv_ui::Point pointer, std::optional<FileViewState> rename_slot,
    std::optional<DropTargetRows> drop_targets, std::optional<ThumbnailAccess> thumbnails,
    uint8_t sort_column, bool descending);

} // namespace file_explorer::views
