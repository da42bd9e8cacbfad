// The window's open menus: items turned into menu rows that push their commands, the
// templates submenu beside the new-file item, and the input while a menu is open.
#include "menus/open_menus.hpp"

#include "menus/menu_builder.hpp"
#include "menus/menu_fit.hpp"
#include "menus/menu_text.hpp"

namespace file_explorer {
using commands::CommandQueue;

using morv_ui::Event;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::PointerButton;

std::vector<CommandMenuItem> command_menu_items(const menus::MenuEntries& entries) {
    std::vector<CommandMenuItem> items;
    items.reserve(entries.size());
    for (const menus::MenuEntry& entry : entries) {
        if (entry.separator) {
            items.push_back(CommandMenuItem::separator_line());
        } else {
            items.push_back({menus::label_text(entry.label), entry.command, entry.checked});
        }
    }
    return items;
}

namespace menus {

OpenMenus::OpenMenus(CommandQueue queue, TemplateLister templates)
    : queue_(std::move(queue)), templates_(std::move(templates)) {}

void OpenMenus::close() {
    menu_->close();
    submenu_->close();
}

void OpenMenus::open(std::vector<CommandMenuItem> items, Point at, double flip_reference,
                     const morv_ui::Rect& window) {
    submenu_->close();
    menu_->clear();
    commands_.clear();
    for (auto& item : items) {
        commands_.push_back(item.command);
        if (item.separator) {
            menu_->push(morv_ui::MenuItem::separator_item());
            continue;
        }
        const uint8_t check = item.checked ? (*item.checked ? 1 : 0) : 2;
        if (!item.command) {
            menu_->push(morv_ui::menu_item(
                            item.label, [] {}, check)
                            .disabled());
            continue;
        }
        if (std::holds_alternative<cmd::ShowNewFileMenu>(*item.command)) {
            // Input handling opens the templates submenu beside this menu itself.
            menu_->push(morv_ui::menu_item(
                item.label, [] {}, check));
            continue;
        }
        // The chosen item's command goes through the queue, which the window drains after
        // the event that chose it.
        menu_->push(morv_ui::menu_item(
            item.label, [queue = queue_, command = *item.command] { queue.push(command); }, check));
    }
    menu_->set_viewport(window);
    menu_->open_at(at);
    menu_->open_at(fit_menu(at, menu_->menu_size(), window, flip_reference));
}

void OpenMenus::open_templates(Point at, const morv_ui::Rect& window) {
    const auto templates = templates_ ? templates_() : std::vector<std::filesystem::path>{};
    if (templates.empty()) {
        return;
    }
    submenu_->clear();
    for (const MenuEntry& entry : template_menu_entries(templates)) {
        submenu_->push(morv_ui::menu_item(
            label_text(entry.label),
            [queue = queue_, command = *entry.command] { queue.push(command); }, 2));
    }
    submenu_->set_viewport(window);
    submenu_->open_at(at);
}

std::optional<size_t> OpenMenus::templates_item() const {
    return new_file_item(commands_);
}

void OpenMenus::place_templates(const morv_ui::Rect& window) {
    if (menu_->is_open() && submenu_->is_open()) {
        if (const auto item = templates_item()) {
            place_submenu(*menu_, *item, *submenu_, window);
        }
    }
}

void OpenMenus::fit_to(const morv_ui::Rect& window) {
    menu_->set_viewport(window);
    submenu_->set_viewport(window);
    place_templates(window);
}

bool OpenMenus::opens_templates(std::optional<size_t> item) const {
    return item && *item < commands_.size() && commands_[*item] &&
           std::holds_alternative<cmd::ShowNewFileMenu>(*commands_[*item]);
}

void OpenMenus::handle_event(const Event& event, morv_ui::EventContext& ctx,
                             const morv_ui::Rect& window) {
    // A chosen item runs its callback, which pushes the item's command. The new-file item
    // instead opens the templates submenu beside the menu.
    const bool submenu_open = submenu_->is_open();
    if (event.is_press(PointerButton::Primary)) {
        handle_press(event.position(), window);
    } else if (event.kind == EventKind::Scroll) {
        handle_scroll(event, ctx);
    } else if (event.kind == EventKind::KeyPress) {
        const bool chooses = event.is_key_press(Key::Enter) || event.is_key_press(Key::Space);
        if (!submenu_open && chooses && opens_templates(menu_->highlighted())) {
            const Point at{menu_->rect().right, menu_->rect().top};
            note_request(at);
            open_templates(at, window);
            place_submenu(*menu_, *menu_->highlighted(), *submenu_, window);
        } else {
            morv_ui::ContextMenu& menu = submenu_open ? *submenu_ : *menu_;
            menu.handle_event(event, ctx);
            if (menu.take_activated() && submenu_open) {
                close();
            }
        }
    } else {
        // Moves highlight the item under the pointer; other presses close the menus.
        (submenu_open ? *submenu_ : *menu_).handle_event(event, ctx);
        if (event.kind == EventKind::PointerPress && submenu_open) {
            close();
        }
    }
}

void OpenMenus::handle_press(Point p, const morv_ui::Rect& window) {
    // A press on a scroll arrow scrolls that menu and chooses nothing; the command menu's
    // scrolling moves the new-file item away from the submenu beside it, which closes.
    if (submenu_->is_open() && submenu_->press_scroll_arrow(p)) {
        return;
    }
    if (menu_->press_scroll_arrow(p)) {
        submenu_->close();
        return;
    }
    if (submenu_->is_open()) {
        if (auto item = submenu_->item_at(p)) {
            submenu_->activate(*item);
        }
        close();
    } else if (auto item = menu_->item_at(p); opens_templates(item)) {
        note_request(p);
        open_templates(p, window);
        place_submenu(*menu_, *item, *submenu_, window);
    } else {
        if (item) {
            menu_->activate(*item);
        }
        menu_->close();
    }
}

void OpenMenus::handle_scroll(const Event& event, morv_ui::EventContext& ctx) {
    const Point p = event.position();
    if (submenu_->is_open() && submenu_->rect().contains(p)) {
        submenu_->handle_event(event, ctx);
    } else if (menu_->scrolls() && menu_->rect().contains(p)) {
        submenu_->close();
        menu_->handle_event(event, ctx);
    }
}

} // namespace menus
} // namespace file_explorer
