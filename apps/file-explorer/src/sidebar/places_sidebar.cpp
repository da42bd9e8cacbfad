// The places sidebar's rows, geometry and input.
#include "sidebar/places_sidebar.hpp"

#include "i18n/i18n.hpp"

#include <morv_base/path_components.hpp>
#include <morv_ui/icons.hpp>

#include <cmath>

namespace file_explorer::sidebar {
using commands::CommandQueue;
using folder::Roots;
using folder::workspace_root_label;

using morv_ui::Event;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::PointerButton;
using morv_ui::Rect;

namespace {

// The row index under a coordinate measured from the first row's top; none above it.
std::optional<size_t> row_index(double from_first_top, size_t count) {
    // Written as a negated comparison so that NaN is rejected as well as negative values.
    if (!(from_first_top >= 0)) {
        return std::nullopt;
    }
    // With kRowHeight 34, a point 70 below the first row's top gives trunc(2.06) = 2, which is the
    // third row.
    const double index = std::trunc(from_first_top / SidebarGeometry::kRowHeight);
    // A count of 0 rejects every point, and so does a point at or below the last row's bottom.
    if (!(index < static_cast<double>(count))) {
        return std::nullopt;
    }
    return static_cast<size_t>(index);
}

} // namespace

// ---- Geometry -------------------------------------------------------------------------------

std::optional<Rect> SidebarGeometry::favourites_header() const {
    // The header band exists only when there are favourites; without them the System section moves
    // up into its place.
    if (favourites == 0) {
        return std::nullopt;
    }
    const double top = bounds.top + kTopGap;
    return Rect{bounds.left, top, bounds.right, top + kHeaderHeight};
}

Rect SidebarGeometry::favourite_row(size_t i) const {
    // With bounds.top 0, the first favourite's top is 0 + 10 + 26 = 36, so row 1 spans 70 to 104.
    const double top = first_favourite_top() + kRowHeight * static_cast<double>(i);
    return Rect{bounds.left + kInset, top, bounds.right - kInset, top + kRowHeight};
}

// Example: with top 0 and three favourites, 36 + 3·34 + 10 = 148. With no favourites the System
// header starts at 10.
double SidebarGeometry::system_top() const {
    if (favourites == 0) {
        return bounds.top + kTopGap;
    }
    return first_favourite_top() + kRowHeight * static_cast<double>(favourites) + kTopGap;
}

Rect SidebarGeometry::system_header() const {
    const double top = system_top();
    return Rect{bounds.left, top, bounds.right, top + kHeaderHeight};
}

Rect SidebarGeometry::system_row(size_t j) const {
    // System rows start below their own header.
    const double top = system_top() + kHeaderHeight + kRowHeight * static_cast<double>(j);
    return Rect{bounds.left + kInset, top, bounds.right - kInset, top + kRowHeight};
}

bool SidebarGeometry::inside_columns(Point p) const {
    // Both edges are inclusive, and the row inset applies to hit testing as well as drawing.
    return p.x >= bounds.left + kInset && p.x <= bounds.right - kInset;
}

std::optional<size_t> SidebarGeometry::favourite_at(Point p) const {
    if (!inside_columns(p)) {
        return std::nullopt;
    }
    // A point in the Favourites header gives a negative offset and so no row.
    return row_index(p.y - first_favourite_top(), favourites);
}

std::optional<size_t> SidebarGeometry::system_row_at(Point p) const {
    if (!inside_columns(p)) {
        return std::nullopt;
    }
    return row_index(p.y - (system_top() + kHeaderHeight), system_rows);
}

// ---- Construction and rows ------------------------------------------------------------------

PlacesSidebar::PlacesSidebar(SharedSidebarState state, std::filesystem::path current_folder,
                             std::vector<PlaceRow> system_rows, CommandQueue commands,
                             Point pointer)
    : current_folder_(std::move(current_folder)), system_rows_(std::move(system_rows)),
      state_(std::move(state)), commands_(std::move(commands)), pointer_(pointer) {}

// The root row always comes first, then the Trash row if there is one. add_workspace_roots later
// puts workspace roots in front of both.
std::unique_ptr<PlacesSidebar>
PlacesSidebar::system_place_rows(SharedSidebarState state, std::filesystem::path current_folder,
                                 CommandQueue commands, std::optional<std::filesystem::path> trash,
                                 Point pointer) {
    std::vector<PlaceRow> rows;
    rows.push_back(PlaceRow{i18n::message("files-place-root"), morv_ui::icons::kRootDrive, "/"});
    if (trash) {
        rows.push_back(
            PlaceRow{i18n::message("files-place-trash"), morv_ui::icons::kTrash, *trash});
    }
    return std::make_unique<PlacesSidebar>(std::move(state), std::move(current_folder),
                                           std::move(rows), std::move(commands), pointer);
}

void PlacesSidebar::add_workspace_roots(const Roots& roots) {
    std::vector<PlaceRow> rows;
    for (const auto& root : roots) {
        rows.push_back(PlaceRow{workspace_root_label(root), morv_ui::icons::kCloudOnline, root});
    }
    // The roots keep their given order and all of them go before the existing system rows.
    system_rows_.insert(system_rows_.begin(), rows.begin(), rows.end());
}

size_t PlacesSidebar::total_rows() const {
    return state_->favourites.size() + system_rows_.size();
}

// The index runs through favourites first, then system rows. Example: with 3 favourites, i 4 is
// system row 1.
std::optional<std::pair<std::string, std::filesystem::path>> PlacesSidebar::row_at(size_t i) const {
    const auto& favourites = state_->favourites;
    if (i < favourites.size()) {
        return std::make_pair(favourites[i].label, favourites[i].path);
    }
    i -= favourites.size();
    if (i < system_rows_.size()) {
        return std::make_pair(system_rows_[i].label, system_rows_[i].path);
    }
    return std::nullopt;
}

bool PlacesSidebar::is_current_folder(const std::filesystem::path& path) const {
    return morv_base::same_path(path, current_folder_);
}

std::optional<size_t> PlacesSidebar::current_row() const {
    // A stored row is used only while it is still in range, since the favourites may have shrunk.
    if (state_->current_row && *state_->current_row < total_rows()) {
        return state_->current_row;
    }
    const auto& favourites = state_->favourites;
    // The first favourite at the current folder wins over a system row with the same path.
    for (size_t i = 0; i < favourites.size(); ++i) {
        if (is_current_folder(favourites[i].path)) {
            return i;
        }
    }
    for (size_t j = 0; j < system_rows_.size(); ++j) {
        if (is_current_folder(system_rows_[j].path)) {
            return favourites.size() + j;
        }
    }
    return std::nullopt;
}

void PlacesSidebar::set_current_row(size_t i) {
    const size_t total = total_rows();
    // The index is clamped to the last row. Example: with 5 rows, i 9 becomes 4; with no rows the
    // stored row is cleared.
    state_->current_row = total == 0 ? std::nullopt : std::optional<size_t>(std::min(i, total - 1));
}

bool PlacesSidebar::open_current_row() {
    const auto row = current_row();
    if (!row) {
        return false;
    }
    auto place = row_at(*row);
    if (!place) {
        return false;
    }
    commands_.push(cmd::Navigate{std::move(place->second)});
    return true;
}

SidebarGeometry PlacesSidebar::geometry() const {
    return SidebarGeometry{bounds_, state_->favourites.size(), system_rows_.size()};
}

ReorderGeometry PlacesSidebar::reorder_geometry() const {
    const SidebarGeometry g = geometry();
    // The drag covers only the favourites section, with the same top and row pitch as the drawn
    // rows.
    return ReorderGeometry{g.first_favourite_top(), SidebarGeometry::kRowHeight, 0,
                           state_->favourites.size()};
}

// This is static so it can act on the shared state alone. It needs favourite_geometry, which only
// apply_layout stores. The drag is armed at row a's centre with a grab offset of half a row, then
// moved to row b's centre, so the lifted row sits exactly over b's slot.
bool PlacesSidebar::preview_reorder(SidebarState& state, size_t a, size_t b) {
    if (!state.favourite_geometry || a >= state.favourite_geometry->count) {
        return false;
    }
    const FavouriteGeometry& g = *state.favourite_geometry;
    const double half = g.row_height / 2;
    const double x = (g.left + g.right) / 2;
    const ReorderGeometry rows{g.first_top, g.row_height, 0, g.count};
    state.reorder.arm(a, Point{x, g.first_top + g.row_height * static_cast<double>(a) + half},
                      half);
    state.reorder.update(Point{x, g.first_top + g.row_height * static_cast<double>(b) + half},
                         rows);
    return true;
}

// ---- Layout ---------------------------------------------------------------------------------

morv_ui::NodeId PlacesSidebar::build_layout(morv_ui::LayoutTree& tree,
                                            const morv_ui::LayoutContext&) {
    morv_ui::NodeStyle style;
    // A leaf that fills its parent; the rows are laid out by SidebarGeometry, not by the layout
    // tree.
    style.size.width = morv_ui::Dimension::percent(1.0f);
    style.size.height = morv_ui::Dimension::percent(1.0f);
    return tree.new_leaf(style);
}

void PlacesSidebar::apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                                 Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    const SidebarGeometry g = geometry();
    // The favourite geometry is kept in the shared state because a new sidebar is built at every
    // layout, and preview_reorder reads it without a widget.
    state_->favourite_geometry =
        FavouriteGeometry{g.first_favourite_top(), SidebarGeometry::kRowHeight,
                          bounds_.left + SidebarGeometry::kInset,
                          bounds_.right - SidebarGeometry::kInset, state_->favourites.size()};
    // The drag is told about the new row positions so an active drag stays aligned after a resize.
    state_->reorder.relayout(reorder_geometry());
}

