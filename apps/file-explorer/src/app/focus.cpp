// Keyboard focus between the window's regions: the toolbar (entered at its path bar), the places
// and the file list. F6 goes on to the next region shown and Shift+F6 back, round the window;
// Escape brings the keyboard back to the list from the toolbar or the places. Tab and Shift+Tab
// from part to part are the toolkit's, over the same parts in the same order.
#include "app/files_app.hpp"
#include "sidebar/places_sidebar.hpp"
#include "toolbar/toolbar.hpp"
#include "views/file_view.hpp"

#include <morv_ui/focus.hpp>

#include <algorithm>
#include <array>

namespace file_explorer {
using pathbar::PathBar;
using sidebar::PlacesSidebar;
using views::FileView;

using morv_ui::Event;
using morv_ui::Key;

namespace {

enum class Region : uint8_t { Toolbar, Places, List };

// In reading order: the toolbar runs across the top, the places and the list lie below it.
constexpr std::array<Region, 3> kRegions{Region::Toolbar, Region::Places, Region::List};

std::string_view entry_key(Region region) {
    switch (region) {
    case Region::Toolbar:
        return PathBar::kWidgetKey;
    case Region::Places:
        return PlacesSidebar::kWidgetKey;
    case Region::List:
        return FileView::kWidgetKey;
    }
    return FileView::kWidgetKey;
}

bool in_chain(const std::vector<morv_ui::Widget*>& chain, std::string_view key) {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const morv_ui::Widget* w) { return w->widget_key() == key; });
}

} // namespace

std::optional<std::string> FileExplorerWidget::list_focus_key() {
    if (in_chain(morv_ui::focus_chain(*this), FileView::kWidgetKey)) {
        return std::string(FileView::kWidgetKey);
    }
    return std::nullopt;
}

std::optional<std::string> FileExplorerWidget::region_focus_for(const Event& event) {
    const bool f6 =
        event.is_key_press(Key::F6) && !event.modifiers.primary() && !event.modifiers.alt;
    const bool escape = event.is_key_press(Key::Escape) && event.modifiers.none();
    if (!f6 && !escape) {
        return std::nullopt;
    }
    const std::vector<morv_ui::Widget*> chain = morv_ui::focus_chain(*this);
    std::optional<Region> at;
    if (const morv_ui::Widget* focused = morv_ui::focused_widget(*this)) {
        const auto key = focused->widget_key();
        const auto toolbar_parts = toolbar_->children();
        if (focused == toolbar_.get() ||
            std::find(toolbar_parts.begin(), toolbar_parts.end(), focused) != toolbar_parts.end()) {
            at = Region::Toolbar;
        } else if (key == PlacesSidebar::kWidgetKey) {
            at = Region::Places;
        } else if (key == FileView::kWidgetKey) {
            at = Region::List;
        }
    }
    if (escape) {
        // Escape in the list keeps its own meaning (it clears the selection there).
        if (at && at != Region::List && in_chain(chain, FileView::kWidgetKey)) {
            return std::string(FileView::kWidgetKey);
        }
        return std::nullopt;
    }
    const bool backward = event.modifiers.shift;
    const size_t n = kRegions.size();
    // Without a region that has the keyboard, F6 starts before the first (Shift+F6 after the
    // last); regions not shown now (the places of a narrow window, the list of a folder being
    // listed) are passed over.
    size_t from = backward ? 0 : n - 1;
    if (at) {
        from = static_cast<size_t>(std::find(kRegions.begin(), kRegions.end(), *at) -
                                   kRegions.begin());
    }
    for (size_t step = 1; step <= n; ++step) {
        const Region next = kRegions[backward ? (from + n - step) % n : (from + step) % n];
        if (at == next) {
            break;
        }
        if (in_chain(chain, entry_key(next))) {
            return std::string(entry_key(next));
        }
    }
    return std::nullopt;
}

} // namespace file_explorer
