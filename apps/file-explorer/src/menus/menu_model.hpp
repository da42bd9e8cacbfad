#pragma once
// Menus as data. An item is a message id with its arguments, the command it runs and its check
// state, so every menu of the window can be built and checked without a window or a language;
// the texts are made only when a menu opens (menu_text.hpp).
#include "commands/command.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_explorer::menus {

struct MenuLabel;

// A named argument of a label: a text (a name, a short id), a count, or the text of another
// message (a choice such as "for a week" inside a composer's label).
struct MenuArg {
    std::string name;
    std::variant<std::string, uint64_t, std::shared_ptr<const MenuLabel>> value;
    // Nested messages compare by content.
    friend bool operator==(const MenuArg& a, const MenuArg& b);
};

struct MenuLabel {
    // The message id; empty when the label is `tail` alone.
    std::string id;
    std::vector<MenuArg> args;
    // Text that follows the message's own (" · " and a device, for instance).
    std::string tail;
    bool operator==(const MenuLabel&) const = default;
};

MenuArg text_arg(std::string name, std::string text);
MenuArg count_arg(std::string name, uint64_t count);
MenuArg message_arg(std::string name, MenuLabel label);

// One item: a label with the command it runs (none: shown disabled) and an optional check
// mark, or a separator line.
struct MenuEntry {
    MenuLabel label;
    std::optional<commands::AppCommand> command;
    std::optional<bool> checked;
    bool separator = false;
    bool operator==(const MenuEntry&) const = default;
};

MenuEntry item(std::string id, commands::AppCommand command);
MenuEntry item(MenuLabel label, commands::AppCommand command);
MenuEntry check_item(std::string id, commands::AppCommand command, bool checked);
MenuEntry disabled_item(std::string id);
MenuEntry separator();

using MenuEntries = std::vector<MenuEntry>;

// The items with the separators that divide nothing taken out: a menu never starts or ends
// with a separator and never shows two in a row. Builders add a separator before each optional
// section and leave the tidying to this.
MenuEntries without_stray_separators(MenuEntries items);

} // namespace file_explorer::menus