// ---- Input ----------------------------------------------------------------------------------

void PlacesSidebar::handle_event(const Event& event, morv_ui::EventContext& ctx) {
    const Point p = event.position();
    const SidebarGeometry g = geometry();
    switch (event.kind) {
    case EventKind::PointerMove:
        pointer_ = p;
        hovered_favourite_ = g.favourite_at(p);
        hovered_system_ = g.system_row_at(p);
        // While a drag is armed or running, each move updates it and is consumed.
        if (!state_->reorder.is_idle()) {
            state_->reorder.update(p, reorder_geometry());
            ctx.handled = true;
        }
        return;
    case EventKind::PointerLeave:
        hovered_favourite_.reset();
        hovered_system_.reset();
        return;
    case EventKind::PointerPress:
        if (event.button == PointerButton::Primary) {
            // A primary press on a favourite does not navigate yet. It selects and focuses the row
            // and arms a drag with the grab offset taken from the row's top; navigation waits for
            // release_primary.
            if (auto i = g.favourite_at(p)) {
                set_current_row(*i);
                state_->focused = true;
                ctx.focus_request = std::string(kWidgetKey);
                state_->pressed_favourite = *i;
                state_->reorder.arm(*i, p, p.y - g.favourite_row(*i).top);
                ctx.handled = true;
            } else if (auto j = g.system_row_at(p)) {
                set_current_row(state_->favourites.size() + *j);
                state_->focused = true;
                ctx.focus_request = std::string(kWidgetKey);
                commands_.push(cmd::Navigate{system_rows_[*j].path});
                ctx.handled = true;
            }
        } else if (event.button == PointerButton::Secondary) {
            // Only favourites have a context menu, so a secondary press on a system row is left
            // unhandled.
            if (auto i = g.favourite_at(p)) {
                commands_.push(cmd::SetSidebarTarget{state_->favourites[*i].path});
                ctx.handled = true;
            }
        }
        return;
    case EventKind::PointerRelease:
        // Releases are handled only when a press on a favourite armed the drag.
        if (event.button == PointerButton::Primary && !state_->reorder.is_idle()) {
            release_primary();
            ctx.handled = true;
        }
        return;
    case EventKind::KeyPress:
        if (handle_key(event)) {
            ctx.handled = true;
        }
        return;
    default:
        return;
    }
}

