#pragma once
// Breadcrumbs: the current location as a row of segments (a place icon, then the folder
// names separated by "›"), starting at the workspace root or the home folder that holds the
// location, else at "/". When the row does not fit, its middle collapses into "…" so that the
// first segment and as many trailing ones as fit stay visible, the last always among them.
#include "folder/listing.hpp"

#include <morv_ui/geometry.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::pathbar {

// One segment of the location: its label and the folder it opens.
struct LocationSegment {
    std::string label;
    std::filesystem::path folder;
    bool operator==(const LocationSegment&) const = default;
};

// One laid-out segment of the bar.
struct BreadcrumbSegment {
    std::optional<std::string> label;            // none for the place icon
    uint8_t icon = 0;                            // the place icon's code
    std::optional<std::filesystem::path> target; // none for the icon and for "…"
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool current = false;   // the location itself
    bool separator = false; // a "›" precedes it
    bool clickable() const { return target.has_value() && !current; }
    bool operator==(const BreadcrumbSegment&) const = default;
};

inline constexpr float kBreadcrumbTextSize = 13;
inline constexpr std::string_view kBreadcrumbSeparator = "›";
inline constexpr std::string_view kBreadcrumbEllipsis = "…";

std::vector<LocationSegment> location_segments(const std::filesystem::path& location,
                                               const std::optional<std::filesystem::path>& home,
                                               const folder::Roots& roots);

// Text width at the breadcrumb size.
using MeasureText = std::function<double(std::string_view)>;

// Lays the segments out in the bar's bounds.
std::vector<BreadcrumbSegment> layout_breadcrumbs(const std::vector<LocationSegment>& segments,
                                                  const folder::Roots& roots,
                                                  const morv_ui::Rect& bounds,
                                                  const MeasureText& measure);

// The index of the first clickable segment under the point (3 units of tolerance on either
// side, the bar's full height).
std::optional<size_t> breadcrumb_at(const std::vector<BreadcrumbSegment>& laid_out,
                                    const morv_ui::Rect& bar, morv_ui::Point p);

} // namespace file_explorer::pathbar
