#pragma once
// SidebarState: what must survive between the places sidebars that the root builds anew at
// every layout — the favourites, the keyboard's current row, the focus flag, the favourite
// under the last press and the reorder drag — shared by the root and the sidebar widget on
// the UI thread.
#include "sidebar/favourites.hpp"
#include "sidebar/reorder_drag.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::sidebar {

// A row of the sidebar's System section.
struct PlaceRow {
    std::string label;
    uint8_t icon = 0;
    std::filesystem::path path;
    bool operator==(const PlaceRow&) const = default;
};

// Where the favourite rows were laid out last.
struct FavouriteGeometry {
    double first_top = 0;
    double row_height = 0;
    double left = 0;
    double right = 0;
    size_t count = 0;
    bool operator==(const FavouriteGeometry&) const = default;
};

struct SidebarState {
    static constexpr double kReorderThreshold = 5.0;

    explicit SidebarState(std::vector<Favourite> list)
        : favourites(std::move(list)), reorder(kReorderThreshold, ReorderDrag::Axis::Vertical) {}

    std::optional<size_t> pressed_favourite;
    std::optional<FavouriteGeometry> favourite_geometry;
    // Over all rows: favourites first, then the system rows.
    std::optional<size_t> current_row;
    std::vector<Favourite> favourites;
    ReorderDrag reorder;
    bool focused = false;
    // Why the favourites file could not be read at start: the list is then kept for this
    // window only and the file is never written over.
    std::optional<std::string> unreadable_file;
};

using SharedSidebarState = std::shared_ptr<SidebarState>;

} // namespace file_explorer::sidebar