void PlacesSidebar::release_primary() {
    // The pressed favourite is cleared on every release, whichever branch follows.
    const std::optional<size_t> pressed = std::exchange(state_->pressed_favourite, std::nullopt);
    // This is read before finish() is called, so it still tells whether the press had turned into
    // a drag.
    const bool started = state_->reorder.is_dragging();
    if (auto moved = state_->reorder.finish()) {
        commands_.push(cmd::MoveFavourite{moved->first, moved->second});
        return;
    }
    if (started) {
        return; // dropped back on its own row
    }
    // A press that never became a drag is a click and opens the favourite. The bounds check covers
    // a list that shrank between press and release.
    if (pressed && *pressed < state_->favourites.size()) {
        commands_.push(cmd::Navigate{state_->favourites[*pressed].path});
    }
}

bool PlacesSidebar::handle_key(const Event& event) {
    // Keys reach the sidebar only while it holds focus, and only events that carry a key count.
    if (!state_->focused || !event.key) {
        return false;
    }
    const size_t total = total_rows();
    // With no current row, the count starts from 0, so Down goes to row 1 rather than row 0.
    const size_t current = current_row().value_or(0);
    switch (*event.key) {
    case Key::Enter:
        return open_current_row();
    case Key::Down:
    case Key::Up:
    case Key::Home:
    case Key::End:
        // With no rows there is nowhere to move (and no last row to count back from).
        if (total == 0) {
            return false;
        }
        if (*event.key == Key::Down) {
            set_current_row(std::min(current + 1, total - 1));
        } else if (*event.key == Key::Up) {
            set_current_row(current == 0 ? 0 : current - 1);
        } else if (*event.key == Key::Home) {
            set_current_row(0);
        } else {
            set_current_row(total - 1);
        }
        return true;
    case Key::Menu:
        // The Menu key acts only on a favourite row; on a system row it is left unhandled.
        if (auto row = current_row(); row && *row < state_->favourites.size()) {
            commands_.push(cmd::SetSidebarTarget{state_->favourites[*row].path});
            return true;
        }
        return false;
    default:
        return false;
    }
}

void PlacesSidebar::set_focus(bool focused) {
    state_->focused = focused;
    // A stored row is kept as it is. Otherwise the current folder's row is picked, or row 0 when
    // no row matches.
    if (focused && !state_->current_row) {
        if (auto row = current_row()) {
            state_->current_row = row;
        } else if (total_rows() > 0) {
            state_->current_row = 0;
        }
    }
}

// The accessibility default action opens the current row, like Enter, and ShowContextMenu behaves
// like the Menu key.
bool PlacesSidebar::perform_action(const morv_ui::SemanticAction& action) {
    if (action.is(morv_ui::SemanticActionKind::Default)) {
        return open_current_row();
    }
    if (action.is(morv_ui::SemanticActionKind::ShowContextMenu)) {
        if (auto row = current_row(); row && *row < state_->favourites.size()) {
            commands_.push(cmd::SetSidebarTarget{state_->favourites[*row].path});
            return true;
        }
    }
    return false;
}

} // namespace file_explorer::sidebar
