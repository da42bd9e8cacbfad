// Builders and comparison of menu items as data; see menu_model.hpp.
#include "menus/menu_model.hpp"

namespace file_explorer::menus {
using commands::AppCommand;

// Name and active alternative must match first. Nested labels then compare by the content they
// point to: two null pointers are equal, and one null with one set is unequal. The other
// alternatives use the variant's own ==, which would compare shared_ptr by address.
bool operator==(const MenuArg& a, const MenuArg& b) {
    // Checking the index here is what lets the std::get below assume b holds the same alternative
    // without throwing.
    if (a.name != b.name || a.value.index() != b.value.index()) {
        return false;
    }
    if (const auto* nested = std::get_if<std::shared_ptr<const MenuLabel>>(&a.value)) {
        const auto& other = std::get<std::shared_ptr<const MenuLabel>>(b.value);
        if (!*nested || !other) {
            return !*nested && !other;
        }
        return **nested == *other;
    }
    return a.value == b.value;
}

MenuArg text_arg(std::string name, std::string text) {
    return {std::move(name), std::move(text)};
}

MenuArg count_arg(std::string name, uint64_t count) {
    return {std::move(name), count};
}

MenuArg message_arg(std::string name, MenuLabel label) {
    return {std::move(name), std::make_shared<const MenuLabel>(std::move(label))};
}

MenuEntry item(std::string id, AppCommand command) {
    // A bare message id: no arguments, no tail, no check mark.
    return {{std::move(id), {}, {}}, std::move(command), std::nullopt};
}

MenuEntry item(MenuLabel label, AppCommand command) {
    return {std::move(label), std::move(command), std::nullopt};
}

MenuEntry check_item(std::string id, AppCommand command, bool checked) {
    return {{std::move(id), {}, {}}, std::move(command), checked};
}

MenuEntry disabled_item(std::string id) {
    // With no command, the entry is shown disabled.
    return {{std::move(id), {}, {}}, std::nullopt, std::nullopt};
}

MenuEntry separator() {
    return {{}, std::nullopt, std::nullopt, true};
}

// Example: [sep, A, sep, sep, B, sep] becomes [A, sep, B]. A separator is only remembered once
// something has been kept, so leading ones drop. Runs collapse to one, and a trailing one drops
// because no item follows it. Kept separators are fresh separator() values, not the originals.
MenuEntries without_stray_separators(MenuEntries items) {
    MenuEntries out;
    out.reserve(items.size());
    bool pending = false; // a separator seen since the last item kept
    for (MenuEntry& e : items) {
        if (e.separator) {
            pending = !out.empty();
            continue;
        }
        if (pending) {
            out.push_back(separator());
            pending = false;
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace file_explorer::menus
