// Menus of the window: a menu of commands opened at a point and kept inside the window.
// The entry context menu, the places menu and the templates submenu are not built yet: asking
// for them records the point where they would open, so input handling can be followed.
#include "files_app.hpp"
#include "i18n.hpp"

#include <algorithm>

namespace file_explorer {

void FileExplorerWidget::open_command_menu(std::vector<CommandMenuItem> items, morv_ui::Point at,
                                           double flip_reference) {
    submenu_->close();
    context_menu_->clear();
    menu_commands_.clear();
    for (auto& item : items) {
        menu_commands_.push_back(item.command);
        if (item.separator) {
            context_menu_->push(morv_ui::MenuItem::separator_item());
            continue;
        }
        const uint8_t check = item.checked ? (*item.checked ? 1 : 0) : 2;
        if (!item.command) {
            context_menu_->push(morv_ui::menu_item(
                                    item.label, [] {}, check)
                                    .disabled());
            continue;
        }
        if (std::holds_alternative<cmd::ShowNewFileMenu>(*item.command)) {
            // Input handling opens the templates submenu beside this menu itself.
            context_menu_->push(morv_ui::menu_item(
                item.label, [] {}, check));
            continue;
        }
        // The chosen item's command goes through the queue, which the window drains after
        // the event that chose it.
        context_menu_->push(morv_ui::menu_item(
            item.label, [queue = queue_, command = *item.command] { queue.push(command); }, check));
    }
    context_menu_->set_viewport(bounds_);
    const morv_ui::Size size = context_menu_->menu_size();
    double x = std::min(at.x, std::max(bounds_.right - size.width, bounds_.left));
    double y = at.y;
    if (y + size.height > bounds_.bottom) {
        y = std::max(flip_reference - size.height, bounds_.top);
    }
    context_menu_->open_at({x, y});
}

void FileExplorerWidget::show_sort_menu() {
    const auto key = static_cast<SortKey>(sort_column_);
    auto key_item = [&](const char* id, SortKey k) {
        return CommandMenuItem{i18n::message(id), cmd::SetSortKey{k}, key == k};
    };
    std::vector<CommandMenuItem> items = {
        key_item("files-sort-name", SortKey::Name),
        key_item("files-sort-size", SortKey::Size),
        key_item("files-sort-type", SortKey::Type),
        key_item("files-sort-date", SortKey::Modified),
        CommandMenuItem::separator_line(),
        {i18n::message("files-sort-ascending"), cmd::SetSortDirection{false}, !descending_},
        {i18n::message("files-sort-descending"), cmd::SetSortDirection{true}, descending_},
    };
    // The toolbar has no sort button to anchor at yet: the menu opens at the pointer.
    open_command_menu(std::move(items), pointer_, pointer_.y);
}

void FileExplorerWidget::open_context_menu(morv_ui::Point at) {
    submenu_->close();
    last_menu_request_ = at;
}

void FileExplorerWidget::open_sidebar_menu(const std::filesystem::path& /*place*/,
                                           morv_ui::Point at) {
    last_menu_request_ = at;
}

void FileExplorerWidget::open_new_file_menu(morv_ui::Point at) {
    last_menu_request_ = at;
}

} // namespace file_explorer
