// Keyboard focus between the window's regions: the toolbar (entered at its path bar), the places
// and the file list. F6 goes on to the next region shown and Shift+F6 back, round the window;
// Escape brings the keyboard back to the list from the toolbar or the places. Tab and Shift+Tab
// from part to part are the toolkit's, over the same parts in the same order. Over a folder
// that could not be listed, the error card's retry button stands in for the list.
#include "app/files_app.hpp"
#include "sidebar/places_sidebar.hpp"
#include "toolbar/toolbar.hpp"
#include "views/file_view.hpp"

#include <morv_ui/button.hpp>
#include <morv_ui/focus.hpp>
#include <morv_ui/nav_shell.hpp>

#include <algorithm>
#include <array>
#include <utility>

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

// The retry button of the error card, which is shown in the list's place.
constexpr std::string_view kRetryKey = "files.retry";

bool in_chain(const std::vector<morv_ui::Widget*>& chain, std::string_view key) {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const morv_ui::Widget* w) { return w->widget_key() == key; });
}

// The stop a region is entered at, when it is shown: the list, or the retry button in its
// place.
std::optional<std::string_view> entry_key(Region region,
                                          const std::vector<morv_ui::Widget*>& chain) {
    std::string_view key = FileView::kWidgetKey;
    switch (region) {
    case Region::Toolbar:
        key = PathBar::kWidgetKey;
        break;
    case Region::Places:
        key = PlacesSidebar::kWidgetKey;
        break;
    case Region::List:
        if (!in_chain(chain, key)) {
            key = kRetryKey;
        }
        break;
    }
    if (in_chain(chain, key)) {
        return key;
    }
    return std::nullopt;
}

} // namespace

std::vector<morv_ui::Widget*> FileExplorerWidget::focus_children() {
    std::vector<morv_ui::Widget*> out = children_mut();
    if (error_card_shown() && !modal_panel_ && !out.empty()) {
        // After the toolbar and the places, before the menus: where the card lies in reading
        // order, in the content area.
        out.insert(out.begin() + std::min<ptrdiff_t>(2, static_cast<ptrdiff_t>(out.size())),
                   retry_button_.get());
    }
    return out;
}

std::optional<std::string> FileExplorerWidget::focus_stand_in(std::string_view key) const {
    if (key == FileView::kWidgetKey && error_card_shown()) {
        return std::string(kRetryKey);
    }
    if (key == kRetryKey && !error_card_shown()) {
        return std::string(FileView::kWidgetKey);
    }
    return std::nullopt;
}

std::optional<std::string> FileExplorerWidget::list_focus_key() {
    if (auto key = entry_key(Region::List, morv_ui::focus_chain(*this))) {
        return std::string(*key);
    }
    return std::nullopt;
}

bool FileExplorerWidget::hold_keys_in_overlay_sidebar(const Event& event,
                                                      morv_ui::EventContext& ctx) {
    if (morv_ui::is_focus_step(event) ||
        (event.is_key_press(Key::F6) && !event.modifiers.primary() && !event.modifiers.alt)) {
        // The places are the one part in the sidebar: the keyboard stays on them.
        ctx.focus_request = std::string(PlacesSidebar::kWidgetKey);
        return true;
    }
    if (event.is_key_press(Key::Escape) && event.modifiers.none()) {
        shell_->set_overlay_open(false);
        structure_dirty_ = true;
        return true;
    }
    return false;
}

void FileExplorerWidget::follow_overlay_sidebar(bool was_open, morv_ui::EventContext& ctx) {
    const bool open = shell_->is_overlay_open();
    if (open == was_open) {
        return;
    }
    if (open) {
        // Focus requests of this event are not carried out yet: the focused part is the one
        // the user was in.
        const morv_ui::Widget* focused = morv_ui::focused_widget(*this);
        places_.overlay_return = focused != nullptr ? focused->widget_key() : std::nullopt;
        ctx.focus_request = std::string(PlacesSidebar::kWidgetKey);
        return;
    }
    std::optional<std::string> back = std::exchange(places_.overlay_return, std::nullopt);
    if (!back || !in_chain(morv_ui::focus_chain(*this), *back) ||
        *back == PlacesSidebar::kWidgetKey) {
        // Gone meanwhile (a folder opened from the sidebar lists anew), or nowhere: the list.
        back = list_focus_key();
    }
    ctx.focus_request = std::move(back);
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
        } else if (key == FileView::kWidgetKey || key == kRetryKey) {
            at = Region::List;
        }
    }
    if (escape) {
        // Escape in the list keeps its own meaning (it clears the selection there).
        if (at && at != Region::List) {
            if (auto list = entry_key(Region::List, chain)) {
                return std::string(*list);
            }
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
        if (auto key = entry_key(next, chain)) {
            return std::string(*key);
        }
    }
    return std::nullopt;
}

} // namespace file_explorer
