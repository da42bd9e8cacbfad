#pragma once
// The menus the window opens: one command menu at a time (the application, sort, context,
// places, nearby and remote menus) with the templates submenu beside its new-file item, the
// commands of the open menu's items, and the point where a menu was last asked for. A chosen
// item pushes its command on the window's queue, which the window drains after the event
// that chose it. A menu taller than the window scrolls (the toolkit's menu): the wheel and the
// scroll arrows move the menu under the pointer, and scrolling the command menu closes the
// templates submenu, whose item has moved.
#include "commands/command.hpp"
#include "menus/menu_model.hpp"

#include <morv_ui/context.hpp>
#include <morv_ui/context_menu.hpp>
#include <morv_ui/event.hpp>
#include <morv_ui/geometry.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer {

// One entry of a command menu: a label with the command it runs (none: shown disabled) and
// an optional check mark, or a separator line.
struct CommandMenuItem {
    std::string label;
    std::optional<commands::AppCommand> command;
    std::optional<bool> checked;
    bool separator = false;
    static CommandMenuItem separator_line() { return {{}, std::nullopt, std::nullopt, true}; }
};

// The texts of built menu items, for opening a command menu.
std::vector<CommandMenuItem> command_menu_items(const menus::MenuEntries& entries);

namespace menus {

class OpenMenus {
public:
    // The files of the templates submenu, read when it opens.
    using TemplateLister = std::function<std::vector<std::filesystem::path>()>;

    OpenMenus(commands::CommandQueue queue, TemplateLister templates);

    const morv_ui::ContextMenu& menu() const { return *menu_; }
    const morv_ui::ContextMenu& submenu() const { return *submenu_; }
    // The two menus as the window's children.
    morv_ui::ContextMenu& menu() { return *menu_; }
    morv_ui::ContextMenu& submenu() { return *submenu_; }
    bool is_open() const { return menu_->is_open() || submenu_->is_open(); }
    void close();

    // Where a menu was last asked for; the menus opened by input note it.
    const std::optional<morv_ui::Point>& last_request() const { return last_request_; }
    void note_request(morv_ui::Point at) { last_request_ = at; }

    // Opens the command menu with these items at `at`, kept inside `window`; when it would
    // run past the bottom it ends at `flip_reference` instead. Closes the submenu.
    void open(std::vector<CommandMenuItem> items, morv_ui::Point at, double flip_reference,
              const morv_ui::Rect& window);
    // Moves the open command menu to exactly `at` (a point chosen beside the pointer or row).
    void pin_at(morv_ui::Point at) { menu_->open_at(at); }
    // Opens the templates submenu at `at`; nothing without templates.
    void open_templates(morv_ui::Point at, const morv_ui::Rect& window);
    // The command menu's item that opens the templates submenu, if it has one.
    std::optional<size_t> templates_item() const;
    // Places the open templates submenu beside the command menu's new-file item for its
    // current size (its labels are measured when drawn; the window may have changed size).
    void place_templates(const morv_ui::Rect& window);
    // The window was laid out at `window`: both menus stay inside it (scrolling where they are
    // now taller) and the templates submenu beside its item.
    void fit_to(const morv_ui::Rect& window);

    // An event while a menu is open, which takes them all: a chosen item pushes its command,
    // the new-file item opens the templates submenu beside the menu, other presses close the
    // menus.
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx,
                      const morv_ui::Rect& window);

private:
    // Whether the command menu's item `item` opens the templates submenu.
    bool opens_templates(std::optional<size_t> item) const;
    // A primary press while a menu is open.
    void handle_press(morv_ui::Point p, const morv_ui::Rect& window);
    // The wheel while a menu is open: it scrolls the menu under the pointer.
    void handle_scroll(const morv_ui::Event& event, morv_ui::EventContext& ctx);

    commands::CommandQueue queue_;
    TemplateLister templates_;
    std::unique_ptr<morv_ui::ContextMenu> menu_ = std::make_unique<morv_ui::ContextMenu>();
    std::unique_ptr<morv_ui::ContextMenu> submenu_ = std::make_unique<morv_ui::ContextMenu>();
    // The commands of the open menu's items, by item index (none: a separator or a disabled
    // item); the new-file item is found by its command.
    std::vector<std::optional<commands::AppCommand>> commands_;
    std::optional<morv_ui::Point> last_request_;
};

} // namespace menus
} // namespace file_explorer
