// Breadcrumb segments of a location and their layout with collapse.
#include "pathbar/breadcrumbs.hpp"

#include "i18n/i18n.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>

namespace file_explorer::pathbar {
using folder::root_containing;
using folder::Roots;
using folder::workspace_root_label;

namespace {

// One segment per normal component of `location` below `base` (neither holds "." or "..",
// which path_components keeps only for "..": those are skipped too).
void append_components(std::vector<LocationSegment>& out, const std::filesystem::path& base,
                       const std::filesystem::path& location) {
    // Components from index base_parts.size() on are those below `base`, which relies on
    // `location` being `base` or under it, as location_segments picks its base. Each segment's
    // folder is `base` joined with the components up to its own.
    const auto base_parts = morv_base::path_components(base.native());
    const auto parts = morv_base::path_components(location.native());
    std::filesystem::path folder = base;
    for (size_t i = base_parts.size(); i < parts.size(); ++i) {
        // A ".." or "/" component gets no segment and is not joined onto folder.
        if (parts[i] == ".." || parts[i] == "/") {
            continue;
        }
        folder /= parts[i];
        out.push_back(LocationSegment{morv_base::lossy_utf8(parts[i]), folder});
    }
}

} // namespace

std::vector<LocationSegment> location_segments(const std::filesystem::path& location,
                                               const std::optional<std::filesystem::path>& home,
                                               const Roots& roots) {
    std::vector<LocationSegment> out;
    // A workspace root takes precedence over home, so a root inside home starts at the root's
    // label; otherwise home is used, else "/".
    if (auto root = root_containing(location, roots)) {
        out.push_back(LocationSegment{workspace_root_label(*root), *root});
        append_components(out, *root, location);
    } else if (home && morv_base::is_same_or_under(location, *home)) {
        out.push_back(LocationSegment{i18n::message("files-place-home"), *home});
        append_components(out, *home, location);
    } else {
        out.push_back(LocationSegment{"/", "/"});
        append_components(out, "/", location);
    }
    return out;
}

std::vector<BreadcrumbSegment> layout_breadcrumbs(const std::vector<LocationSegment>& segments,
                                                  const Roots& roots, const morv_ui::Rect& bounds,
                                                  const MeasureText& measure) {
    std::vector<BreadcrumbSegment> out;
    if (segments.empty()) {
        return out;
    }
    // The layout is an icon at the left, then the first segment, then the others, each after a gap
    // of sep: the separator's width plus 12.
    const double cy = (bounds.top + bounds.bottom) / 2;
    const double sep = measure(kBreadcrumbSeparator) + 12;
    const auto& first_folder = segments.front().folder;
    // The first segment's folder picks the icon: a workspace root gives the cloud icon, "/" the
    // root drive, and anything else the home icon.
    uint8_t icon = morv_ui::icons::kHome;
    if (std::any_of(roots.begin(), roots.end(),
                    [&](const auto& r) { return morv_base::same_path(r, first_folder); })) {
        icon = morv_ui::icons::kCloudOnline;
    } else if (morv_base::same_path(first_folder, "/")) {
        icon = morv_ui::icons::kRootDrive;
    }
    const bool only_one = segments.size() == 1;
    // The icon is a 16-unit square with no label or target; it counts as current only when the
    // first segment stands alone.
    out.push_back(BreadcrumbSegment{std::nullopt, icon, std::nullopt, bounds.left + 2,
                                    bounds.left + 18, cy - 8, cy + 8, only_one, false});
    double x = bounds.left + 26;
    auto place = [&](std::string label, std::optional<std::filesystem::path> target, double width,
                     bool current, bool separator) {
        if (separator) {
            x += sep;
        }
        out.push_back(BreadcrumbSegment{std::move(label), 0, std::move(target), x, x + width,
                                        cy - 6.5, cy + 6.5, current, separator});
        x += width;
    };
    place(segments.front().label, segments.front().folder, measure(segments.front().label),
          only_one, false);

    // widths[i-1] holds the width of segments[i], and needed counts one separator for each segment
    // after the first.
    const size_t rest = segments.size() - 1;
    std::vector<double> widths;
    double needed = 0;
    for (size_t i = 1; i < segments.size(); ++i) {
        widths.push_back(measure(segments[i].label));
        needed += widths.back() + sep;
    }
    const double limit = bounds.right - 4;
    size_t first_kept = 1;
    bool collapse = false;
    // Collapsing needs at least two segments after the first; a single one is laid out even past
    // the limit.
    if (x + needed > limit && rest >= 2) {
        collapse = true;
        // The budget leaves room for the ellipsis and its separator, and segments are kept from
        // the end backward while they fit. Example: x=100, limit=400, ellipsis+sep=30 gives budget
        // 270; with sep 10 and widths 80, 90, 100, 60, the last uses 70, the one before adds 110
        // to make 180, the next 100 would make 280 and stops it, so first_kept is 3.
        const double budget = limit - x - (measure(kBreadcrumbEllipsis) + sep);
        double used = 0;
        first_kept = segments.size() - 1; // the last is always kept
        used = widths.back() + sep;
        while (first_kept > 1) {
            const double more = widths[first_kept - 2] + sep;
            if (used + more > budget) {
                break;
            }
            used += more;
            --first_kept;
        }
        // The ellipsis has no target folder and stands in for segments 1 to first_kept-1.
        place(std::string(kBreadcrumbEllipsis), std::nullopt, measure(kBreadcrumbEllipsis), false,
              true);
    }
    for (size_t i = collapse ? first_kept : 1; i < segments.size(); ++i) {
        // Only the last segment is marked current; the first is current only when it is the only
        // one.
        place(segments[i].label, segments[i].folder, widths[i - 1], i + 1 == segments.size(), true);
    }
    return out;
}

std::optional<size_t> breadcrumb_at(const std::vector<BreadcrumbSegment>& laid_out,
                                    const morv_ui::Rect& bar, morv_ui::Point p) {
    // A point outside the bar's vertical band picks nothing. Horizontally each clickable segment
    // reaches 3 past either edge, and where those reaches overlap the earlier segment wins.
    if (!(p.y >= bar.top && p.y < bar.bottom)) {
        return std::nullopt;
    }
    for (size_t i = 0; i < laid_out.size(); ++i) {
        const BreadcrumbSegment& s = laid_out[i];
        if (s.clickable() && p.x >= s.x0 - 3 && p.x < s.x1 + 3) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace file_explorer::pathbar
